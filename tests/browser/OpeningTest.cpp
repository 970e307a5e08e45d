// Opening, closing and the recent archives in the real main window on the offscreen platform:
// the archives are real, listed by the real engine, and the recent list lives in a registry in a
// temporary file. The browse window's choice is the user's answer, given by the test.

#include "app/Program.h"
#include "app/TfrmMain.h"
#include "browser/ArchiveListing.h"
#include "browser/ArchiveOpening.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/registry/Registry.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/Press.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
namespace names = kx::settings_store::names;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

class OpeningTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> sandbox_;
  std::optional<kxtest::EnvGuard> home_;
  std::unique_ptr<kx::app::Program> program_;
  std::optional<QString> browsed_; // what the user picks in the browse window

  TfrmMain& frm() { return program_->frmMain(); }
  kx::settings_store::SettingsStore store() {
    return kx::settings_store::SettingsStore(
        kx::registry::Registry(sandbox_->root() / "registry.sqlite"));
  }
  QString archive(const std::string& name, const std::string& entry = "e.txt") {
    const fs::path dir = sandbox_->root() / "src";
    kxtest::writeFile(dir / entry, "x");
    const fs::path zip = sandbox_->root() / name;
    if (!fs::exists(zip))
      kxtest::sh("cd " + kxtest::quote(dir.string()) + " && zip -q " + kxtest::quote(zip.string()) +
                 " " + kxtest::quote(entry));
    return QString::fromStdString(zip.string());
  }
  void start() {
    program_ = std::make_unique<kx::app::Program>(QStringList());
    frm().opening().setBrowse([this] { return browsed_; });
  }
  void openByBrowsing(const QString& path) {
    browsed_ = path;
    kxtest::press(frm().findChild<QToolButton*>("btnPopupOpen"));
  }
  QStringList recentMenu() {
    QStringList out;
    for (const QAction* a : frm().OpenedFilesPopup()->actions())
      out << a->data().toString();
    return out;
  }
  QStringList recentValues() {
    QStringList out;
    for (int n = 0; n < 4; ++n)
      out << QString::fromStdString(
          store().ReadIniFromReg(names::HistoryUnzipFiles, std::to_string(n)));
    return out;
  }

private slots:
  void init() {
    sandbox_.emplace();
    home_.emplace("HOME", sandbox_->root().c_str());
    browsed_.reset();
  }
  void cleanup() {
    program_.reset();
    home_.reset();
    sandbox_.reset();
  }

  void theRecentListKeepsThreeOldestFirst() {
    ScriptedDialogs user;
    start();
    const QString a = archive("a.zip"), b = archive("b.zip"), c = archive("c&c.zip"),
                  d = archive("d.zip", "f.txt");
    for (const QString& path : {a, b, c})
      openByBrowsing(path);
    QCOMPARE(recentMenu(), QStringList({a, b, c}));
    QCOMPARE(frm().OpenedFilesPopup()->actions()[2]->text(), QString(c).replace("&", "&&"));
    // A fourth drops the oldest; "0" to "2" are written in the new order.
    openByBrowsing(d);
    QCOMPARE(recentMenu(), QStringList({b, c, d}));
    QCOMPARE(recentValues(), QStringList({b, c, d, ""}));
    QCOMPARE(frm().shadow().edtFileToUnzip, d);
    QCOMPARE(frm().StatusPanelText(0), d);
    QCOMPARE(frm().listing().model().rowCount(), 1);
    QCOMPARE(frm().listing().model().row(0).name, QString("f.txt"));
    QVERIFY(frm().ListView1()->hasFocus() || !frm().isActiveWindow());

    // Choosing a listed one again, by browsing or from the menu, moves nothing.
    openByBrowsing(b);
    kxtest::choose(frm().OpenedFilesPopup()->actions()[1]); // c&c.zip
    QCOMPARE(frm().shadow().edtFileToUnzip, c);
    QCOMPARE(frm().listing().model().row(0).name, QString("e.txt"));
    QCOMPARE(recentMenu(), QStringList({b, c, d}));
    QCOMPARE(recentValues(), QStringList({b, c, d, ""}));
    QVERIFY(user.calls().empty());

    // The next start reads the list back.
    program_.reset();
    start();
    QCOMPARE(recentMenu(), QStringList({b, c, d}));
  }

  void missingFilesAreReportedAndChangeNothing() {
    ScriptedDialogs user;
    store().WriteIniToReg(names::HistoryUnzipFiles, "1", archive("kept.zip").toStdString());
    store().WriteIniToReg(names::HistoryUnzipFiles, "2", (sandbox_->root() / "gone.zip").string());
    start();
    const QString kept = archive("kept.zip");
    QCOMPARE(recentMenu(),
             QStringList({kept, QString::fromStdString((sandbox_->root() / "gone.zip").string())}));
    openByBrowsing(kept);
    QCOMPARE(frm().shadow().edtFileToUnzip, kept);

    user.answer("File does not exist.", Answer::Ok);
    openByBrowsing(QString::fromStdString((sandbox_->root() / "nothing.zip").string()));
    user.answer("File does not exist.", Answer::Ok);
    kxtest::choose(frm().OpenedFilesPopup()->actions()[1]);
    QCOMPARE(user.beeps(), 2);
    QVERIFY(user.allAnswered());
    QCOMPARE(frm().shadow().edtFileToUnzip, kept);
    QCOMPARE(frm().listing().model().rowCount(), 1);
    QCOMPARE(recentMenu().size(), 2); // the gone entry stays

    // An entry that names nothing.
    user.answer("Error found, empty string", Answer::Ok);
    frm().opening().OpenRecentArchive(nullptr);
    QVERIFY(user.allAnswered());

    // The browse window closed without choosing: nothing at all.
    user.clearCalls();
    browsed_.reset();
    kxtest::choose(frm().findChild<QAction*>("mnuSubOpen1"));
    QVERIFY(user.calls().empty());
    QCOMPARE(frm().shadow().edtFileToUnzip, kept);
  }

  void theOpenButtonBrowsesInTheAddFilesWindow() {
    ScriptedDialogs user;
    program_ = std::make_unique<kx::app::Program>(QStringList());
    const QString a = archive("a.zip");
    // The user types the archive on the browser's "Unzip" page and confirms.
    user.answerModal("TfrmAddFiles", [&](QDialog& window) {
      QCOMPARE(window.windowTitle(), QString("Unzip"));
      window.findChild<QLineEdit*>("edPath")->setText(a);
      kxtest::press(window.findChild<QPushButton*>("btnUnzipThis"));
    });
    kxtest::press(frm().findChild<QToolButton*>("btnPopupOpen"));
    QVERIFY(user.allAnswered());
    QCOMPARE(frm().shadow().edtFileToUnzip, a);
    QCOMPARE(frm().listing().model().rowCount(), 1);
    QCOMPARE(recentMenu(), QStringList({a}));

    // Closed without confirming: nothing changes.
    user.answerModal("TfrmAddFiles");
    kxtest::choose(frm().findChild<QAction*>("mnuSubOpen1"));
    QVERIFY(user.allAnswered());
    QCOMPARE(frm().shadow().edtFileToUnzip, a);
    QCOMPARE(recentMenu(), QStringList({a}));
  }

  void closeEmptiesTheWindowAndTheFileMenuFollows() {
    ScriptedDialogs user;
    start();
    QMenu* file = frm().findChild<QMenu*>("mnuFile1");
    QAction* closeItem = frm().findChild<QAction*>("mnuSubClose1");
    auto fileMenuOpens = [&] { QMetaObject::invokeMethod(file, "aboutToShow"); };

    fileMenuOpens();
    QVERIFY(!closeItem->isEnabled());
    kxtest::press(frm().findChild<QToolButton*>("btnClose"));
    QCOMPARE(user.beeps(), 1);
    QCOMPARE(user.calls().size(), std::size_t(1)); // a beep only

    const QString a = archive("a.zip");
    openByBrowsing(a);
    fileMenuOpens();
    QVERIFY(closeItem->isEnabled());
    // A temporary folder made for the previous archive goes when another is closed.
    const QString temp = frm().MakeTemporaryFolder();
    QVERIFY(!temp.isEmpty());
    frm().shadow().edShadow = temp;
    frm().shadow().tempFolderMade = true;
    const QString unzipTo = frm().shadow().edtUnzipToDir;

    kxtest::choose(closeItem);
    QCOMPARE(frm().listing().model().rowCount(), 0);
    QCOMPARE(frm().shadow().edtFileToUnzip, QString());
    QCOMPARE(frm().StatusPanelText(0), QString());
    QCOMPARE(frm().StatusPanelText(1), QString());
    QVERIFY(!fs::exists(temp.toStdString()));
    QCOMPARE(frm().shadow().edtUnzipToDir, unzipTo);
    QCOMPARE(recentMenu(), QStringList({a}));
    fileMenuOpens();
    QVERIFY(!closeItem->isEnabled());
    QCOMPARE(user.beeps(), 1);

    // Opening another archive removes the entries opened from the one before, and the flag.
    const QString temp2 = frm().MakeTemporaryFolder();
    frm().shadow().edShadow = temp2;
    frm().shadow().tempFolderMade = true;
    openByBrowsing(a);
    QVERIFY(!fs::exists(temp2.toStdString()));
    QVERIFY(!frm().shadow().tempFolderMade);

    // The list's pop-up item closes it too (its enabled state follows the pop-up's own rules).
    frm().mnuCloseAchiveClick();
    QCOMPARE(frm().shadow().edtFileToUnzip, QString());

    // The two exit commands close the main window.
    frm().show();
    kxtest::choose(frm().findChild<QAction*>("mnuSubExit"));
    QVERIFY(!frm().isVisible());
    frm().show();
    kxtest::press(frm().findChild<QToolButton*>("btnExit"));
    QVERIFY(!frm().isVisible());
  }
};

QTEST_MAIN(OpeningTest)
#include "OpeningTest.moc"
