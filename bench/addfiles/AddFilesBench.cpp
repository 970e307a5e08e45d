// Opens one folder in the add-files browser the way a user does — enumeration, filter, sort,
// the first screen of details and the first paint — in the real window, and reports the time.
// The registry lives in a temporary folder for the run.
//
//   bench_addfiles FOLDER [REPEATS] [--show]
// prints: items=N best_ms=T median_ms=M first_screen_rows=R peak_rss_mb=P
// With --show the window stays open on the folder until it is closed (for screenshots).

#include "addfiles/ShellListView.h"
#include "addfiles/TfrmAddFiles.h"
#include "platform/namespace/Namespace.h"
#include "platform/shell/ShellInfo.h"
#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_addfiles FOLDER [REPEATS] [--show]\n");
    return 2;
  }
  QApplication app(argc, argv);
  QTemporaryDir sandbox;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bool show = argc > 3 && std::strcmp(argv[3], "--show") == 0;

  kx::registry::Registry registry((sandbox.path() + "/registry.sqlite").toStdString());
  const kx::settings_store::SettingsStore settings(registry);
  const kx::ns::Namespace shell(registry);
  kx::engine::ZipOptionStore options;
  kx::engine::EngineCallbacks callbacks;
  kx::engine::ZipPage page;
  kx::engine::FolderWalk walk(page.lboFilesToZip, [] {});
  kx::shell::IconList::system();
  kx::addfiles::TfrmAddFiles window(shell, settings, options, callbacks, page, walk);
  window.setWindowTitle(QStringLiteral("Add files"));
  window.ShowPage(kx::addfiles::TfrmAddFiles::Page::Add);
  window.SetFilterForListView(QStringLiteral(".*"));
  window.show();
  app.processEvents();

  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    // Start each round elsewhere, so the folder is listed anew.
    window.GoToFolderPath(QStringLiteral("/"));
    app.processEvents();
    QElapsedTimer clock;
    clock.start();
    window.GoToFolderPath(folder);
    window.ListView()->report()->viewport()->repaint(); // the first screen as the user sees it
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  int fetched = 0;
  for (int i = 0; i < window.listing().count(); ++i)
    fetched += !window.listing().ItemAt(i).DetailsPending;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("items=%d best_ms=%.1f median_ms=%.1f first_screen_rows=%d peak_rss_mb=%.1f\n",
              window.listing().count(), sorted.front(), sorted[sorted.size() / 2], fetched,
              double(usage.ru_maxrss) / 1024.0);
  std::fflush(stdout);
  return show ? app.exec() : 0;
}
