// Opens one archive the way the program does — the count pre-pass, then the listing into the
// main list — in a main window with the list, gauge and status bar, and reports the time it took,
// the rows listed and the peak memory of the process.
//
//   bench_listing ARCHIVE [REPEATS]
// prints: rows=N best_ms=T median_ms=M peak_rss_mb=R

#include "browser/ArchiveListing.h"
#include "engine/EngineCallbacks.h"
#include "engine/UnzipOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_listing ARCHIVE [REPEATS]\n");
    return 2;
  }
  const QString archive = QString::fromLocal8Bit(argv[1]);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  QMainWindow window;
  auto* list = new QTreeView;
  window.setCentralWidget(list);
  auto* gauge = new QProgressBar;
  auto* panel0 = new QLabel;
  auto* panel1 = new QLabel;
  window.statusBar()->addWidget(gauge);
  window.statusBar()->addWidget(panel0, 1);
  window.statusBar()->addWidget(panel1);
  gauge->hide();
  window.resize(800, 600);
  window.show();
  QPlainTextEdit memo;

  QString edtFileToUnzip = archive;
  QString edtUnzipToDir = QStringLiteral("/tmp/");
  kx::engine::EngineCallbacks callbacks;
  callbacks.memo = &memo;
  callbacks.progressTarget = [&] { return kx::engine::GaugeTarget{gauge, &window}; };
  kx::engine::UnzipOptionStore options;
  kx::browser::ListingParts parts;
  parts.mainWindow = &window;
  parts.listView = list;
  parts.gauge = gauge;
  parts.edtFileToUnzip = &edtFileToUnzip;
  parts.edtUnzipToDir = &edtUnzipToDir;
  parts.setStatusText = [&](int i, const QString& t) { (i == 0 ? panel0 : panel1)->setText(t); };
  parts.programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  // Icon indices as the shell hands them out: one per distinct icon file.
  QStringList icons;
  parts.iconIndex = [&](const QString& path) {
    qsizetype i = icons.indexOf(path);
    if (i < 0) {
      icons.push_back(path);
      i = icons.size() - 1;
    }
    return int(i);
  };
  kx::browser::ArchiveListing listing(callbacks, options, parts);
  listing.AnalyseUserDateOrder();
  app.processEvents();

  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    QElapsedTimer clock;
    clock.start();
    listing.SetMaxValOfMainGaugeByFirstVerbose();
    const double prePass = double(clock.nsecsElapsed()) / 1e6;
    listing.StartUnzip(true, false, QString(), edtUnzipToDir);
    const double listed = double(clock.nsecsElapsed()) / 1e6;
    window.repaint(); // the list as the user first sees it
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
    std::fprintf(stderr, "pre-pass %.1f ms, listing %.1f ms, first paint %.1f ms\n", prePass,
                 listed - prePass, times.back() - listed);
    app.processEvents();
  }
  std::sort(times.begin(), times.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows=%d best_ms=%.1f median_ms=%.1f peak_rss_mb=%.1f\n", listing.model().rowCount(),
              times.front(), times[times.size() / 2], double(usage.ru_maxrss) / 1024.0);
  return 0;
}
