/*
 * Builds and runs the program. The main window is created first, because the message output, the
 * add-files browser, the busy window and the folder picker are all built from its settings,
 * options and shared state; each is then handed back to it. `Start` carries out the command line,
 * and `Run` enters the message loop only when nothing asked the program to end. Destruction clears
 * the main window's links before freeing the other windows, and destroys the main window last.
 */
#include "app/Program.h"

#include "addfiles/AddFilesRoles.h"
#include "addfiles/TfrmAddFiles.h"
#include "app/ErrorReport.h"
#include "app/IncomingWork.h"
#include "app/TfrmMain.h"
#include "browser/ArchiveOpening.h"
#include "dialogs/THourGlass.h"
#include "dialogs/TMessageOutput.h"
#include "operations/TGetFolderName.h"
#include "platform/namespace/Namespace.h"

#include <QFileInfo>

namespace kx::app {

Program::Program(QStringList parameters) : parameters_(std::move(parameters)) {
  frmMain_ = std::make_unique<TfrmMain>();
  messageOutput_ = std::make_unique<TMessageOutput>(frmMain_.get());
  shell_ = std::make_unique<ns::Namespace>(frmMain_->settings().registry());
  addFiles_ = std::make_unique<addfiles::TfrmAddFiles>(
      *shell_, frmMain_->settings(), frmMain_->zipOptions(), frmMain_->engineCallbacks(),
      frmMain_->zipPage(), frmMain_->folderWalk());
  // The main window keeps only this raw pointer; the destructor clears it before the browser goes.
  frmMain_->SetAddFilesWindow(addFiles_.get());
  hourGlass_ = std::make_unique<THourGlass>(frmMain_->folders().program);
  getFolderName_ = std::make_unique<TGetFolderName>(frmMain_->settings());
  frmMain_->SetLongLivedWindows(messageOutput_.get(), hourGlass_.get());
  frmMain_->SetExtractTargetWindow(getFolderName_.get());
  // Open by browsing picks the archive in the add-files browser's "Unzip" role.
  frmMain_->opening().setBrowse([this] { return addfiles::ShowForUnzip(*addFiles_); });
  // The main window is the application's main window: its closing ends the program, whatever
  // other window may still be open.
  QObject::connect(frmMain_.get(), &TfrmMain::closed, frmMain_.get(),
                   [] { QCoreApplication::quit(); });
}

Program::~Program() {
  // The others go before the main window, whose destruction removes the temporary folder.
  frmMain_->SetExtractTargetWindow(nullptr);
  frmMain_->opening().setBrowse({});
  getFolderName_.reset();
  hourGlass_.reset();
  frmMain_->SetAddFilesWindow(nullptr);
  addFiles_.reset();
  shell_.reset();
  messageOutput_.reset();
  frmMain_.reset();
}

bool Program::Start() {
  AppControl& application = frmMain_->application();
  // `FormCreate` may already have terminated the program, for example when no Windows folder was
  // found.
  if (application.terminated)
    return false;
  if (!parameters_.isEmpty()) {
    RunCommandLine(
        PlanCommandLine(parameters_, [](const QString& path) { return QFileInfo(path).isDir(); }),
        *frmMain_, *hourGlass_, *getFolderName_);
  }
  // A shell extract or add request terminates the program once its work is done.
  if (application.terminated)
    return false;
  // An archive opened from the command line has already shown the window.
  if (application.showMainForm && !frmMain_->isVisible())
    frmMain_->show();
  return true;
}

int Program::Run() {
  bool started = false;
  // If `Start` throws, the error is reported and `started` stays false, but the loop still runs
  // unless the program was terminated.
  RunGuarded([&] { started = Start(); });
  // A termination asked for before the loop is returned here directly, with its exit code.
  if (!started && frmMain_->application().terminated)
    return frmMain_->application().exitCode;
  return QApplication::exec();
}

int KestrixMain(int argc, char** argv) {
  KestrixApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrix"));
  QApplication::setApplicationDisplayName(QStringLiteral("Qel Kestrix v2.0"));
  QStringList parameters = QApplication::arguments();
  // The first argument is the program's own name.
  if (!parameters.isEmpty())
    parameters.removeFirst();
  Program program(parameters);
  return program.Run();
}

} // namespace kx::app
