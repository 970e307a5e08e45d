/*
 * Drives adding to the open archive, with the option bracket around the whole sequence. Either the
 * options window (when the files were already gathered) or the add-files browser fills the Zip
 * page's list. One zip run then goes over that list, and the archive is listed again. New names
 * the archive first, keeps new-archive mode set on the engine callbacks for the length of the add,
 * and forgets the name when the listing stays empty.
 */
#include "operations/AddFiles.h"

#include "addfiles/AddOptions.h"
#include "addfiles/OptAddFl.h"
#include "browser/ArchiveListing.h"
#include "engine/EngineCallbacks.h"
#include "engine/ZipOptions.h"
#include "engine/ZipPage.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Paths.h"

namespace kx::operations {

QString NewArchiveName(const QString& chosen) {
  if (kx::fs::hasExtension(chosen.toStdString(), ".zip"))
    return chosen;
  return chosen + QStringLiteral(".zip");
}

AddFiles::AddFiles(engine::EngineCallbacks& callbacks, engine::ZipOptionStore& options,
                   engine::ZipPage& page, browser::ArchiveListing& listing,
                   const settings_store::SettingsStore& settings, addfiles::GoOnFlag& goOn,
                   AddFilesParts parts)
    : callbacks_(callbacks), options_(options), page_(page), listing_(listing), settings_(settings),
      goOn_(goOn), parts_(std::move(parts)) {}

void AddFiles::mnuAddFilesToZipClick() {
  if (parts_.edtFileToUnzip->isEmpty()) {
    dialogs::beep();
    dialogs::errorBox(QStringLiteral("Error found, detected target zip file not exist."));
    return;
  }
  // The options the user had come back on every way out, also after a cancel.
  engine::ZipOptionBracket bracket(options_);
  page_.edtZipFileName = *parts_.edtFileToUnzip;

  if (filesGathered) {
    bool goOn = false;
    {
      TOptionsOfPopupAdd window(parts_.owner, options_, callbacks_, settings_, goOn_);
      dialogs::showModal(window);
      goOn = goOn_.KeepOnProcess();
    }
    if (!goOn)
      return;
  } else {
    // Cleared first, so a cancel in the browser leaves the list empty and the return below ends
    // the add with the options restored.
    page_.lboFilesToZip.clear();
    if (parts_.showAddFilesBrowser)
      parts_.showAddFilesBrowser();
  }

  if (page_.lboFilesToZip.isEmpty())
    return;
  parts_.btnZipFilesClick();
  listing_.SetMaxValOfMainGaugeByFirstVerbose();
  listing_.StartUnzip(true, false, QString(), *parts_.edtUnzipToDir);
  if (parts_.removeTemporaryFolderIfMade)
    parts_.removeTemporaryFolderIfMade();
  *parts_.tempFolderMade = false;
}

void AddFiles::btnNewClick() {
  callbacks_.newArchiveMode = true;
  // New-archive mode ends on every way out.
  struct ModeEnd {
    bool& mode;
    ~ModeEnd() { mode = false; }
  } modeEnd{callbacks_.newArchiveMode};

  dialogs::FileDialog& dialog = *parts_.openDialog;
  dialog.filter = QStringLiteral("Create a new zip file|*.zip");
  if (dialogs::current().openFile(dialog) && !dialog.fileName.isEmpty()) {
    *parts_.edtFileToUnzip = NewArchiveName(dialog.fileName);
    parts_.setStatusText(0, *parts_.edtFileToUnzip);
    mnuAddFilesToZipClick();
  }
  // With no rows listed, for instance after a cancel in the browser, the name and status panel 0
  // are cleared again so no archive counts as open.
  if (listing_.model().rowCount() == 0) {
    parts_.edtFileToUnzip->clear();
    parts_.setStatusText(0, QString());
  }
}

} // namespace kx::operations
