#include "engine/FolderWalk.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"

#include <QFile>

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
  const std::string path = QFile::encodeName(folder).toStdString();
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

void FolderWalk::walk(const QString& folder) {
  const std::vector<kx::fs::Entry> entries =
      kx::fs::enumerate(QFile::encodeName(folder).toStdString(), "*.*", kx::fs::AnyFile);
  int appended = 0;
  for (const kx::fs::Entry& entry : entries) {
    // One item that cannot be handled is left out; the walk goes on with the next.
    try {
      if (!kx::fs::within(entry.attr, kx::fs::AnyFile))
        continue; // a symbolic link
      const QString path = folder + QFile::decodeName(entry.name.c_str());
      if (entry.attr & kx::fs::Directory) {
        walk(path + QLatin1Char('/'));
      } else if (entry.attr & kx::fs::Archive) {
        list_.append(path);
        if (++appended % kFilesPerYield == 0 && yield_)
          yield_();
      }
    } catch (const std::exception&) {
    }
  }
}

} // namespace kx::engine
