// The self-extractor builder: the command line for the default options and for every option,
// paths with blanks in their short form, the checks of "Create" in their order with their
// messages and repairs, the builder's size check and its start in the program folder (a
// stand-in makesfx.exe of the builder's size records its arguments and working folder), and
// the window's own controls: folder variables, Reset, the source rule, browse buttons, names.
#include "dialogs/AccessibleNames.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "sfx/SfxCommand.h"
#include "sfx/SfxCreate.h"
#include "sfx/TAboutSFX.h"
#include "sfx/TMakeSfx.h"
#include "support/Files.h"
#include "support/Press.h"
#include "support/TempDir.h"
#include "ui_TMakeSfx.h"

#include <QLabel>
#include <QtTest>

#include <filesystem>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using kx::sfx::SfxFields;
namespace msg = kx::sfx::msg;
namespace fs = std::filesystem;

namespace {

// Turns a filesystem path into a QString through its native string.
QString Q(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// The intro option that every command line carries, with its leading blank.
const QString kIntro = QStringLiteral(
    " /intro=\"This program will extract all the files. Press Next button to continue.\"");

// A program folder whose makesfx.exe has `size` bytes: a script that writes its arguments, one
// a line, and its working folder into args.txt beside itself.
void putBuilder(const kxtest::TempDir& program, qint64 size) {
  // The script ends in an open shell comment, so the '#' padding that resize adds to reach the
  // exact byte size is never run.
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                       "pwd >> \"$(dirname \"$0\")/args.txt\"\nexit 0\n#";
  script.resize(size_t(size), '#');
  kxtest::writeFile(program / "makesfx.exe", script);
  // Gives the owner execute permission, so the window can start the script.
  fs::permissions(program / "makesfx.exe", fs::perms::owner_all);
}

// A short-path function that returns each path unchanged, so command lines show the fields
// verbatim.
QString identity(const QString& path) {
  return path;
}

} // namespace

class SfxTest : public QObject {
  Q_OBJECT

  void failOnSurprises(ScriptedDialogs& user) {
    // A dialog call the script did not expect fails the running test with its line.
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  // Options come in a fixed order: zip, sfx, title, intro, exec, defaultpath, autoextract,
  // openexplorerwindow, shortcut, delete, icon, overwrite. The run file and shortcut target are
  // prefixed with "$targetdir$\", and the shortcut becomes "$desktop$\<name>.lnk|<target>".
  void commandLines() {
    struct Case {
      const char* name;
      std::function<void(SfxFields&)> set;
      QString expected;
    };
    const QString zipSfx = " /zip=\"/d/a.zip\" /sfx=\"/d/a.exe\"";
    const Case cases[] = {
        {"defaults", [](SfxFields&) {}, zipSfx + kIntro + " /defaultpath=\"$temp$\" /overwrite"},
        {"every option",
         [](SfxFields& f) {
           f.edTitle = "My setup";
           f.edRunFile = "bin\\setup.exe";
           f.edExtractTo = "$startmenu$\\Tools";
           f.chkDirectlyExtract = true;
           f.chkOpenExplorer = true;
           f.edShortcutDirectTo = "bin\\tool.exe";
           f.edShortcutName = "Tool";
           f.chkDelete = true;
           f.edUseMyIcon = "/d/i.ico";
         },
         zipSfx + " /title=\"My setup\"" + kIntro +
             " /exec=\"$targetdir$\\bin\\setup.exe\" /defaultpath=\"$startmenu$\\Tools\""
             " /autoextract /openexplorerwindow"
             " /shortcut=\"$desktop$\\Tool.lnk|$targetdir$\\bin\\tool.exe\" /delete"
             " /icon=\"/d/i.ico\" /overwrite"},
        {"empty extraction folder, no overwrite",
         [](SfxFields& f) {
           // An empty extraction folder drops /defaultpath, and unchecking overwrite drops
           // /overwrite.
           f.edExtractTo = "";
           f.chkOverwrite = false;
         },
         zipSfx + kIntro + " /defaultpath=\"$temp$\""},
        {"delete without a file to run", [](SfxFields& f) { f.chkDelete = true; },
         zipSfx + kIntro + " /defaultpath=\"$temp$\" /overwrite"},
    };
    // Each case starts with only the source and target set, then applies its own edits.
    for (const Case& c : cases) {
      SfxFields f;
      f.edSourced = "/d/a.zip";
      f.edTarget = "/d/a.exe";
      c.set(f);
      QCOMPARE(kx::sfx::sfxParameters(f, identity), c.expected);
    }
  }

  // Paths with a blank go in a short form naming the same file; the output, which does not
  // exist yet, keeps its name in a shortened folder.
  void blanksGoInShortForm() {
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "my files/a b.zip", "PK");
    kxtest::writeFile(dir / "my files/i.ico", "ico");
    SfxFields f;
    f.edSourced = Q(dir / "my files/a b.zip");
    f.edTarget = Q(dir / "my files/out.exe");
    f.edUseMyIcon = Q(dir / "my files/i.ico");
    // Each path containing a blank is replaced by a short form without blanks.
    const QString p = kx::sfx::sfxParameters(f, kx::sfx::fileSystemShortPath);
    const QRegularExpression option(" /(zip|sfx|icon)=\"([^\"]*)\"");
    QStringList seen;
    for (const auto& m : option.globalMatch(p)) {
      const QString path = m.captured(2);
      QVERIFY2(!path.contains(' '), qPrintable(path));
      seen << m.captured(1);
      // The zip and the icon must name the original files. The output does not exist yet, so it is
      // compared by its folder, and its name must stay out.exe.
      const fs::path meant = m.captured(1) == "zip"    ? dir / "my files/a b.zip"
                             : m.captured(1) == "icon" ? dir / "my files/i.ico"
                                                       : dir / "my files";
      const fs::path given = m.captured(1) == "sfx" ? fs::path(path.toStdString()).parent_path()
                                                    : fs::path(path.toStdString());
      QVERIFY(fs::equivalent(given, meant));
      if (m.captured(1) == "sfx")
        QVERIFY(path.endsWith("/out.exe"));
    }
    // All three options appear, in this order.
    QCOMPARE(seen, QStringList({"zip", "sfx", "icon"}));
  }

  // Each case passes the checks before its own and fails that one: its message, no start.
  void checksInOrder() {
    struct Case {
      const char* name;
      std::function<void(Ui::TMakeSfx&, const kxtest::TempDir&)> fill;
      QString message;
      kx::dialogs::MsgKind kind = kx::dialogs::MsgKind::Information;
    };
    using UI = Ui::TMakeSfx;
    using Dir = kxtest::TempDir;
    // The source's ".ZIP" in upper case passes the zip check. The target lambda adds an output
    // inside the existing "out" folder.
    const auto source = [](UI& u, const Dir& d) { u.edSourced->setText(Q(d / "src.ZIP")); };
    const auto target = [source](UI& u, const Dir& d) {
      source(u, d);
      u.edTarget->setText(Q(d / "out/a.exe"));
    };
    const Case cases[] = {
        {"no source", [](UI&, const Dir&) {}, msg::kSourceMissing},
        {"missing source", [](UI& u, const Dir& d) { u.edSourced->setText(Q(d / "none.zip")); },
         msg::kSourceMissing},
        {"not a zip", [](UI& u, const Dir& d) { u.edSourced->setText(Q(d / "src.zip.txt")); },
         msg::kSourceNotZip},
        {"no target",
         [source](UI& u, const Dir& d) {
           source(u, d);
           // Setting the source fills the target by the source rule, so the target is cleared
           // afterwards to reach the empty-target check.
           u.edTarget->clear();
         },
         msg::kTargetEmpty},
        {"target without folder",
         [source](UI& u, const Dir& d) {
           source(u, d);
           u.edTarget->setText("a.txt");
         },
         msg::kTargetNoPath},
        {".bat to run",
         [target](UI& u, const Dir& d) {
           target(u, d);
           // ".BAT" in upper case is refused like ".bat".
           u.edRunFile->setText("install.BAT");
         },
         msg::kRunBat},
        {"missing icon",
         [target](UI& u, const Dir& d) {
           target(u, d);
           // ".cmd" passes the run-file check, so this case reaches the icon check.
           u.edRunFile->setText("install.cmd");
           u.edUseMyIcon->setText(Q(d / "none.ico"));
         },
         msg::kIconMissing},
        {"icon not .ico",
         [target](UI& u, const Dir& d) {
           target(u, d);
           u.edUseMyIcon->setText(Q(d / "src.zip.txt"));
         },
         msg::kIconNotIco},
        {"link without name",
         [target](UI& u, const Dir& d) {
           target(u, d);
           // "i.ICO" exists with an upper-case extension and passes, so this case reaches the
           // shortcut checks.
           u.edUseMyIcon->setText(Q(d / "i.ICO"));
           u.edShortcutDirectTo->setText("a.exe");
         },
         msg::kShortcutNameEmpty},
        {"name without link",
         [target](UI& u, const Dir& d) {
           target(u, d);
           u.edShortcutName->setText("A");
         },
         msg::kLinkToEmpty},
        {"direct extraction without folder",
         [target](UI& u, const Dir& d) {
           target(u, d);
           u.chkDirectlyExtract->setChecked(true);
           u.edExtractTo->clear();
         },
         msg::kNoExtractPath},
        {"no builder", target, msg::kNoBuilder},
    };
    // Fresh folders for each case; the "out" folder already exists, so the target folder question
    // never comes up.
    for (const Case& c : cases) {
      kxtest::TempDir dir;
      kxtest::TempDir program;
      kxtest::writeFile(dir / "src.ZIP", "PK");
      kxtest::writeFile(dir / "src.zip.txt", "PK");
      kxtest::writeFile(dir / "i.ICO", "ico");
      fs::create_directory(dir / "out");
      kx::dialogs::FileDialog open, save;
      // The program folder, with its trailing slash, is where the window looks for makesfx.exe.
      // Here it is empty, so the last case ends at kNoBuilder.
      TMakeSfx w(open, save, Q(program.path) + "/");
      c.fill(w.ui(), dir);
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(c.message, Answer::Ok);
      kxtest::press(w.ui().btnCreate);
      QVERIFY2(user.allAnswered(), c.name);
      QCOMPARE(user.calls(ScriptedDialogs::Kind::Message).size(), size_t(1));
      // Exactly one message is shown. Every check failure beeps once, but the missing builder does
      // not beep.
      QCOMPARE(user.beeps(), c.message == msg::kNoBuilder ? 0 : 1);
    }
  }

  // A target that is not ".exe" gets ".exe" after its name; a missing folder is made on Yes
  // and ends the operation on No.
  void targetRepairsAndItsFolder() {
    kxtest::TempDir dir, program;
    kxtest::writeFile(dir / "a.zip", "PK");
    kx::dialogs::FileDialog open, save;
    TMakeSfx w(open, save, Q(program.path) + "/");
    w.ui().edSourced->setText(Q(dir / "a.zip"));
    // Setting source a.zip gives target a.exe in the same folder.
    QCOMPARE(w.ui().edTarget->text(), Q(dir / "a.exe")); // the source rule
    w.ui().edTarget->setText(Q(dir / "new/deeper/setup.txt"));
    {
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(msg::kCreatePath, Answer::No);
      kxtest::press(w.ui().btnCreate);
      QVERIFY(user.allAnswered());
      QCOMPARE(user.beeps(), 1);
      QVERIFY(!fs::exists(dir / "new"));
      // ".exe" is appended even when the answer is No, and neither folder level is made.
      QCOMPARE(w.ui().edTarget->text(), Q(dir / "new/deeper/setup.txt.exe"));
    }
    {
      ScriptedDialogs user;
      failOnSurprises(user);
      // Yes makes both folder levels; the build then goes on and stops at the missing builder.
      user.answer(msg::kCreatePath, Answer::Yes).answer(msg::kNoBuilder, Answer::Ok);
      kxtest::press(w.ui().btnCreate);
      QVERIFY(user.allAnswered());
      QVERIFY(fs::is_directory(dir / "new/deeper"));
      QCOMPARE(w.ui().edTarget->text(), Q(dir / "new/deeper/setup.txt.exe"));
    }
    {
      // A regular file stands where a folder is needed, so making "file/sub" fails.
      kxtest::writeFile(dir / "file", "x"); // a folder that cannot be made
      w.ui().edTarget->setText(Q(dir / "file/sub/a.exe"));
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(msg::kCreatePath, Answer::Yes).answer(msg::kCreatePathFailed, Answer::Ok);
      kxtest::press(w.ui().btnCreate);
      QVERIFY(user.allAnswered());
      // The second message, the failure, is shown as an error.
      QCOMPARE(user.calls(ScriptedDialogs::Kind::Message)[1].msgKind, kx::dialogs::MsgKind::Error);
    }
  }

  void builderSizeAndStart() {
    struct Case {
      qint64 size;
      bool started;
    };
    // Only a builder of exactly 30208 bytes is started. One byte less or one more gives
    // kBadBuilder with a beep.
    for (const Case c : {Case{30207, false}, Case{30209, false}, Case{30208, true}}) {
      kxtest::TempDir dir, program;
      kxtest::writeFile(dir / "a.zip", "PK");
      putBuilder(program, c.size);
      kx::dialogs::FileDialog open, save;
      TMakeSfx w(open, save, Q(program.path) + "/");
      w.ui().edSourced->setText(Q(dir / "a.zip"));
      // The field holds two leading backslashes and keeps one. The shortcut argument is
      // "$targetdir$\" followed by the shortened field, which puts two backslashes there.
      w.ui().edShortcutDirectTo->setText("\\\\bin\\a.exe");
      w.ui().edShortcutName->setText("A");
      ScriptedDialogs user;
      failOnSurprises(user);
      if (!c.started)
        user.answer(msg::kBadBuilder, Answer::Ok);
      w.show();
      kxtest::press(w.ui().btnCreate);
      QVERIFY(user.allAnswered());
      QCOMPARE(w.ui().edShortcutDirectTo->text(), QString("\\bin\\a.exe")); // one "\" dropped
      if (!c.started) {
        QCOMPARE(user.beeps(), 1);
        QCOMPARE(user.calls()[1].msgKind, kx::dialogs::MsgKind::Error);
        // Gives a builder that started by mistake time to write args.txt before its absence is
        // checked.
        QTest::qWait(50);
        QVERIFY(!fs::exists(program / "args.txt"));
        continue;
      }
      QVERIFY(user.calls().empty());
      QVERIFY(w.isVisible()); // the window stays for further builds
      // Polls until the script has written everything: the output ends in a newline and holds the
      // program folder as printed by pwd, which shows the builder ran in that folder.
      QTRY_VERIFY(kxtest::readFile(program / "args.txt").find('\n') != std::string::npos &&
                  kxtest::readFile(program / "args.txt").back() == '\n' &&
                  kxtest::readFile(program / "args.txt").find(program.path.string() + "\n") !=
                      std::string::npos);
      // One argument per line, quotes gone as the shell passes them; the last line is the working
      // folder.
      const QStringList args = QString::fromStdString(kxtest::readFile(program / "args.txt"))
                                   .split('\n', Qt::SkipEmptyParts);
      QCOMPARE(args, QStringList({"/zip=" + Q(dir / "a.zip"), "/sfx=" + Q(dir / "a.exe"),
                                  "/intro=This program will extract all the files. Press Next "
                                  "button to continue.",
                                  "/defaultpath=$temp$",
                                  "/shortcut=$desktop$\\A.lnk|$targetdir$\\\\bin\\a.exe",
                                  "/overwrite", Q(program.path)}));
    }
  }

  void folderVariablesAndReset() {
    kx::dialogs::FileDialog open, save;
    TMakeSfx w(open, save, "/nowhere/");
    auto& u = w.ui();
    const QStringList names = {"desktop",      "program files", "Windows temp", "Windows",
                               "system",       "current",       "target",       "IE favorites",
                               "quick launch", "startup",       "start menu"};
    const auto items = [&u] {
      QStringList l;
      for (int i = 0; i < u.cbVarFolder->count(); ++i)
        l << u.cbVarFolder->itemText(i);
      return l;
    };
    QCOMPARE(items(), names);
    // Index 2, "Windows temp", is chosen and gives "$temp$".
    QCOMPARE(u.cbVarFolder->currentIndex(), 2);
    QCOMPARE(u.edExtractTo->text(), QString("$temp$"));
    // Overwrite is on but hidden; delete is hidden and disabled.
    QVERIFY(u.chkOverwrite->isChecked() && u.chkOverwrite->isHidden());
    QVERIFY(u.chkDelete->isHidden() && !u.chkDelete->isEnabled());

    u.edExtractTo->setText("somewhere else");
    u.cbVarFolder->setCurrentIndex(10);
    // Emitted by hand because setCurrentIndex does not emit activated; index 10, "start menu",
    // puts "$startmenu$" in the field.
    emit u.cbVarFolder->activated(10);
    QCOMPARE(u.edExtractTo->text(), QString("$startmenu$"));

    u.edTitle->setText("t");
    u.edRunFile->setText("r");
    u.edShortcutName->setText("n");
    u.chkDirectlyExtract->setChecked(true);
    u.chkOpenExplorer->setChecked(true);
    // Reset restores the list, index 2 and "$temp$", empties every text field and unchecks both
    // boxes.
    kxtest::press(u.btnReset);
    QCOMPARE(items(), names);
    QCOMPARE(u.cbVarFolder->currentIndex(), 2);
    QCOMPARE(u.edExtractTo->text(), QString("$temp$"));
    for (QLineEdit* e : {u.edSourced, u.edTarget, u.edTitle, u.edRunFile, u.edUseMyIcon,
                         u.edShortcutDirectTo, u.edShortcutName})
      QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(!u.chkDirectlyExtract->isChecked() && !u.chkOpenExplorer->isChecked());
  }

  void browseButtonsUseTheSharedDialogs() {
    kx::dialogs::FileDialog open, save;
    TMakeSfx w(open, save, "/nowhere/");
    ScriptedDialogs user;
    failOnSurprises(user);
    // Answers are used in order across the two shared dialogs: open for the source, save for the
    // target, open for the icon, then an open that is cancelled.
    user.answerOpen(QStringList{"/d/s.zip"}).answerSave(QString("/d/o.exe"));
    user.answerOpen(QStringList{"/d/i.ico"}).answerOpen(std::nullopt);
    kxtest::press(w.ui().btnOpen);
    QCOMPARE(w.ui().edSourced->text(), QString("/d/s.zip"));
    kxtest::press(w.ui().btnTarget);
    QCOMPARE(w.ui().edTarget->text(), QString("/d/o.exe"));
    QCOMPARE(save.filter, QString("Executable file(*.exe)|*.exe"));
    kxtest::press(w.ui().btnUseMyIcon);
    QCOMPARE(w.ui().edUseMyIcon->text(), QString("/d/i.ico"));
    kxtest::press(w.ui().btnOpen); // cancelled: nothing changes, the filter stays
    QCOMPARE(w.ui().edSourced->text(), QString("/d/s.zip"));
    // The source and icon buttons share the open dialog; after the icon browse, the cancelled
    // source browse left the zip filter on it.
    QCOMPARE(open.filter, QString("Zip file(*.zip)|*.zip"));
    QVERIFY(user.allAnswered());
  }

  void windowsAndNames() {
    kx::dialogs::FileDialog open, save;
    TMakeSfx w(open, save, "/nowhere/");
    QCOMPARE(w.windowTitle(), QString("SFX"));
    QCOMPARE(w.ui().lblSourced->text(), QString("Soucre zip filename :"));
    w.show();
    QCOMPARE(kxtest::unnamedControls(w), QStringList());
    ScriptedDialogs user;
    failOnSurprises(user);
    QString credit;
    // Starts non-empty, so an about box that was never shown fails the final comparison.
    QStringList unnamed{"not shown"};
    // The callback runs while the modal about box is open and reads its title, its Label2 text and
    // its unnamed controls.
    user.answerModal("TAboutSFX", [&](QDialog& about) {
      QCOMPARE(about.windowTitle(), QString("About SFX"));
      credit = about.findChild<QLabel*>("Label2")->text();
      unnamed = kxtest::unnamedControls(about);
    });
    kxtest::press(w.ui().btnAbout);
    QVERIFY(user.allAnswered());
    QVERIFY(credit.startsWith("Kestrix uses \"FreeExtractor\""));
    QVERIFY(credit.contains("distributed.\n The license"));
    QCOMPARE(unnamed, QStringList());
    // Cancel closes the window.
    kxtest::press(w.ui().btnCancel);
    QVERIFY(!w.isVisible());
  }
};

// Runs every private slot of SfxTest.
QTEST_MAIN(SfxTest)
#include "SfxTest.moc"
