/*
 * Turns work from outside the main window's commands (a command-line plan or a drop) into the main
 * window's own commands. Both entry points first clear the shared list of names to zip,
 * `lboFilesToZip`. They then either list an archive, or gather paths into that list and hand it to
 * the new-archive or add-to-archive command. `GatheredMode` and `BusyWork` are scope guards. The
 * first holds the add command's files-gathered flag, and the second holds the busy window open,
 * only while that work runs, however it ends. A shell request ends through `EndWithoutMainWindow`,
 * which `Program::Start` then sees as termination.
 */
#include "app/IncomingWork.h"

#include "app/TfrmMain.h"
#include "browser/ArchiveListing.h"
#include "dialogs/THourGlass.h"
#include "operations/AddFiles.h"
#include "operations/TGetFolderName.h"
#include "platform/dialogs/Dialogs.h"

#include <QFile>
#include <QFileInfo>

namespace kx::app {

namespace {

bool isFolder(const QString& path) {
  return QFileInfo(path).isDir();
}

// Files-gathered mode lasts exactly as long as the add it was set for, also when that throws.
class GatheredMode {
public:
  // Sets the flag on the main window's shared add-files object, so any code reading it during this
  // scope sees gathered mode; the destructor clears it again.
  explicit GatheredMode(TfrmMain& frm) : addFiles_(frm.addFiles()) {
    addFiles_.filesGathered = true;
  }
  ~GatheredMode() { addFiles_.filesGathered = false; }
  GatheredMode(const GatheredMode&) = delete;
  GatheredMode& operator=(const GatheredMode&) = delete;

private:
  operations::AddFiles& addFiles_;
};

// The busy window closes however the work inside it ends.
class BusyWork {
public:
  // `maximum` becomes the busy gauge's range.
  BusyWork(THourGlass& busy, const QString& text, int maximum) : busy_(busy) {
    busy_.beginWork(text, maximum);
  }
  ~BusyWork() { busy_.endWork(); }
  BusyWork(const BusyWork&) = delete;
  BusyWork& operator=(const BusyWork&) = delete;

private:
  THourGlass& busy_;
};

// `Program::Start` checks `terminated` right after the command line and returns false, so the
// message loop never starts and the main window stays hidden.
void EndWithoutMainWindow(TfrmMain& frm) {
  frm.application().showMainForm = false;
  frm.application().Terminate(0);
}

void ExtractForShell(const QString& archive, TfrmMain& frm, THourGlass& busy,
                     TGetFolderName& target) {
  frm.shadow().edtFileToUnzip = archive;
  frm.SetStatusPanelText(0, archive);
  // The count pre-pass gives the busy gauge its maximum; its rows are not needed after.
  frm.listing().UnzipWithVerboseToHaveNoOfFilesInArchive();
  const int count = frm.listing().lvShadowCount();
  frm.listing().ClearShadowList();
  target.PrepareForExtract(false, false);
  dialogs::showModal(target);
  // The extract runs only when the target window's Tag is 0; otherwise nothing is extracted, but
  // the application still ends below.
  if (target.Tag() == 0) {
    BusyWork work(busy, QStringLiteral("Extracting....Please wait!"), count);
    frm.BeginningExtract(target.TargetPath(), target.WithDirectories(), target.AlwaysOverwrite(),
                         target.AllFiles());
  }
  EndWithoutMainWindow(frm);
}

} // namespace

void RunCommandLine(const CommandLinePlan& plan, TfrmMain& frm, THourGlass& busy,
                    TGetFolderName& target) {
  QStringList& files = frm.zipPage().lboFilesToZip;
  // Cleared first so names from an earlier run cannot mix with the ones gathered now.
  files.clear();
  switch (plan.action) {
  case CommandLinePlan::Action::OpenArchive:
    frm.show();
    frm.ListArchive(plan.archive);
    return;
  case CommandLinePlan::Action::Extract:
    ExtractForShell(plan.archive, frm, busy, target);
    return;
  case CommandLinePlan::Action::Gather:
    break;
  }
  // Folders met while gathering are read into the list through the main window's folder walk.
  AppendGathered(files, plan.gathered, false,
                 [&](const QString& folder) { frm.ReadFilesOrFolders(folder); });
  // Nothing gathered: return without ending the program, so `Start` shows the main window as
  // usual.
  if (files.isEmpty())
    return;
  // Declared before the branch so gathered mode covers both `btnNewClick` and the zip to the
  // target.
  GatheredMode gathered(frm);
  if (plan.addToTarget.isEmpty()) {
    frm.show();
    frm.btnNewClick();
    return;
  }
  // The gauge's maximum is the number of gathered paths; for example, three paths give a maximum
  // of 3.
  BusyWork work(
      busy, QStringLiteral("Ready for adding files to archive. Please wait until process done!"),
      int(files.size()));
  ZipReceivedFileOrFolderFromContextMenu(frm, plan.addToTarget);
  EndWithoutMainWindow(frm);
}

void FilesDropped(const QStringList& names, TfrmMain& frm) {
  QStringList& files = frm.zipPage().lboFilesToZip;
  files.clear();
  // Tells `PlanDrop` whether an archive is open, which decides whether a single archive is listed
  // or added.
  const DropPlan plan = PlanDrop(names, !frm.shadow().edtFileToUnzip.isEmpty(), isFolder);
  if (!plan.openArchive.isEmpty()) {
    frm.ListArchive(plan.openArchive);
    // The previous archive's temporary folder is removed, and the flag is cleared so it is not
    // removed again.
    frm.RemoveTemporaryFolderIfMade();
    frm.shadow().tempFolderMade = false;
    return;
  }
  AppendGathered(files, plan.gathered, true,
                 [&](const QString& folder) { frm.ReadFilesOrFolders(folder); });
  if (files.isEmpty())
    return;
  GatheredMode gathered(frm);
  if (frm.shadow().edtFileToUnzip.isEmpty())
    frm.btnNewClick();
  else
    frm.mnuAddFilesToZipClick();
}

void ZipReceivedFileOrFolderFromContextMenu(TfrmMain& frm, const QString& archive) {
  // Yes deletes the old file first and stops if that fails; No keeps it and the files are added to
  // it; Cancel, or any other answer, stops here.
  if (QFileInfo::exists(archive)) {
    dialogs::beep();
    switch (dialogs::confirm(QStringLiteral("Zip file already exists. Do you want to overwrite?"),
                             dialogs::Buttons::YesNoCancel)) {
    case dialogs::Answer::Yes:
      if (!QFile::remove(archive)) {
        dialogs::beep();
        dialogs::errorBox(QStringLiteral("Failing to overwrite. Error occurred when trying to "
                                         "delete it. Process will terminate."));
        return;
      }
      break;
    case dialogs::Answer::No:
      break;
    default:
      return;
    }
  }
  // New-archive mode ends on every way out.
  struct NewArchiveMode {
    bool& mode;
    ~NewArchiveMode() { mode = false; }
  } newArchiveMode{frm.engineCallbacks().newArchiveMode};
  // Set only after the guard exists, so an exception from the add below still resets the mode.
  newArchiveMode.mode = true;
  // Makes the target the open archive, so the add command works on it.
  frm.shadow().edtFileToUnzip = archive;
  frm.mnuAddFilesToZipClick();
}

} // namespace kx::app
