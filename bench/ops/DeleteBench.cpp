// Deletes entries the way the user does — rows selected in the real main window (offscreen), the
// delete command confirmed — and reports the time the command took. Below 40 rows that is one
// engine run per row, each rewriting the archive; at 40 or more, one run and a relisting.
//
//   bench_delete ARCHIVE COUNT
// deletes COUNT rows spread evenly over the list from ARCHIVE itself (callers pass a copy) and
// prints: rows_before=N rows_after=M ms=T

#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_delete ARCHIVE COUNT\n");
    return 2;
  }
  const kxbench::BenchSandbox sandbox;
  kx::app::KestrixApplication app(argc, argv);
  const QString archive = QString::fromLocal8Bit(argv[1]);
  const int count = std::max(1, std::atoi(argv[2]));

  kx::app::Program program({});
  program.Start();
  TfrmMain& main = program.frmMain();
  app.processEvents();
  main.ListArchive(archive);
  QTreeView* list = main.ListView1();
  const int before = list->model()->rowCount();
  if (before < count) {
    std::fprintf(stderr, "the archive has only %d entries\n", before);
    return 1;
  }
  for (int i = 0; i < count; ++i)
    list->selectionModel()->select(list->model()->index(int(qint64(i) * before / count), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

  kx::dialogs::ScriptedDialogs user;
  user.answer(QStringLiteral("Do you really want to delete selected file(s)?"),
              kx::dialogs::Answer::Yes);
  QElapsedTimer clock;
  clock.start();
  main.mnuDeleteClick();
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  std::printf("rows_before=%d rows_after=%d ms=%.1f\n", before, list->model()->rowCount(), ms);
  return user.unexpectedCount() == 0 ? 0 : 1;
}
