/*
 * Backs the hidden Zip page: its default archive name, the pop-up menu's enabled states read from
 * the list and its selection, the two delete commands (each empties the selection along with the
 * lines), and the save dialog that replaces the archive name.
 */
#include "engine/ZipPage.h"

#include "platform/dialogs/Dialogs.h"

#include <QDir>

#include <algorithm>

namespace kx::engine {

ZipPage::ZipPage() : edtZipFileName(QDir::tempPath() + QStringLiteral("/TEST.ZIP")) {}

ZipPopupState SetStatusOfPopupZip(const ZipPage& page) {
  ZipPopupState state;
  // Selected lines past the list's end do not enable Delete.
  state.mnuZipDelete = std::any_of(page.lboSelected.begin(), page.lboSelected.end(), [&](int line) {
    return line >= 0 && line < page.lboFilesToZip.size();
  });
  state.mnuDeleteAll = !page.lboFilesToZip.isEmpty();
  return state;
}

void mnuZipDeleteClick(ZipPage& page) {
  QList<int> lines = page.lboSelected;
  // From the last line up, so the lines still to remove keep their positions.
  std::sort(lines.begin(), lines.end(), std::greater<>());
  // Duplicates go, or a line named twice would take out its neighbour: {1, 3, 1} sorts to {3, 1,
  // 1} and becomes {3, 1}.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (int line : lines)
    if (line >= 0 && line < page.lboFilesToZip.size())
      page.lboFilesToZip.removeAt(line);
  page.lboSelected.clear();
}

void mnuDeleteAllClick(ZipPage& page) {
  page.lboFilesToZip.clear();
  page.lboSelected.clear();
}

void btnSaveClick(ZipPage& page) {
  dialogs::FileDialog dialog;
  dialog.fileName = page.edtZipFileName;
  if (dialogs::current().saveFile(dialog))
    page.edtZipFileName = dialog.fileName;
}

} // namespace kx::engine
