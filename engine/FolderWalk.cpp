#include "engine/FolderWalk.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "platform/namespace/NameCodec.h"

#include <QCoreApplication>

#include <algorithm>

namespace kx::engine {

namespace {

// Whatever way the folder is written ("/", "//", "/mnt/usb/../usb").
bool IsDriveRoot(const std::string& folder) {
  const std::string root = kx::fs::includeTrailingSeparator(kx::fs::absolutePath(folder));
  const std::vector<std::string> drives = kx::fs::drives();
  return std::find(drives.begin(), drives.end(), root) != drives.end();
}

} // namespace

FolderWalk::FolderWalk(QStringList& list, std::function<void()> yield)
    : list_(list), yield_(std::move(yield)) {}

void FolderWalk::ReadFilesOrFolders(const QString& folder) {
  const std::string path = kx::ns::encodeFileName(folder);
  if (path.empty() || !kx::fs::folderExists(path))
    return;
  if (IsDriveRoot(path)) {
    dialogs::beep();
    const dialogs::Answer answer = dialogs::confirm(
        QStringLiteral("Do you really want to add the whole drive ") + folder +
        QStringLiteral("? It is not a good idea to add the drive which is stored many files."));
    if (answer != dialogs::Answer::Yes)
      return;
  }
  walk(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Paths are bytes on this platform; a name that is not valid UTF-8 goes through the lossless
// name codec so that the zip run opens the same file.
void FolderWalk::walk(const QString& folder) {
  // Every entry, whatever its attributes (the mask 0x3F); the kinds alone are enough here.
  const std::vector<kx::fs::Entry> entries = kx::fs::enumerateKinds(kx::ns::encodeFileName(folder));
  int appended = 0;
  for (const kx::fs::Entry& entry : entries) {
    // One item that cannot be handled is left out; the walk goes on with the next.
    try {
      if (!kx::fs::within(entry.attr, kx::fs::AnyFile))
        continue; // a symbolic link
      const std::string& name = entry.name;
      QString path;
      path.reserve(folder.size() + qsizetype(name.size()) + 1);
      path.append(folder);
      // Most names are plain ASCII, which goes in without a decoded copy.
      if (std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; }))
        path.append(QLatin1StringView(name.data(), qsizetype(name.size())));
      else
        path.append(kx::ns::decodeFileName(name));
      if (entry.attr & kx::fs::Directory) {
        walk(path.append(QLatin1Char('/')));
      } else if (entry.attr & kx::fs::Archive) {
        list_.append(std::move(path));
        if (++appended % kFilesPerYield == 0 && yield_)
          yield_();
      }
    } catch (const std::exception&) {
    }
  }
}

void EventTurns::operator()() {
  if (last_.isValid() && last_.elapsed() < kInterval)
    return;
  QCoreApplication::processEvents();
  last_.start();
}

} // namespace kx::engine
