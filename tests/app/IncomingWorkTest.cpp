// Work that comes from outside, as the program carries it out: the command line at start-up and
// files dropped on the main window. The engines, the registry file and the files are real;
// only the user's answers are scripted. Every archive written is checked by unzip -t.

#include "addfiles/OptAddFl.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "dialogs/THourGlass.h"
#include "operations/AddFiles.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ArchiveNames.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

using kxtest::checkedNames;
using kxtest::qpath;
const QString& kAddTo = kxtest::kAddToRequest;
const QString& kExtract = kxtest::kExtractRequest;

// An archive made by the peer zip from files named in `names` inside `dir`.
std::filesystem::path peerArchive(const kxtest::TempDir& dir, const std::string& archive,
                                  const std::vector<std::string>& names) {
  std::string files;
  for (const auto& name : names) {
    kxtest::writeFile(dir / name, name + " data");
    files += " " + kxtest::quote(name);
  }
  kxtest::shell("cd " + kxtest::quote(dir.path.string()) + " && zip -q " + kxtest::quote(archive) +
                files);
  return dir / archive;
}

// The add options confirmed, names stored without their folders.
void confirmOptions(ScriptedDialogs& user, std::function<void()> check = {}) {
  user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [check](QDialog& window) {
    if (check)
      check();
    auto& w = static_cast<TOptionsOfPopupAdd&>(window);
    w.chAddWithDir()->setChecked(false);
    w.btnOK()->click();
  });
}

void drop(TfrmMain& frm, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths)
    urls.append(QUrl::fromLocalFile(p));
  mime.setUrls(urls);
  // As a file manager's drag does it: the window takes the drag first, then gets the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frm, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frm, &event);
}

} // namespace

class IncomingWorkTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  static void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // One archive path, its extension in capitals, opens it in the main window.
  void oneArchiveParameterIsListed() {
    kxtest::TempDir dir;
    const auto archive = peerArchive(dir, "X.ZIP", {"a.txt", "b.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    kx::app::Program program({qpath(archive)});
    QVERIFY(program.Start());
    TfrmMain& frm = program.frmMain();
    QVERIFY(frm.isVisible());
    QCOMPARE(frm.shadow().edtFileToUnzip, qpath(archive));
    QCOMPARE(frm.StatusPanelText(0), qpath(archive));
    QCOMPARE(frm.ListView1()->model()->rowCount(), 2);
  }

  // The shell's extract request: the folder window offers all files only, the archive is
  // extracted there, and the program ends without its main window; a declined window ends it
  // the same way with nothing written.
  void shellExtractRequestRunsWithoutTheMainWindow() {
    kxtest::TempDir dir;
    const auto archive = peerArchive(dir, "pack.zip", {"a.txt", "b.txt"});
    for (const bool confirm : {true, false}) {
      const auto out = dir / (confirm ? "out" : "declined");
      ScriptedDialogs user;
      failOnSurprises(user);
      kx::app::Program program({kExtract, qpath(archive)});
      user.answerModal("TGetFolderName", [&](QDialog& window) {
        QVERIFY(!program.frmMain().isVisible());
        QVERIFY(window.findChild<QRadioButton*>("rbtnAllFiles")->isChecked());
        QVERIFY(!window.findChild<QRadioButton*>("rbSelectedFiles")->isEnabled());
        window.findChild<QLineEdit*>("edToPath")->setText(qpath(out));
        window.findChild<QPushButton*>(confirm ? "btnExtract" : "btnQuit")->click();
      });
      QVERIFY(!program.Start());
      QVERIFY(user.allAnswered());
      QVERIFY(program.frmMain().application().terminated);
      QVERIFY(!program.frmMain().application().showMainForm);
      QVERIFY(!program.frmMain().isVisible());
      QVERIFY(!program.HourGlass().isVisible());
      QCOMPARE(std::filesystem::exists(out / "a.txt"), confirm);
      QCOMPARE(std::filesystem::exists(out / "b.txt"), confirm);
    }
  }

  // An extract request without its archive, or naming a file that is no archive, starts the
  // program as usual with no archive open.
  void brokenExtractRequestStartsTheMainWindow() {
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "notes.txt", "n");
    for (const QStringList& parameters :
         {QStringList{kExtract}, {kExtract, qpath(dir / "notes.txt")}}) {
      ScriptedDialogs user;
      failOnSurprises(user);
      kx::app::Program program(parameters);
      QVERIFY(program.Start());
      QVERIFY(program.frmMain().isVisible());
      QVERIFY(program.frmMain().shadow().edtFileToUnzip.isEmpty());
      QVERIFY(user.calls().empty());
    }
  }

  // Plain paths (a file with blanks in its name and a folder) go into a new archive through
  // the main window: New asks for its name, then the options.
  void plainPathsGoIntoANewArchive() {
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "src" / "one two.txt", "1");
    kxtest::writeFile(dir / "src" / "tree" / "inner.txt", "i");
    const auto archive = dir / "new.zip";
    ScriptedDialogs user;
    failOnSurprises(user);
    user.answerOpen(QStringList{qpath(dir / "new")});
    confirmOptions(user);
    kx::app::Program program({qpath(dir / "src" / "one two.txt"), qpath(dir / "src" / "tree")});
    QVERIFY(program.Start());
    QVERIFY(user.allAnswered());
    QVERIFY(program.frmMain().isVisible());
    QCOMPARE(checkedNames(archive), (QStringList{"inner.txt", "one two.txt"}));
    QCOMPARE(program.frmMain().ListView1()->model()->rowCount(), 2);
    QVERIFY(!program.frmMain().addFiles().filesGathered);
  }

  // The shell's add-to request behind the busy window: a new target is made; an existing one
  // is replaced (Yes), added to (No) or left alone (Cancel). The main window never shows.
  void shellAddToRequest_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("new target") << false << -1 << QStringList{"f.txt", "inner.txt"};
    QTest::newRow("replace") << true << int(Answer::Yes) << QStringList{"f.txt", "inner.txt"};
    QTest::newRow("add to it") << true << int(Answer::No)
                               << QStringList{"f.txt", "inner.txt", "old.txt"};
    QTest::newRow("leave it") << true << int(Answer::Cancel) << QStringList{"old.txt"};
  }
  void shellAddToRequest() {
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(QStringList, names);
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "src" / "f.txt", "f");
    kxtest::writeFile(dir / "src" / "tree" / "inner.txt", "i");
    const auto target = exists ? peerArchive(dir, "T.zip", {"old.txt"}) : dir / "T.zip";
    ScriptedDialogs user;
    failOnSurprises(user);
    std::optional<kx::app::Program> program;
    if (exists)
      user.answer("Zip file already exists. Do you want to overwrite?", Answer(answer));
    if (answer != int(Answer::Cancel)) {
      confirmOptions(user, [&] {
        QVERIFY(!program->frmMain().isVisible());
        QVERIFY(program->HourGlass().isVisible());
        QCOMPARE(program->HourGlass().label()->text(),
                 QStringLiteral("Ready for adding files to archive. Please wait until process "
                                "done!"));
      });
    }
    program.emplace(QStringList{kAddTo + qpath(target), qpath(dir / "src" / "f.txt"),
                                qpath(dir / "src" / "tree")});
    QVERIFY(!program->Start());
    QVERIFY(user.allAnswered());
    QVERIFY(!program->frmMain().isVisible());
    QVERIFY(!program->HourGlass().isVisible());
    QVERIFY(!program->frmMain().engineCallbacks().newArchiveMode);
    QCOMPARE(checkedNames(target), names);
  }

  // A target the user chose to replace but that cannot be deleted (here a folder of that name
  // holding a file): the error box, nothing added, the program ends without its main window.
  void shellAddToTargetThatCannotBeReplaced() {
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "src" / "f.txt", "f");
    kxtest::writeFile(dir / "T.zip" / "keep.txt", "k");
    ScriptedDialogs user;
    failOnSurprises(user);
    user.answer("Zip file already exists. Do you want to overwrite?", Answer::Yes);
    user.answer("Failing to overwrite. Error occurred when trying to delete it. Process will "
                "terminate.",
                Answer::Ok);
    kx::app::Program program({kAddTo + qpath(dir / "T.zip"), qpath(dir / "src" / "f.txt")});
    QVERIFY(!program.Start());
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 2);
    QVERIFY(!program.frmMain().isVisible());
    QVERIFY(!program.HourGlass().isVisible());
    QVERIFY(program.frmMain().application().terminated);
    QVERIFY(std::filesystem::exists(dir / "T.zip" / "keep.txt"));
  }

  // Drops: one archive with none open is listed; files and a folder dropped on an open archive
  // are added to it, a name dropped twice or already brought by its folder only once; the
  // archive itself dropped on an open one is added as a file.
  void dropsListOrAdd() {
    kxtest::TempDir dir;
    const auto archive = peerArchive(dir, "open.zip", {"old.txt"});
    const auto other = peerArchive(dir, "other.ZIP", {"x.txt"});
    kxtest::writeFile(dir / "src" / "f.txt", "f");
    kxtest::writeFile(dir / "src" / "tree" / "inner.txt", "i");
    ScriptedDialogs user;
    failOnSurprises(user);
    kx::app::Program program({});
    QVERIFY(program.Start());
    TfrmMain& frm = program.frmMain();

    drop(frm, {qpath(archive)});
    QCOMPARE(frm.shadow().edtFileToUnzip, qpath(archive));
    QCOMPARE(frm.ListView1()->model()->rowCount(), 1);

    confirmOptions(user);
    drop(frm, {qpath(dir / "src" / "tree"), qpath(dir / "src" / "tree" / "inner.txt"),
               qpath(dir / "src" / "f.txt"), qpath(dir / "src" / "f.txt")});
    QVERIFY(user.allAnswered());
    QCOMPARE(frm.zipPage().lboFilesToZip, (QStringList{qpath(dir / "src" / "tree" / "inner.txt"),
                                                       qpath(dir / "src" / "f.txt")}));
    QCOMPARE(checkedNames(archive), (QStringList{"f.txt", "inner.txt", "old.txt"}));

    confirmOptions(user);
    drop(frm, {qpath(other)});
    QVERIFY(user.allAnswered());
    QCOMPARE(frm.shadow().edtFileToUnzip, qpath(archive));
    QCOMPARE(checkedNames(archive), (QStringList{"f.txt", "inner.txt", "old.txt", "other.ZIP"}));
    QVERIFY(!frm.addFiles().filesGathered);
  }
};

QTEST_MAIN(IncomingWorkTest)
#include "IncomingWorkTest.moc"
