// Starts the program as main() does (application object with the same names, the program, its
// command line, the message loop) and ends it at the first paint of the main window, printing
// when the paints came on the monotonic clock, so that a wrapper that read the same clock just
// before starting the process gets the time from process start to first paint.
//
//   bench_startup [ARCHIVE]
//   bench_startup --prepare     declines the association question in the registry named by
//                               KESTRIX_REGISTRY, as a user who has started the program once did
// prints: first_paint_ns=A loop_paint_ns=B rows=N
//   A: the first paint of the main window or any widget in it; with an archive this can come
//      from the listing's own repaints while the list is still filling;
//   B: the first paint from the message loop, the window as the user sees it once start-up and
//      the listing are done;
//   N: the rows in the main list at that moment.
// The registry and the program's folders come from KESTRIX_REGISTRY, KESTRIX_WINDIR and
// KESTRIX_SYSDIR when set (the wrapper prepares them once, so the run reads settings as an
// installed program does); otherwise a temporary folder is used, prepared the same way.

#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchSandbox.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Notes the first paint of the main window and the first one from the message loop, then ends
// the loop.
class FirstPaint : public QObject {
public:
  explicit FirstPaint(const QWidget* window) : window_(window) {}

  long long first = 0;
  long long fromLoop = 0;

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint || !object->isWidgetType())
      return false;
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget != window_ && !window_->isAncestorOf(widget))
      return false;
    const long long now = monotonicNs();
    if (first == 0)
      first = now;
    if (fromLoop == 0 && QThread::currentThread()->loopLevel() > 0) {
      fromLoop = now;
      QCoreApplication::exit(0);
    }
    return false;
  }

private:
  const QWidget* window_;
};

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--prepare")) {
    if (qEnvironmentVariableIsEmpty("KESTRIX_REGISTRY")) {
      std::fprintf(stderr, "--prepare needs KESTRIX_REGISTRY\n");
      return 2;
    }
    kxbench::declineAssociation();
    return 0;
  }
  const kxbench::BenchSandbox sandbox;
  kx::app::KestrixApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrix"));
  QApplication::setApplicationDisplayName(QStringLiteral("Qel Kestrix v2.0"));
  QStringList parameters = QApplication::arguments();
  parameters.removeFirst();

  kx::app::Program program(parameters);
  FirstPaint paint(&program.frmMain());
  application.installEventFilter(&paint);
  const int code = program.Run();
  application.removeEventFilter(&paint);
  if (paint.fromLoop == 0) {
    std::fprintf(stderr, "the main window was never painted (exit code %d)\n", code);
    return 1;
  }
  std::printf("first_paint_ns=%lld loop_paint_ns=%lld rows=%d\n", paint.first, paint.fromLoop,
              program.frmMain().ListView1()->model()->rowCount());
  return 0;
}
