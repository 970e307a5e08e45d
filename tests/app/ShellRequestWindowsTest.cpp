// The windows a user sees while the program works for the file manager's context menu: the
// whole program runs from its command line, on a real X server, with the real engines, a
// registry file in a temporary folder and real files; only the user's answers are scripted.
// Every top-level window that is shown is recorded, so a main window flashing up for a moment,
// or a message window nobody asked for, fails the test.

#include "app/Program.h"
#include "app/TfrmMain.h"
#include "dialogs/THourGlass.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ArchiveNames.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <optional>

using kx::dialogs::ScriptedDialogs;

namespace {

using kxtest::checkedNames;

using kxtest::qpath;
const QString& kAddTo = kxtest::kAddToRequest;
const QString& kExtract = kxtest::kExtractRequest;

// The class name of every top-level window shown while it lives, in order.
class ShownWindows : public QObject {
public:
  ShownWindows() { qApp->installEventFilter(this); }
  ~ShownWindows() override { qApp->removeEventFilter(this); }
  ShownWindows(const ShownWindows&) = delete;
  ShownWindows& operator=(const ShownWindows&) = delete;

  const QStringList& names() const { return names_; }

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
      names_ << QString::fromLatin1(object->metaObject()->className());
    return false;
  }

private:
  QStringList names_;
};

// Runs the program as main() does; the message loop must not start, since the work was done
// before it. Should it start anyway, it is ended at once and the test fails.
void runExpectingNoMessageLoop(kx::app::Program& program) {
  bool loopRan = false;
  QTimer watch;
  watch.setSingleShot(true);
  QObject::connect(&watch, &QTimer::timeout, [&loopRan] {
    loopRan = true;
    QCoreApplication::exit(99);
  });
  watch.start(0);
  const int code = program.Run();
  QVERIFY2(!loopRan, "the message loop ran: the program did not end after the request");
  QCOMPARE(code, 0);
  QVERIFY(program.frmMain().application().terminated);
  QVERIFY(!program.frmMain().application().showMainForm);
}

} // namespace

class ShellRequestWindowsTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

private slots:
  // A test that is to see real windows must not pass on the offscreen platform by accident.
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
             "run under an X server (ctest starts it with xvfb-run and QT_QPA_PLATFORM=xcb)");
  }
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // "Add to" with 1,000 selected files into a new archive: the busy window shows, and the add
  // options window, the one question the add asks; the main window never does. The archive
  // holds every file and the program ends without its message loop.
  void addToANewArchiveShowsOnlyTheBusyWindow() {
    kxtest::TempDir dir;
    QStringList parameters{kAddTo + qpath(dir / "T.zip")};
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "f" + std::to_string(1000 + i) + ".txt";
      kxtest::writeFile(dir / "src" / name, name + std::string(std::size_t(i % 7), 'x'));
      parameters << qpath(dir / "src" / name);
      // Stored with their folders, without the leading separator.
      expected << qpath(dir / "src" / name).mid(1);
    }
    expected.sort();

    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
      window.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    ShownWindows shown;
    kx::app::Program program(parameters);
    runExpectingNoMessageLoop(program);
    if (QTest::currentTestFailed())
      return;
    QVERIFY(user.allAnswered());
    QCOMPARE(shown.names(), (QStringList{"THourGlass", "TOptionsOfPopupAdd"}));
    QVERIFY(!program.HourGlass().isVisible());
    // Every file moved the busy window's gauge; the hidden main window's gauge stayed put.
    QCOMPARE(program.HourGlass().gauge()->maximum(), 1000);
    QCOMPARE(program.HourGlass().gauge()->value(), 1000);
    QCOMPARE(program.frmMain().Gauge1()->value(), 0);
    QCOMPARE(checkedNames(dir / "T.zip"), expected);
  }

  // "Extract": the folder window, answered, then the busy window while the entries are
  // written; never the main window.
  void extractShowsOnlyTheFolderAndBusyWindows() {
    kxtest::TempDir dir;
    std::string names;
    for (int i = 0; i < 50; ++i) {
      const std::string name = "e" + std::to_string(i) + ".txt";
      kxtest::writeFile(dir / "in" / name, name);
      names += " " + name;
    }
    QCOMPARE(
        kxtest::sh("cd " + kxtest::quote((dir / "in").string()) + " && zip -q ../p.zip" + names),
        0);
    const auto out = dir / "out";

    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    user.answerModal(QStringLiteral("TGetFolderName"), [&out](QDialog& window) {
      window.findChild<QLineEdit*>(QStringLiteral("edToPath"))->setText(qpath(out));
      window.findChild<QPushButton*>(QStringLiteral("btnExtract"))->click();
    });
    ShownWindows shown;
    kx::app::Program program({kExtract, qpath(dir / "p.zip")});
    runExpectingNoMessageLoop(program);
    if (QTest::currentTestFailed())
      return;
    QVERIFY(user.allAnswered());
    QCOMPARE(shown.names(), (QStringList{"TGetFolderName", "THourGlass"}));
    QCOMPARE(program.HourGlass().gauge()->maximum(), 50);
    QCOMPARE(program.HourGlass().gauge()->value(), 50);
    QCOMPARE(program.frmMain().Gauge1()->value(), 0);
    QVERIFY(!program.HourGlass().isVisible());
    for (int i = 0; i < 50; ++i) {
      const std::string name = "e" + std::to_string(i) + ".txt";
      QCOMPARE(kxtest::readFile(out / name), name);
    }
  }
};

QTEST_MAIN(ShellRequestWindowsTest)
#include "ShellRequestWindowsTest.moc"
