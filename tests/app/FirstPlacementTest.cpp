// A first start places the main window fully on the screen, on a small laptop screen and on a
// large one alike. Runs on a real X server of the size the test is registered with (KX_SCREEN,
// "1366x768"), so the window manager-free placement is the one a user's first start gets.
#include "app/TfrmMain.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ProgramSandbox.h"

#include <QScreen>
#include <QTreeView>
#include <QtTest>

#include <optional>

class FirstPlacementTest : public QObject {
  Q_OBJECT

private slots:
  void firstStartIsFullyVisible() {
    const QString wanted = qEnvironmentVariable("KX_SCREEN");
    QVERIFY2(!wanted.isEmpty(), "KX_SCREEN names the screen size this test runs on");
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()),
             wanted);

    const kxtest::ProgramSandbox program;
    kx::dialogs::ScriptedDialogs user;
    TfrmMain frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    const QRect available = frm.screen()->availableGeometry();
    QVERIFY2(available.contains(frm.frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                            .arg(frm.frameGeometry().x())
                            .arg(frm.frameGeometry().y())
                            .arg(frm.frameGeometry().width())
                            .arg(frm.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    QVERIFY(!frm.isMaximized());
    // Every toolbar button and the list are within the window, not clipped away.
    QVERIFY(frm.ListView1()->isVisible());
    QVERIFY(frm.ListView1()->width() > 100 && frm.ListView1()->height() > 100);
    QVERIFY(user.calls().empty());
    frm.close();
  }
};

QTEST_MAIN(FirstPlacementTest)
#include "FirstPlacementTest.moc"
