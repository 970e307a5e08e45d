/*
 * Implements the archive commands over shared state. The zip page receives the archive name and
 * the delete names, and the zip option store is bracketed around each zip run. The engine
 * callbacks carry the error and comment texts, and the listing reads the archive again afterwards.
 * A zip command first copies the open archive into the zip page and checks that the file exists,
 * while an unzip command only needs a non-empty name. Engine errors are gathered from the message
 * output window, which may not exist yet.
 */
#include "operations/ArchiveCommands.h"

#include "addfiles/InputMsgBox.h"
#include "browser/ArchiveListing.h"
#include "dialogs/TMessageOutput.h"
#include "engine/CallbackTexts.h"
#include "engine/EngineCallbacks.h"
#include "engine/UnzipOptions.h"
#include "engine/ZipCommand.h"
#include "engine/ZipOptions.h"
#include "engine/ZipPage.h"
#include "operations/DeleteNames.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/namespace/NameCodec.h"

#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTreeView>

namespace kx::operations {
namespace {

constexpr int kRepaintRows = 30;

// Sets one unzip option for the one engine call of its command; cleared again also when the
// call throws.
class UnzipFlag {
public:
  // The flag is set on construction, so the object must live across the engine call it covers.
  explicit UnzipFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~UnzipFlag() { flag_ = false; }
  UnzipFlag(const UnzipFlag&) = delete;
  UnzipFlag& operator=(const UnzipFlag&) = delete;

private:
  bool& flag_;
};

} // namespace

ArchiveCommands::ArchiveCommands(engine::EngineCallbacks& callbacks,
                                 engine::ZipOptionStore& zipOptions, engine::ZipPage& zipPage,
                                 engine::UnzipOptionStore& unzipOptions,
                                 browser::ArchiveListing& listing, ArchiveCommandParts parts)
    : callbacks_(callbacks), zipOptions_(zipOptions), zipPage_(zipPage),
      unzipOptions_(unzipOptions), listing_(listing), parts_(std::move(parts)) {}

int ArchiveCommands::RowCount() const {
  return listing_.model().rowCount();
}

// Zero with no view or no selection model, which the delete command treats as nothing to do.
int ArchiveCommands::SelectedRowCount() const {
  const QItemSelectionModel* selection =
      parts_.listView ? parts_.listView->selectionModel() : nullptr;
  return selection ? int(selection->selectedRows().size()) : 0;
}

void ArchiveCommands::ClearMessageOutput() {
  // Does nothing while messageOutput is unset or returns no window, and the same holds for showing
  // below.
  if (TMessageOutput* output = parts_.messageOutput ? parts_.messageOutput() : nullptr)
    output->clearText();
}

void ArchiveCommands::ShowMessageOutput(const QString& text) {
  if (TMessageOutput* output = parts_.messageOutput ? parts_.messageOutput() : nullptr) {
    output->setText(text);
    dialogs::showModal(*output);
  }
}

bool ArchiveCommands::TakeArchiveForZipRun() {
  zipPage_.edtZipFileName = *parts_.edtFileToUnzip;
  // The existence check goes through the encoded file name, not the displayed one.
  if (!zipPage_.edtZipFileName.isEmpty() &&
      kx::fs::fileExists(kx::ns::encodeFileName(zipPage_.edtZipFileName)))
    return true;
  zipPage_.edtZipFileName.clear();
  dialogs::beep();
  dialogs::errorBox(QStringLiteral("Detected source zip filename not exist!"));
  return false;
}

bool ArchiveCommands::ArchiveOpenOrSay() {
  if (!parts_.edtFileToUnzip->isEmpty())
    return true;
  dialogs::beep();
  dialogs::errorBox(QStringLiteral("Error, source zip filename is empty"));
  return false;
}

// ---------------------------------------------------------------------------------------------
// Deleting

void ArchiveCommands::mnuDeleteClick() {
  // The question comes before the selection check, so with nothing selected the user answers and
  // then only hears a beep.
  if (dialogs::confirm(QStringLiteral("Do you really want to delete selected file(s)?"),
                       dialogs::Buttons::YesCancel) != dialogs::Answer::Yes)
    return;
  const int selected = SelectedRowCount();
  if (selected == 0) {
    dialogs::beep();
    return;
  }
  if (!TakeArchiveForZipRun())
    return;

  QString perEntryErrors;
  {
    if (parts_.gauge) {
      parts_.gauge->setMinimum(0);
      parts_.gauge->setMaximum(selected);
      parts_.gauge->show();
    }
    // In this scope the bracket has cleared every check box; only the delete box is set, Update
    // and Junk directory names are cleared explicitly, and the set is applied once before any run.
    engine::ZipOptionBracket bracket(zipOptions_);
    zipPage_.lboFilesToZip.clear();
    zipOptions_.chUpdate = false;
    zipOptions_.chJunkDir = false;
    zipOptions_.chDeleteEntries = true;
    zipOptions_.ApplyZipOptions();

    DeleteRows(selected, perEntryErrors);

    if (parts_.gauge) {
      parts_.gauge->setValue(0);
      parts_.gauge->hide();
    }
    // The name and the list are emptied before the bracket's destructor restores and reapplies the
    // saved boxes.
    zipPage_.edtZipFileName.clear();
    zipPage_.lboFilesToZip.clear();
    ClearMessageOutput();
    zipOptions_.chDeleteEntries = false;
  }

  // The report waits until the bracket is gone, so the saved options are back before the modal
  // window opens.
  if (!perEntryErrors.isEmpty()) {
    dialogs::beep();
    ClearMessageOutput();
    ShowMessageOutput(QStringLiteral("Error occurred when deleting file(s).\r\n") + perEntryErrors);
  }
}

void ArchiveCommands::DeleteRows(int selected, QString& perEntryErrors) {
  // With the threshold at 40, 40 selected rows give one engine run and a fresh listing, while 39
  // give 39 runs with the rows removed in place.
  const bool batch = selected >= kDeleteBatchThreshold;
  const QItemSelectionModel* selection = parts_.listView->selectionModel();
  int walked = 0;
  // RowCount is read on each pass because removing rows in place shortens the model.
  for (int index = 0; index < RowCount(); ++index) {
    if (selection->isRowSelected(index, QModelIndex())) {
      const browser::MainListRow& row = listing_.model().row(index);
      const QString name = DeleteEntryName(row.folder, row.name);
      if (batch) {
        zipPage_.lboFilesToZip.append(name);
      } else {
        zipPage_.lboFilesToZip = QStringList{name};
        ClearMessageOutput();
        // Each run gets a one-name list, and the output is cleared just before it, so a failure's
        // text holds only this entry's error.
        const int result = engine::RunZip(callbacks_, zipOptions_, zipPage_.edtZipFileName,
                                          zipPage_.lboFilesToZip);
        if (result != 0) {
          if (TMessageOutput* output = parts_.messageOutput ? parts_.messageOutput() : nullptr)
            perEntryErrors += output->text();
        } else {
          listing_.model().removeRow(index);
          --index; // the row that moved up is looked at next
        }
      }
    }
    // Every 30 rows, rationed like the engine callbacks' repaints: a whole-window repaint per 30
    // rows would cost more than the walk over a big list itself.
    if (callbacks_.repaints().due(++walked, kRepaintRows) && parts_.mainWindow)
      callbacks_.repaints().repaint(parts_.mainWindow);
    if (parts_.setStatusText)
      parts_.setStatusText(1, EntryCountText(RowCount()));
  }

  if (!batch)
    return;
  ClearMessageOutput();
  // Cleared so that only this run's error text can trigger the report.
  callbacks_.zipErrorText.clear();
  engine::RunZip(callbacks_, zipOptions_, zipPage_.edtZipFileName, zipPage_.lboFilesToZip);
  if (!callbacks_.zipErrorText.isEmpty()) {
    dialogs::beep();
    ShowMessageOutput(QStringLiteral("Error occurred when deleting file(s)\r\n") +
                      callbacks_.zipErrorText);
  }
  // The batch path lists the whole archive again instead of removing rows one by one.
  listing_.StartUnzip(true, false, QString(), *parts_.edtUnzipToDir);
}

// ---------------------------------------------------------------------------------------------
// Testing and the comment

void ArchiveCommands::mnuTestClick() {
  if (!ArchiveOpenOrSay())
    return;
  listing_.SetMaxValOfMainGaugeByFirstVerbose();
  // Set after the gauge is sized, and cleared when this function returns, after StartUnzip has
  // run.
  UnzipFlag test(unzipOptions_.chTFlag);
  listing_.StartUnzip(false, false, QString(), *parts_.edtUnzipToDir);
}

void ArchiveCommands::mnuViewCommentClick() {
  if (!ArchiveOpenOrSay())
    return;
  UnzipFlag comment(unzipOptions_.chZFlag);
  listing_.StartUnzip(false, false, QString(), *parts_.edtUnzipToDir);
}

void ArchiveCommands::pm1AddCommentClick() {
  if (!TakeArchiveForZipRun())
    return;
  int tag = 1;
  QString text;
  {
    // Scoped so the comment window is destroyed before any engine call; its tag and text are
    // copied out first.
    TInputMsg window(parts_.mainWindow);
    dialogs::showModal(window);
    tag = window.tag();
    text = window.commentText();
  }
  // A non-zero tag ends the command without a zip run; the comment box is cleared and the comment
  // text is set to kMakeNoComment.
  if (tag != 0) {
    zipOptions_.chComment = false;
    callbacks_.Set_Msg_Of_Comment(engine::kMakeNoComment);
    return;
  }
  callbacks_.Set_Msg_Of_Comment(text);
  engine::ZipOptionBracket bracket(zipOptions_);
  zipOptions_.chComment = true;
  zipOptions_.ApplyZipOptions();
  // Emptied so the comment run is given no file names.
  zipPage_.lboFilesToZip.clear();
  engine::RunZip(callbacks_, zipOptions_, zipPage_.edtZipFileName, zipPage_.lboFilesToZip);
  listing_.SetMaxValOfMainGaugeByFirstVerbose();
  listing_.StartUnzip(true, false, QString(), *parts_.edtUnzipToDir);
}

} // namespace kx::operations
