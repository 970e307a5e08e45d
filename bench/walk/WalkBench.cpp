// Benchmark driver for the folder walk and the "Zip" button, run through the real main window
// on the offscreen platform (bench/walk/run.sh times it against find and the bare engine).
//
//   kxwalkbench walk DIR                 walks DIR as adding does; prints files and seconds
//   kxwalkbench zip DIR ARCHIVE LIST [nomemo]
//                                        walks DIR (untimed), writes the names to LIST, then
//                                        times the Zip button adding them to ARCHIVE (level 6);
//                                        "nomemo": without the message output window, to show
//                                        what its memo's lines cost
//
// Only the measured step is timed; the program's start is left out. Printed: wall seconds (a
// monotonic clock) and the process's CPU seconds (user + system) over the same step, which
// stay comparable when other work shares the cores.
#include "app/TfrmMain.h"
#include "dialogs/TMessageOutput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
  if (argc < 3 || (QByteArray(argv[1]) == "zip" && argc < 5)) {
    std::fprintf(stderr, "usage: kxwalkbench walk DIR | zip DIR ARCHIVE LIST [nomemo]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The main window's folders and registry go to a scratch folder, not the user's.
  QTemporaryDir scratch;
  qputenv("KESTRIX_WINDIR", QFile::encodeName(scratch.filePath("win")));
  qputenv("KESTRIX_SYSDIR", QFile::encodeName(scratch.filePath("sys")));
  qputenv("KESTRIX_REGISTRY", QFile::encodeName(scratch.filePath("registry.sqlite")));
  QApplication app(argc, argv);

  TfrmMain frm;
  TMessageOutput output;
  if (!(argc > 5 && QByteArray(argv[5]) == "nomemo"))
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
