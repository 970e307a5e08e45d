// The listing in the program's real main window: one archive on the command line opens the main
// window with that archive listed, other parameter lists are files for a new archive (here the
// user cancels naming it) and list nothing; resizing the window
// re-lays the list's columns. The registry and folders live in a temporary folder.

#include "app/Program.h"
#include "app/TfrmMain.h"
#include "browser/ArchiveListing.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"

#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <optional>

using kx::dialogs::ScriptedDialogs;

class CommandLineTest : public QObject {
  Q_OBJECT

  QTemporaryDir sandbox_;
  QString fixtures_;
  // The program's folders and registry for the whole run, put back when the test ends.
  std::optional<kxtest::EnvGuard> windir_, sysdir_, registry_;

private slots:
  void initTestCase() {
    QVERIFY(sandbox_.isValid());
    windir_.emplace("KESTRIX_WINDIR", (sandbox_.path() + "/win").toUtf8().constData());
    sysdir_.emplace("KESTRIX_SYSDIR", (sandbox_.path() + "/sys").toUtf8().constData());
    registry_.emplace("KESTRIX_REGISTRY",
                      (sandbox_.path() + "/registry.sqlite").toUtf8().constData());
    // The first start's association question is not what these tests are about.
    kx::settings_store::SettingsStore().WriteIniToReg(kx::settings_store::names::SettingsRoot,
                                                      kx::settings_store::names::CheckAssociate,
                                                      kx::settings_store::names::AssociateNo);
    fixtures_ = qEnvironmentVariable("KESTRIX_SOURCE_DIR", QStringLiteral(KX_SOURCE_DIR)) +
                "/tests/browser/fixtures/";
    // The same archive under names whose extension differs in letter case.
    for (const char* name : {"UPPER.ZIP", "mixed.Zip", "lower.zip", "other.zip.txt"})
      QVERIFY(QFile::copy(fixtures_ + "listing.zip", sandbox_.path() + "/" + name));
  }

  void oneArchiveParameterListsIt_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<int>("rows"); // -1: nothing opened
    const QString dir = sandbox_.path() + "/";
    QTest::newRow("capital extension") << QStringList{dir + "UPPER.ZIP"} << 6;
    QTest::newRow("mixed case") << QStringList{dir + "mixed.Zip"} << 6;
    QTest::newRow("lower case") << QStringList{dir + "lower.zip"} << 6;
    QTest::newRow("not a .zip name") << QStringList{dir + "other.zip.txt"} << -1;
    QTest::newRow("two archives") << QStringList{dir + "lower.zip", dir + "UPPER.ZIP"} << -1;
  }
  void oneArchiveParameterListsIt() {
    QFETCH(QStringList, parameters);
    QFETCH(int, rows);
    ScriptedDialogs user;
    if (rows < 0)
      user.answerOpen(std::nullopt); // New's name for the archive of these files
    kx::app::Program program(parameters);
    QVERIFY(program.Start());
    TfrmMain& main = program.frmMain();
    QVERIFY(main.isVisible());
    if (rows < 0) {
      QCOMPARE(main.shadow().edtFileToUnzip, QString());
      QCOMPARE(main.listing().model().rowCount(), 0);
    } else {
      QCOMPARE(main.shadow().edtFileToUnzip, parameters.front());
      QCOMPARE(main.StatusPanelText(0), parameters.front());
      QCOMPARE(main.StatusPanelText(1), QStringLiteral("Files = %1").arg(rows));
      QCOMPARE(main.ListView1()->model()->rowCount(), rows);
      QCOMPARE(main.ListView1()->model()->index(1, 0).data().toString(),
               QStringLiteral("readme.TXT"));
      QVERIFY(main.Gauge1()->isHidden());
    }
    QVERIFY(user.allAnswered());
    QCOMPARE(user.calls().size(), std::size_t(rows < 0 ? 1 : 0));
  }

  // The window's first placing keeps the built-in widths; a real change of its size re-lays the
  // columns: with automatic sizing off, 100 pixels each, then the stored widths.
  void resizingTheWindowReLaysTheColumns() {
    ScriptedDialogs user;
    kx::app::Program program({});
    QVERIFY(program.Start());
    TfrmMain& main = program.frmMain();
    QHeaderView* header = main.ListView1()->header();
    const QList<int> builtIn{180, 140, 60, 48, 70, 300};
    for (int c = 0; c < builtIn.size(); ++c)
      QCOMPARE(header->sectionSize(c), builtIn[c]);
    main.WriteIniToReg(QStringLiteral("SOFTWARE\\Qel\\Kestrix v2.0"), QStringLiteral("WidthName"),
                       QStringLiteral("150"));
    main.resize(main.width() + 40, main.height());
    const QList<int> reLaid{150, 100, 100, 100, 100, 100};
    for (int c = 0; c < reLaid.size(); ++c)
      QCOMPARE(header->sectionSize(c), reLaid[c]);
    QCOMPARE(user.calls().size(), std::size_t(0));
  }
};

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
