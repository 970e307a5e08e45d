#pragma once
// The hidden page "Zip": what the next zip run works on, and the pop-up menu of its list.

#include <QList>
#include <QString>
#include <QStringList>

namespace kx::engine {

struct ZipPage {
  ZipPage();

  QString edtZipFileName;    // the archive the zip engine works on; the temporary folder's TEST.ZIP
  QStringList lboFilesToZip; // the names handed to the zip engine, in order
  QList<int> lboSelected;    // the selected lines of lboFilesToZip
};

// Which commands of the list's pop-up menu MainPopup are enabled when it opens.
struct ZipPopupState {
  bool mnuZipDelete = false; // "Delete": at least one line is selected
  bool mnuDeleteAll = false; // "Delete All": the list has lines
};
ZipPopupState SetStatusOfPopupZip(const ZipPage& page);

// "Delete": removes the selected lines. "Delete All": removes every line.
void mnuZipDeleteClick(ZipPage& page);
void mnuDeleteAllClick(ZipPage& page);

// "...": a save dialog whose chosen name goes into edtZipFileName.
void btnSaveClick(ZipPage& page);

} // namespace kx::engine
