// Benchmark driver for extraction the way the program does it: the real main window (offscreen)
// lists the archive, then BeginningExtract writes into TARGET with the callbacks, gauge and
// repaints of a real run. For comparison it also makes the one engine call a plain driver would.
//   bench_extract all ARCHIVE TARGET            BeginningExtract, every entry
//   bench_extract selected ARCHIVE TARGET N     BeginningExtract, N rows spread over the list
//   bench_extract names ARCHIVE TARGET N        one engine call naming the same N entries
//   bench_extract plain ARCHIVE TARGET          one engine call for every entry, with the
//                                               program's options and a print callback that
//                                               drops the lines
// Prints the mode, the seconds spent in the timed part (wall and processor, all threads) and the
// number of engine runs.
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "browser/ArchiveListing.h"
#include "engine/UnZip32.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process (every thread), user and system.
double processorSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

int print(char*, unsigned long len) {
  return int(len);
}

// Rows 0, step, 2 step, ... : n rows spread evenly over the list.
std::vector<int> spreadRows(int rows, int n) {
  std::vector<int> out;
  const int step = std::max(1, rows / std::max(1, n));
  for (int r = 0; r < rows && int(out.size()) < n; r += step)
    out.push_back(r);
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s all|selected|names|plain ARCHIVE TARGET [N]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const QString archive = QString::fromLocal8Bit(argv[2]);
  const QString target = QString::fromLocal8Bit(argv[3]);
  const int n = argc > 4 ? std::atoi(argv[4]) : 1000;

  QApplication app(argc, argv);
  const kxbench::BenchSandbox sandbox;
  // A message box would wait for a user nobody is; the run reports it and goes on.
  kx::dialogs::ScriptedDialogs user;
  user.setFailureHandler([](const QString& line) {
    std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(line));
  });

  kx::app::Program program{QStringList()};
  TfrmMain& frm = program.frmMain();
  frm.show();
  frm.ListArchive(archive);
  const auto& model = frm.listing().model();
  const std::vector<int> rows = spreadRows(model.rowCount(), n);

  double seconds = 0;
  int runs = 0;
  const double cpu0 = processorSeconds();
  if (mode == "all" || mode == "selected") {
    QItemSelectionModel* selection = frm.ListView1()->selectionModel();
    if (mode == "selected") {
      QItemSelection chosen;
      for (int r : rows)
        chosen.select(model.index(r, 0), model.index(r, 0));
      selection->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    runs = mode == "all" ? 1 : int(rows.size());
    const double t0 = now();
    frm.BeginningExtract(target, true, true, mode == "all");
    seconds = now() - t0;
  } else if (mode == "names" || mode == "plain") {
    std::vector<QByteArray> names;
    for (int r : mode == "names" ? rows : std::vector<int>()) {
      const auto& row = model.row(r);
      names.push_back((row.folder.isEmpty() ? row.name : row.folder + '/' + row.name).toUtf8());
    }
    std::vector<char*> pointers;
    for (QByteArray& name : names)
      pointers.push_back(name.data());
    const QByteArray archiveBytes = archive.toUtf8(), targetBytes = target.toUtf8();
    DCL record{};
    record.quietLevel = 0;
    record.keepFolders = 1;
    record.overwriteAll = 1;
    record.privilege = 1;
    record.archivePath = const_cast<char*>(archiveBytes.constData());
    record.targetFolder = const_cast<char*>(targetBytes.constData());
    USERFUNCTIONS functions{};
    functions.print = print;
    runs = 1;
    const double t0 = now();
    Wiz_SingleEntryUnzip(int(pointers.size()), pointers.empty() ? nullptr : pointers.data(), 0,
                         nullptr, &record, &functions);
    seconds = now() - t0;
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  const double cpu = processorSeconds() - cpu0;
  std::printf("%s %.3f cpu=%.3f runs=%d rows=%d\n", mode.c_str(), seconds, cpu, runs,
              model.rowCount());
  return 0;
}
