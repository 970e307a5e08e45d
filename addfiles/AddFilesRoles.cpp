/*
 * Both functions set up the shared TfrmAddFiles window (title, extension filter, refreshed list,
 * page) before showing it modally, and read the outcome only after the modal call returns. Adding
 * reads its answer from the zip page's list, which it empties first; unzip reads the window's tag
 * and its path text.
 */
#include "addfiles/AddFilesRoles.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/namespace/NameCodec.h"

namespace kx::addfiles {

bool ShowForAdding(TfrmAddFiles& window, engine::ZipPage& zipPage) {
  zipPage.lboFilesToZip.clear();
  window.setWindowTitle(QStringLiteral("Add files"));
  window.SetFilterForListView(QStringLiteral(".*"));
  window.RefreshListView();
  window.ShowPage(TfrmAddFiles::Page::Add);
  dialogs::showModal(window);
  // The list was emptied before showing, so any entry in it now came from this showing.
  return !zipPage.lboFilesToZip.isEmpty();
}

std::optional<QString> ShowForUnzip(TfrmAddFiles& window) {
  window.setWindowTitle(QStringLiteral("Unzip"));
  window.SetFilterForListView(QStringLiteral(".zip"));
  window.RefreshListView();
  window.ShowPage(TfrmAddFiles::Page::Unzip);
  dialogs::showModal(window);
  // A nonzero tag returns nothing at once; the path is not looked at.
  if (window.tag() != 0)
    return std::nullopt;
  const QString path = window.edPathText();
  // The existence check takes the encoded form of the path, while the caller gets the path as
  // typed.
  if (fs::fileExists(ns::encodeFileName(path)))
    return path;
  dialogs::beep();
  dialogs::errorBox(QStringLiteral("File does not exist."));
  return std::nullopt;
}

} // namespace kx::addfiles
