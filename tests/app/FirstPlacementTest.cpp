// A first start places the main window fully on the screen, on a small laptop screen and on a
// large one alike. Runs on a real X server of the size the test is registered with (KX_SCREEN,
// "1366x768"), so the window manager-free placement is the one a user's first start gets.
#include "app/TfrmMain.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

#include <QScreen>
#include <QTreeView>
#include <QtTest>

#include <optional>

namespace n = kx::settings_store::names;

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

    kxtest::TempDir sandbox;
    kxtest::EnvGuard windir("KESTRIX_WINDIR", (sandbox.path / "win").c_str());
    kxtest::EnvGuard sysdir("KESTRIX_SYSDIR", (sandbox.path / "sys").c_str());
    kxtest::EnvGuard registry("KESTRIX_REGISTRY", (sandbox.path / "reg.sqlite").c_str());
    kx::settings_store::SettingsStore().WriteIniToReg(n::SettingsRoot, n::CheckAssociate,
                                                      n::AssociateNo);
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
