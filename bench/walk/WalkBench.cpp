// Benchmark driver for the folder walk and the "Zip" button, run through the real main window
// on the offscreen platform (bench/walk/run.sh times it against find and the bare engine).
//
//   kxwalkbench walk DIR                 walks DIR as adding does; prints files and seconds
//   kxwalkbench zip DIR ARCHIVE LIST [nomemo]
//                                        walks DIR (untimed), writes the names to LIST, then
//                                        times the Zip button adding them to ARCHIVE (level 6);
//                                        "nomemo": without the message output window, to show
//                                        what its memo's lines cost
//   kxwalkbench callbacks COUNT [nomemo] replays what a zip run of COUNT entries reports (one
//                                        service call and one "adding" line each) through the
//                                        main window's callbacks, without the engine: the
//                                        program's own share of a Zip button run
//
// Only the measured step is timed; the program's start is left out. Printed: wall seconds (a
// monotonic clock) and the process's CPU seconds (user + system) over the same step, which
// stay comparable when other work shares the cores.
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "dialogs/TMessageOutput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char** argv) {
  const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  const bool usable = (command == "walk" && argc >= 3) || (command == "zip" && argc >= 5) ||
                      (command == "callbacks" && argc >= 3);
  if (!usable) {
    std::fprintf(stderr, "usage: kxwalkbench walk DIR | zip DIR ARCHIVE LIST [nomemo] | "
                         "callbacks COUNT [nomemo]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The main window's folders and registry go to a scratch folder, not the user's.
  const kxbench::BenchSandbox sandbox;
  QApplication app(argc, argv);

  TfrmMain frm;
  TMessageOutput output;
  const QByteArray last(argv[argc - 1]);
  if (last != "nomemo")
    frm.SetLongLivedWindows(&output, nullptr);
  frm.show();
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString dir = QString::fromLocal8Bit(argv[2]);

  QElapsedTimer clock;
  double cpu = 0;
  if (mode == QLatin1String("walk")) {
    cpu = CpuSeconds();
    clock.start();
    frm.ReadFilesOrFolders(dir);
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%lld files %.3f s %.3f cpu\n",
                static_cast<long long>(frm.zipPage().lboFilesToZip.size()), seconds,
                CpuSeconds() - cpu);
    return 0;
  }

  if (mode == QLatin1String("callbacks")) {
    const int count = QByteArray(argv[2]).toInt();
    std::vector<QByteArray> names, lines;
    for (int i = 0; i < count; ++i) {
      names.push_back("tmp/walk110/d" + QByteArray::number(i % 10) + "/s" +
                      QByteArray::number(i % 100) + "/f" + QByteArray::number(i) + ".txt");
      lines.push_back("  adding: " + names.back() + " (stored 0%)\n");
    }
    frm.Gauge1()->setMaximum(count - 1);
    frm.Gauge1()->show();
    kx::engine::EngineCallbacks& callbacks = frm.engineCallbacks();
    cpu = CpuSeconds();
    clock.start();
    {
      kx::engine::MemoBatch batch(callbacks);
      kx::engine::ZipRun run(callbacks);
      ZIPUSERFUNCTIONS& functions = *run.functions();
      for (int i = 0; i < count; ++i) {
        functions.service(names[std::size_t(i)].constData(), 10);
        functions.print(lines[std::size_t(i)].data(), unsigned(lines[std::size_t(i)].size()));
      }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%d entries %.3f s %.3f cpu\n", count, seconds, CpuSeconds() - cpu);
    return 0;
  }

  frm.ReadFilesOrFolders(dir);
  QFile list(QString::fromLocal8Bit(argv[4]));
  if (!list.open(QIODevice::WriteOnly))
    return 1;
  for (const QString& name : frm.zipPage().lboFilesToZip)
    list.write(QFile::encodeName(name) + '\n');
  list.close();

  const QString archive = QString::fromLocal8Bit(argv[3]);
  QFile::remove(archive);
  frm.zipOptions().chSystem = true;
  frm.zipOptions().edtLevel = QStringLiteral("6");
  frm.btnSetOptionsClick();
  frm.zipPage().edtZipFileName = archive;
  frm.engineCallbacks().newArchiveMode = true;
  cpu = CpuSeconds();
  clock.start();
  frm.btnZipFilesClick();
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf("%lld files %.3f s %.3f cpu\n",
              static_cast<long long>(frm.zipPage().lboFilesToZip.size()), seconds,
              CpuSeconds() - cpu);
  return frm.engineCallbacks().zipErrorText.isEmpty() ? 0 : 1;
}
