// The main window's layout across runs, with a real registry file: closing in normal,
// maximized and minimized state, a restart that restores what the last closing stored, bounds
// and column widths that fail their tests, the position policy, the list font, and auto-sized
// columns that are neither stored nor applied.
#include "app/MainLayout.h"
#include "app/TfrmMain.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::ScriptedDialogs;
namespace n = kx::settings_store::names;

// init builds a fresh ProgramSandbox before each case and cleanup drops it, so every case reads
// and writes the registry inside its own sandbox.
class MainLayoutTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  // Reads one value under SettingsRoot through a new SettingsStore each time, so it sees what a
  // closed window has already written.
  std::string stored(const char* name) const {
    return kx::settings_store::SettingsStore().ReadIniFromReg(n::SettingsRoot, name);
  }
  void put(const char* name, const std::string& value) {
    kx::settings_store::SettingsStore().WriteIniToReg(n::SettingsRoot, name, value);
  }
  // Widths of the list's six columns in header order, comparable with the designed {180, 140, 60,
  // 48, 70, 300}.
  static QList<int> widths(TfrmMain& frm) {
    QList<int> w;
    for (int c = 0; c < 6; ++c)
      w << frm.ListView1()->header()->sectionSize(c);
    return w;
  }
  static QSize screenSize() { return QGuiApplication::primaryScreen()->size(); }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // The third argument marks a width or height. Missing, zero and negative values are refused; a
  // position must stay below the screen extent while a size may equal it, e.g. 1366 on a 1366
  // screen is dropped as top or left but kept as width or height.
  void boundTests() {
    using kx::app::AcceptedBound;
    QCOMPARE(AcceptedBound(std::nullopt, 1366, true), std::nullopt);
    QCOMPARE(AcceptedBound(0, 1366, false), std::nullopt);
    QCOMPARE(AcceptedBound(-20, 1366, true), std::nullopt);
    QCOMPARE(AcceptedBound(1, 1366, false), std::optional<int>(1));
    QCOMPARE(AcceptedBound(1366, 1366, false), std::nullopt);            // top and left
    QCOMPARE(AcceptedBound(1366, 1366, true), std::optional<int>(1366)); // width and height
    QCOMPARE(AcceptedBound(1367, 1366, true), std::nullopt);
  }

  void firstStartKeepsTheDesign() {
    ScriptedDialogs user;
    TfrmMain frm;
    QCOMPARE(widths(frm), QList<int>({180, 140, 60, 48, 70, 300}));
    QVERIFY(!frm.isMaximized());
    QVERIFY(user.calls().empty());
  }

  // Two runs of the program on one registry file: the second opens where the first closed.
  void restartRestoresTheLastClosing() {
    ScriptedDialogs user;
    QRect closedAt;
    QList<int> closedWidths;
    {
      TfrmMain frm;
      frm.show();
      QVERIFY(QTest::qWaitForWindowExposed(&frm));
      // The geometry is set after showing, and QTRY_COMPARE waits until the new width has taken
      // effect before position and widths are read back.
      frm.setGeometry(40, 50, 640, 420);
      QTRY_COMPARE(frm.width(), 640);
      frm.ListView1()->header()->resizeSection(0, 222);
      frm.ListView1()->header()->resizeSection(5, 111);
      closedAt = QRect(frm.pos(), frm.size());
      closedWidths = widths(frm);
      QCOMPARE(closedWidths[0], 222);
      QCOMPARE(closedWidths[5], 111);
      frm.close();
    }
    // A normal closing stores an empty window state together with the bounds and the column
    // widths.
    QCOMPARE(stored(n::MainWindowState), std::string());
    QCOMPARE(stored(n::MainWidth), std::string("640"));
    QCOMPARE(stored(n::WidthName), std::string("222"));
    // The second window is built but never shown; its position, size and widths come from the
    // values the first one stored.
    TfrmMain again;
    QCOMPARE(QRect(again.pos(), again.size()), closedAt);
    QCOMPARE(widths(again), closedWidths);
    QVERIFY(user.calls().empty());
  }

  void maximizedAndMinimizedClosings() {
    ScriptedDialogs user;
    // Normal bounds are seeded first, so the later closings can be checked to leave them alone.
    put(n::MainTop, "33");
    put(n::MainLeft, "44");
    put(n::MainWidth, "600");
    put(n::MainHeight, "400");
    {
      TfrmMain frm;
      frm.showMaximized();
      QTRY_VERIFY(frm.isMaximized());
      frm.close();
    }
    // A maximized closing stores only its state; the seeded 33 and 600 survive, keeping the last
    // normal bounds for later use.
    QCOMPARE(stored(n::MainWindowState), std::string("wsMaximized"));
    QCOMPARE(stored(n::MainTop), std::string("33"));
    QCOMPARE(stored(n::MainWidth), std::string("600"));
    {
      TfrmMain frm; // "Last position": the window starts maximized
      QVERIFY(frm.windowState() & Qt::WindowMaximized);
    }
    put(n::RadioBtnMainScreen, "1");
    {
      TfrmMain frm; // "Normal": the last normal bounds instead
      QVERIFY(!(frm.windowState() & Qt::WindowMaximized));
      // QRect(44, 33, ...) shows MainLeft feeding x and MainTop feeding y.
      QCOMPARE(QRect(frm.pos(), frm.size()), QRect(44, 33, 600, 400));
    }
    {
      TfrmMain frm;
      frm.setGeometry(10, 10, 500, 300);
      // A minimized closing writes an empty state and keeps the earlier bounds rather than the
      // 10,10 500x300 set just before.
      frm.setWindowState(Qt::WindowMinimized);
      frm.close();
    }
    QCOMPARE(stored(n::MainWindowState), std::string());
    QCOMPARE(stored(n::MainTop), std::string("33"));
    QCOMPARE(stored(n::MainWidth), std::string("600"));
  }

  void boundsAndWidthsThatFailTheirTests() {
    ScriptedDialogs user;
    const QSize screen = screenSize();
    // Each stored value is tested alone: top 0 and left equal to the screen width fail as
    // positions, height -3 fails, while a width equal to the screen passes, so only the width
    // departs from the design.
    put(n::MainTop, "0");
    put(n::MainLeft, std::to_string(screen.width()));
    put(n::MainWidth, std::to_string(screen.width()));
    put(n::MainHeight, "-3");
    put(n::WidthName, "10");
    put(n::WidthModified, "31");
    put(n::WidthSize, "100000");
    put(n::WidthRatio, "65566"); // 30 once taken as a 16-bit number
    TfrmMain designed;
    TfrmMain frm;
    QCOMPARE(frm.x(), designed.x()); // neither position value applied
    QCOMPARE(frm.y(), designed.y());
    QCOMPARE(frm.width(), screen.width());
    QCOMPARE(frm.height(), designed.height());
    // Name's 10 falls back to 180 and Size's 100000 to 60, while Modified's 31 is taken, so a
    // stored width must lie in a range that holds 31.
    QCOMPARE(widths(frm), QList<int>({180, 31, 60, 30, 70, 300}));
  }

  // With auto-size on, the stored font name and size still apply to the list, but the stored Name
  // width of 250 is ignored and the design's 180 stays.
  void fontAndAutoSize() {
    ScriptedDialogs user;
    put(n::MainListFontName, "Liberation Mono");
    put(n::MainListFontSize, "13");
    put(n::CheckAutoSize, "1");
    put(n::WidthName, "250");
    {
      TfrmMain frm;
      QCOMPARE(frm.ListView1()->font().family(), QString("Liberation Mono"));
      QCOMPARE(frm.ListView1()->font().pointSize(), 13);
      QCOMPARE(frm.ListView1()->header()->sectionSize(0), 180); // widths not applied
      // A resize under auto-size is not written on closing: WidthName keeps its seeded 250 and
      // WidthModified stays unset.
      frm.ListView1()->header()->resizeSection(1, 99);
      frm.close();
    }
    QCOMPARE(stored(n::WidthName), std::string("250")); // nor stored
    QCOMPARE(stored(n::WidthModified), std::string());
    QVERIFY(user.calls().empty());
  }
};

// QTEST_MAIN builds a full QApplication, which real windows and the primary screen need.
QTEST_MAIN(MainLayoutTest)
#include "MainLayoutTest.moc"
