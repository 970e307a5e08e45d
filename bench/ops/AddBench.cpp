// Adds a folder to a new archive the way the program does when files were gathered beforehand:
// the folder walk fills the list of names, the options window is confirmed (folders kept,
// level 6), then the add sequence runs the zip engine once and lists the new archive into the
// main list. Real main window, offscreen; the time covers the walk and the add sequence.
//
//   bench_add FOLDER ARCHIVE
// prints: names=N rows=M ms=T

#include "addfiles/OptAddFl.h"
#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "operations/AddFiles.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_add FOLDER ARCHIVE\n");
    return 2;
  }
  const kxbench::BenchSandbox sandbox;
  kx::app::KestrixApplication app(argc, argv);
  QString folder = QString::fromLocal8Bit(argv[1]);
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  const QString archive = QString::fromLocal8Bit(argv[2]);

  kx::app::Program program({});
  program.Start();
  TfrmMain& main = program.frmMain();
  app.processEvents();

  kx::dialogs::ScriptedDialogs user;
  user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
    static_cast<TOptionsOfPopupAdd&>(window).btnOK()->click();
  });
  QElapsedTimer clock;
  clock.start();
  main.zipPage().lboFilesToZip.clear();
  main.ReadFilesOrFolders(folder);
  const auto names = main.zipPage().lboFilesToZip.size();
  main.shadow().edtFileToUnzip = archive;
  main.engineCallbacks().newArchiveMode = true;
  main.addFiles().filesGathered = true;
  main.mnuAddFilesToZipClick();
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  std::printf("names=%lld rows=%d ms=%.1f\n", static_cast<long long>(names),
              main.ListView1()->model()->rowCount(), ms);
  return user.unexpectedCount() == 0 && user.allAnswered() ? 0 : 1;
}
