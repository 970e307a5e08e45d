#include "app/TempFolder.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"

namespace kx::app {

namespace {

std::string utf8(const QString& text) {
  return text.toStdString();
}

} // namespace

QString MakeTempFolder(const QString& windowsFolder) {
  const std::string temp = fs::includeTrailingSeparator(utf8(windowsFolder)) + "Temp/";
  if (!fs::folderExists(temp) && !fs::createFolders(temp)) {
    dialogs::informationBox(QStringLiteral(
        "Unexpected error, fail to create temporary folder under directory of Windows."));
    return {};
  }
  // Any entry of the name counts as taken, a file too: the folder could not be made there.
  std::string folder;
  for (unsigned n = 1;; ++n) {
    folder = temp + "kestrixtmp" + std::to_string(n) + "/";
    if (!fs::exists(folder))
      break;
  }
  if (!fs::createFolders(folder)) {
    dialogs::errorBox(QStringLiteral(
        "Unexpected error. Failing to create a temporary folder under Windows' Temp."));
    return {};
  }
  return QString::fromStdString(folder);
}

bool ReadFileAndDelete(const QString& folder) {
  const std::string base = fs::includeTrailingSeparator(utf8(folder));
  if (!fs::folderExists(base))
    return false;
  for (const fs::Entry& e : fs::enumerate(base, "*.*", fs::AnyFile)) {
    const std::string path = base + e.name;
    if (e.attr & fs::SymLink) {
      // A link is removed as such; what it points at is not ours to delete.
      fs::deleteFile(path);
      continue;
    }
    if (!fs::within(e.attr, fs::AnyFile) || (e.attr & fs::Directory))
      continue;
    fs::deleteFileResettingAttributes(path); // a failure leaves the file and goes on
  }
  return true;
}

void KillSubFolderFiles(const QString& folder) {
  const std::string base = fs::includeTrailingSeparator(utf8(folder));
  if (!fs::folderExists(base))
    return;
  for (const fs::Entry& e : fs::enumerate(base, "*.*", fs::AnyFile)) {
    if (!fs::within(e.attr, fs::AnyFile) || !(e.attr & fs::Directory))
      continue;
    const QString sub = QString::fromStdString(base + e.name + "/");
    ReadFileAndDelete(sub);
    KillSubFolderFiles(sub);
    fs::removeFolder(utf8(sub)); // a failure is ignored, as for files
  }
}

void RemoveTempFolder(const QString& folder) {
  ReadFileAndDelete(folder);
  KillSubFolderFiles(folder);
  fs::removeFolder(utf8(folder));
}

} // namespace kx::app
