// Adding as the main window runs it: files gathered beforehand get only the options window, the
// real zip engine adds them, and the list shows the archive again; New names the archive first.
// Every archive the program wrote is read back by unzip -t and by python's zipfile.
#include "operations/AddFiles.h"
#include "addfiles/OptAddFl.h"
#include "addfiles/ShellListView.h"
#include "addfiles/TfrmAddFiles.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "dialogs/TMessageOutput.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ArchiveNames.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/Press.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

using kxtest::checkedNames;

using kxtest::qpath;

std::array<bool, kx::engine::ZipOptionStore::kCheckBoxes>
checkBoxes(const kx::engine::ZipOptionStore& store) {
  std::array<bool, kx::engine::ZipOptionStore::kCheckBoxes> boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i)
    boxes[i] = store.*kx::engine::ZipOptionStore::checkBoxes()[i];
  return boxes;
}

// The options window confirmed, stored names without their folders.
void confirmOptions(ScriptedDialogs& user) {
  user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
    auto& w = static_cast<TOptionsOfPopupAdd&>(window);
    w.chAddWithDir()->setChecked(false);
    kxtest::press(w.btnOK());
  });
}

} // namespace

class AddFilesTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  static void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

  // Three files and a folder, gathered as dropped files would be.
  static void gather(TfrmMain& frm, const kxtest::TempDir& dir) {
    for (const char* name : {"one.txt", "two.txt", "three.bin"})
      kxtest::writeFile(dir / "src" / name, std::string(name) + " data");
    kxtest::writeFile(dir / "src/folder/inner.txt", "inner");
    frm.zipPage().lboFilesToZip = {qpath(dir / "src/one.txt"), qpath(dir / "src/two.txt"),
                                   qpath(dir / "src/three.bin")};
    frm.ReadFilesOrFolders(qpath(dir / "src/folder") + QLatin1Char('/'));
    frm.addFiles().filesGathered = true;
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // Gathered files go into the open archive; the list and the count follow, the options the
  // user had are back afterwards.
  void gatheredFilesAreAddedToTheOpenArchive() {
    kxtest::TempDir dir;
    const auto archive = dir / "open.zip";
    QCOMPARE(kxtest::shell("cd " + kxtest::quote(dir.path.string()) +
                           " && echo old > old.txt && zip -q open.zip old.txt")
                 .status,
             0);
    ScriptedDialogs user;
    failOnSurprises(user);
    TMessageOutput output;
    TfrmMain frm;
    frm.SetLongLivedWindows(&output, nullptr);
    frm.ListArchive(qpath(archive));
    QCOMPARE(frm.ListView1()->model()->rowCount(), 1);
    frm.zipOptions().chVerbose = true;
    const auto before = checkBoxes(frm.zipOptions());
    frm.shadow().tempFolderMade = true;

    gather(frm, dir);
    confirmOptions(user);
    frm.btnAddFilesClick();
    QVERIFY(user.allAnswered());
    const QStringList names{"inner.txt", "old.txt", "one.txt", "three.bin", "two.txt"};
    QCOMPARE(checkedNames(archive), names);
    QCOMPARE(frm.ListView1()->model()->rowCount(), 5);
    QCOMPARE(frm.StatusPanelText(1), QStringLiteral("Files = 5"));
    QVERIFY(checkBoxes(frm.zipOptions()) == before);
    QVERIFY(!frm.shadow().tempFolderMade);
  }

  // "Add" shows the add-files browser the program made at start-up: three files and a folder
  // picked there go into the open archive, which the list then shows; a cancelled browser runs
  // nothing and leaves the options as they were.
  void addThroughTheBrowser() {
    kxtest::TempDir dir;
    const auto archive = dir / "open.zip";
    QCOMPARE(kxtest::shell("cd " + kxtest::quote(dir.path.string()) +
                           " && echo old > old.txt && zip -q open.zip old.txt")
                 .status,
             0);
    for (const char* name : {"one.txt", "two.txt", "three.bin", "unpicked.txt"})
      kxtest::writeFile(dir / "src" / name, std::string(name) + " data");
    kxtest::writeFile(dir / "src/folder/inner.txt", "inner");
    kxtest::writeFile(dir / "src/folder/deeper/deepest.txt", "deepest");

    ScriptedDialogs user;
    failOnSurprises(user);
    kx::app::Program program({});
    TfrmMain& frm = program.frmMain();
    frm.ListArchive(qpath(archive));
    frm.zipOptions().chVerbose = true;
    const auto before = checkBoxes(frm.zipOptions());
    const std::string bytes = kxtest::readFile(archive);

    user.answerModal(QStringLiteral("TfrmAddFiles"), [](QDialog& window) {
      kxtest::press(window.findChild<QPushButton*>(QStringLiteral("btnCancelAdd")));
    });
    frm.btnAddFilesClick();
    QVERIFY(user.allAnswered());
    QVERIFY(kxtest::readFile(archive) == bytes);
    QVERIFY(checkBoxes(frm.zipOptions()) == before);

    user.answerModal(QStringLiteral("TfrmAddFiles"), [&](QDialog& window) {
      auto& w = static_cast<kx::addfiles::TfrmAddFiles&>(window);
      QCOMPARE(w.windowTitle(), QStringLiteral("Add files"));
      w.GoToFolderPath(qpath(dir / "src"));
      for (int row = 0; row < w.listing().count(); ++row) {
        const QString name = w.listing().ItemAt(row).DisplayName;
        if (name != QStringLiteral("unpicked.txt"))
          w.ListView()->selectionModel()->select(w.ListView()->report()->model()->index(row, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
      }
      w.findChild<QCheckBox*>(QStringLiteral("chAddWithDir"))->setChecked(false);
      kxtest::press(w.findChild<QPushButton*>(QStringLiteral("btnAdd")));
    });
    frm.mnuSubAddClick();
    QVERIFY(user.allAnswered());
    const QStringList names{"deepest.txt", "inner.txt", "old.txt",
                            "one.txt",     "three.bin", "two.txt"};
    QCOMPARE(checkedNames(archive), names);
    QCOMPARE(frm.ListView1()->model()->rowCount(), 6);
    QCOMPARE(frm.StatusPanelText(1), QStringLiteral("Files = 6"));
    QVERIFY(checkBoxes(frm.zipOptions()) == before);
  }

  // Cancelling the options window zips nothing and leaves the options as they were.
  void cancelledOptionsAddNothing() {
    kxtest::TempDir dir;
    const auto archive = dir / "open.zip";
    QCOMPARE(kxtest::shell("cd " + kxtest::quote(dir.path.string()) +
                           " && echo old > old.txt && zip -q open.zip old.txt")
                 .status,
             0);
    const std::string bytes = kxtest::readFile(archive);
    ScriptedDialogs user;
    failOnSurprises(user);
    TMessageOutput output;
    TfrmMain frm;
    frm.SetLongLivedWindows(&output, nullptr);
    frm.ListArchive(qpath(archive));
    frm.zipOptions().chSystem = true;
    frm.zipOptions().chJunkDir = true;
    const auto before = checkBoxes(frm.zipOptions());
    gather(frm, dir);
    user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
      kxtest::press(static_cast<TOptionsOfPopupAdd&>(window).btnCancel());
    });
    frm.mnuAddFilesToZipClick();
    QVERIFY(user.allAnswered());
    QVERIFY(kxtest::readFile(archive) == bytes);
    QVERIFY(checkBoxes(frm.zipOptions()) == before);
    QCOMPARE(ZpGetOptions().junkFolders, -1);
  }

  // New names the archive (".zip" appended unless there in any case) and adds to it.
  void newArchiveNames() {
    const struct {
      const char* chosen;
      const char* made;
    } cases[] = {{"x", "x.zip"}, {"x.txt", "x.txt.zip"}, {"x.ZIP", "x.ZIP"}};
    for (const auto& c : cases) {
      kxtest::TempDir dir;
      ScriptedDialogs user;
      failOnSurprises(user);
      TMessageOutput output;
      TfrmMain frm;
      frm.SetLongLivedWindows(&output, nullptr);
      gather(frm, dir);
      user.answerOpen(QStringList{qpath(dir / c.chosen)});
      confirmOptions(user);
      frm.btnNewClick();
      QVERIFY2(user.allAnswered(), c.chosen);
      QCOMPARE(frm.shadow().edtFileToUnzip, qpath(dir / c.made));
      QCOMPARE(frm.StatusPanelText(0), qpath(dir / c.made));
      QCOMPARE(checkedNames(dir / c.made),
               (QStringList{"inner.txt", "one.txt", "three.bin", "two.txt"}));
      QCOMPARE(frm.ListView1()->model()->rowCount(), 4);
      QVERIFY(!frm.engineCallbacks().newArchiveMode);
      QVERIFY(!std::filesystem::exists(dir / c.chosen) || std::string(c.chosen) == c.made);
    }
  }

  // New cancelled with nothing listed leaves no current archive; Add without one says so.
  void newCancelledAndAddWithoutArchive() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TMessageOutput output;
    TfrmMain frm;
    frm.SetLongLivedWindows(&output, nullptr);
    user.answerOpen(std::nullopt);
    frm.mnuSubNew1Click();
    QVERIFY(user.allAnswered());
    QCOMPARE(frm.shadow().edtFileToUnzip, QString());
    QVERIFY(!frm.engineCallbacks().newArchiveMode);

    user.answer(QStringLiteral("Error found, detected target zip file not exist."), Answer::Ok);
    frm.mnuAddFilesToZipClick();
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 1);
  }
};

QTEST_MAIN(AddFilesTest)
#include "AddFilesTest.moc"
