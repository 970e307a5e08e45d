// Opens one archive the way the program does — the count pre-pass, then the listing into the
// main list — in the program's real main window (offscreen), and reports the time it took, the
// rows listed and the peak memory of the process. The registry and the program's folders live in
// a temporary folder for the run.
//
//   bench_listing ARCHIVE [REPEATS] [PICTURE.png]
// prints: rows=N best_ms=T median_ms=M best_cpu_ms=C peak_rss_mb=R (C: processor time of the
// process, all threads, for the best opening); with a picture name, the window as the user saw
// it after the last opening is saved there.

#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "browser/ArchiveListing.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_listing ARCHIVE [REPEATS] [PICTURE.png]\n");
    return 2;
  }
  const kxbench::BenchSandbox sandbox;
  kx::app::KestrixApplication app(argc, argv);
  const QString archive = QString::fromLocal8Bit(argv[1]);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  kx::app::Program program({});
  program.Start();
  TfrmMain& main = program.frmMain();
  app.processEvents();

  auto cpuMs = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
  };
  std::vector<double> times;
  std::vector<double> cpu;
  for (int i = 0; i < repeats; ++i) {
    QElapsedTimer clock;
    const double cpuBefore = cpuMs();
    clock.start();
    main.ListArchive(archive);
    main.repaint(); // the list as the user first sees it
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
    cpu.push_back(cpuMs() - cpuBefore);
    app.processEvents();
  }
  if (argc > 3)
    main.grab().save(QString::fromLocal8Bit(argv[3]));
  std::sort(times.begin(), times.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::sort(cpu.begin(), cpu.end());
  std::printf("rows=%d best_ms=%.1f median_ms=%.1f best_cpu_ms=%.1f peak_rss_mb=%.1f\n",
              main.listing().model().rowCount(), times.front(), times[times.size() / 2],
              cpu.front(), double(usage.ru_maxrss) / 1024.0);
  return 0;
}
