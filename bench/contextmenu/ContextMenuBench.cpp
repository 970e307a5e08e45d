// Runs one request of the file manager's context menu the way the program runs it: the whole
// program from its command line (application object, long-lived windows, start-up, busy window,
// engine callbacks), with the user's answers scripted. The caller times the whole process.
// The registry and the program's folders come from KESTRIX_REGISTRY, KESTRIX_WINDIR and
// KESTRIX_SYSDIR when set (the wrapper prepares them once, the association question declined,
// as for a user who has started the program before); otherwise a temporary folder is used and
// prepared the same way.
//
//   bench_contextmenu extract ARCHIVE TARGET   the folder window gets TARGET, then Extract
//   bench_contextmenu add ARCHIVE PATH...      "Add to" ARCHIVE; the add options are confirmed
//                                              as they stand
// Exits with the program's exit code; 3 when a window the script did not expect showed up.

#include "app/ErrorReport.h"
#include "app/Program.h"
#include "bench/support/BenchSandbox.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const QString kMarker = QStringLiteral("6AprQelKestrixAddTo");

void click(QDialog& window, const char* button) {
  window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

} // namespace

int main(int argc, char** argv) {
  const bool extract = argc == 4 && !std::strcmp(argv[1], "extract");
  const bool add = argc >= 4 && !std::strcmp(argv[1], "add");
  if (!extract && !add) {
    std::fprintf(stderr, "usage: bench_contextmenu extract ARCHIVE TARGET\n"
                         "       bench_contextmenu add ARCHIVE PATH...\n");
    return 2;
  }
  const kxbench::BenchSandbox sandbox;

  // As KestrixMain starts the program.
  kx::app::KestrixApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrix"));
  QApplication::setApplicationDisplayName(QStringLiteral("Qel Kestrix v2.0"));

  kx::dialogs::ScriptedDialogs user;
  int surprises = 0;
  user.setFailureHandler([&surprises](const QString& line) {
    ++surprises;
    std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(line));
  });
  QStringList parameters;
  const QString archive = QString::fromLocal8Bit(argv[2]);
  if (extract) {
    const QString target = QString::fromLocal8Bit(argv[3]);
    parameters << kMarker + QStringLiteral("QelExtract") << archive;
    user.answerModal(QStringLiteral("TGetFolderName"), [target](QDialog& window) {
      window.findChild<QLineEdit*>(QStringLiteral("edToPath"))->setText(target);
      click(window, "btnExtract");
    });
  } else {
    parameters << kMarker + QStringLiteral("QelAddedTo") + archive;
    for (int i = 3; i < argc; ++i)
      parameters << QString::fromLocal8Bit(argv[i]);
    user.answerModal(QStringLiteral("TOptionsOfPopupAdd"),
                     [](QDialog& window) { click(window, "btnOK"); });
  }

  kx::app::Program program(parameters);
  const int code = program.Run();
  if (surprises > 0 || !user.allAnswered())
    return 3;
  return code;
}
