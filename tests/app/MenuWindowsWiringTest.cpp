// The main window's "Version", "Help > About", "Help > Kestrix help" and self-extractor menu
// items: each shows its window modally, filled, or opens the help page built beside the program.
#include "app/TfrmMain.h"
#include "dialogs/AccessibleNames.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Press.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::ScriptedDialogs;

class MenuWindowsWiringTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  void versionAndAboutShowTheirWindows() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    int lines = 0;
    QStringList unnamed{"not shown"};
    user.answerModal("TVerOfZipUnzipDll", [&](QDialog& w) {
      lines = w.findChild<QListWidget*>("lboVerMessages")->count();
      QCOMPARE(w.parent(), &frm);
    });
    user.answerModal("TAboutBox", [&](QDialog& w) {
      unnamed = kxtest::unnamedControls(w);
      QCOMPARE(w.parent(), &frm);
    });
    kxtest::choose(frm.findChild<QAction*>("mnuDllVer"));
    kxtest::choose(frm.findChild<QAction*>("smAbout"));
    QVERIFY(user.allAnswered());
    QCOMPARE(lines, 15);
    QCOMPARE(unnamed, QStringList());
  }

  // A command that shows a modal window starts only after the press that asked for it has
  // returned, so whoever pressed (a screen reader over the accessibility bus) is not held up
  // until the window closes; the same inside the settings window for its font chooser.
  void aPressReturnsBeforeTheModalWindowOfItsCommand() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    bool fontsPressReturned = false;
    user.answerModal("TfrmSettings", [&](QDialog& w) {
      w.findChild<QPushButton*>("btnFonts")->click();
      fontsPressReturned = user.calls(ScriptedDialogs::Kind::Font).empty();
      kxtest::runQueuedCommands();
    });
    user.answerFont(std::nullopt);
    frm.findChild<QAction*>("mnuSettings1")->trigger();
    QVERIFY(user.calls().empty());
    kxtest::runQueuedCommands();
    QVERIFY(user.allAnswered());
    QVERIFY(fontsPressReturned);
  }

  // "Settings" shows the settings window over the main window; a font chosen there and
  // applied is the main list's font at once.
  void settingsItemShowsTheSettings() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    const QFont chosen("Liberation Serif", 15);
    QObject* owner = nullptr;
    user.answerModal("TfrmSettings", [&](QDialog& w) {
      owner = w.parent();
      kxtest::press(w.findChild<QPushButton*>("btnFonts"));
      kxtest::press(w.findChild<QPushButton*>("btnOKMisc"));
    });
    user.answerFont(chosen);
    kxtest::choose(frm.findChild<QAction*>("mnuSettings1"));
    QVERIFY(user.allAnswered());
    QCOMPARE(owner, &frm);
    QCOMPARE(frm.ListView1()->font(), chosen);
    QCOMPARE(frm.ReadIniFromReg("SOFTWARE\\Qel\\Kestrix v2.0", "MainListFontSize"), QString("15"));
  }

  // The Actions menu's "-" item clicks the hidden SFX button, which shows the builder without
  // an owner, its browse buttons on the main window's shared dialogs.
  void sfxItemShowsTheBuilder() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    QObject* owner = &frm;
    user.answerModal("TMakeSfx", [&](QDialog& w) {
      owner = w.parent();
      kxtest::press(w.findChild<QPushButton*>("btnOpen"));
    });
    user.answerOpen(std::nullopt);
    kxtest::choose(frm.findChild<QAction*>("mnuSubSFX"));
    QVERIFY(user.allAnswered());
    QCOMPARE(owner, nullptr);
    QCOMPARE(frm.OpenDialog1().filter, QString("Zip file(*.zip)|*.zip"));
  }

  // The page lies beside the program; on a desktop without an application for web pages the
  // user is told so.
  void helpOpensThePageBesideTheProgram() {
    kxtest::TempDir desktop;
    kxtest::EnvGuard config("XDG_CONFIG_HOME", (desktop / "config").c_str());
    kxtest::EnvGuard configDirs("XDG_CONFIG_DIRS", (desktop / "none").c_str());
    kxtest::EnvGuard data("XDG_DATA_HOME", (desktop / "data").c_str());
    std::filesystem::create_directories(desktop / "system");
    std::filesystem::create_directory_symlink("/usr/share/mime", desktop / "system/mime");
    kxtest::EnvGuard dataDirs("XDG_DATA_DIRS", (desktop / "system").c_str());
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    user.answer("This file extension(.htm or .html) is not associated with any application! "
                "Fail to open file.",
                kx::dialogs::Answer::Ok);
    kxtest::choose(frm.findChild<QAction*>("smHelpFile"));
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 1);
  }
};

QTEST_MAIN(MenuWindowsWiringTest)
#include "MenuWindowsWiringTest.moc"
