// Extraction through the real main window and the real target window on the offscreen platform:
// the unzip engine writes into real folders, the registry is a temporary file, and only the
// user's answers are scripted. Results are checked byte for byte against unzip's extraction of
// the same archive.

#include "operations/Extraction.h"
#include "app/Program.h"
#include "app/TfrmMain.h"
#include "browser/ArchiveListing.h"
#include "engine/UnzipOptions.h"
#include "operations/TGetFolderName.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/Press.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using kxtest::quote;

namespace {

// Every file (with its bytes) and folder (as "<folder>") below `root`, by relative path.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A missing root gives an empty map instead of an iterator error, so a target that was never
  // made compares as an empty tree.
  if (!fs::exists(root))
    return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Keys are relative to root so that trees under different folders compare equal. Folders get
    // "<folder>" so an empty folder still counts.
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? std::string("<folder>") : kxtest::readFile(e.path());
  }
  return out;
}

QString q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

// The scripted user in the target window: types the folder, sets the three choices, presses
// Extract (or Cancel).
kx::dialogs::ScriptedDialogs::ModalUser pickTarget(const fs::path& folder, bool withDirs,
                                                   bool overwrite, bool all, bool confirm = true) {
  // The lambda captures by value because it runs later, once the target window opens modally. When
  // confirm is false it presses btnQuit instead of btnExtract.
  return [=](QDialog& window) {
    window.findChild<QLineEdit*>("edToPath")->setText(q(folder));
    window.findChild<QCheckBox*>("chkWithDir")->setChecked(withDirs);
    window.findChild<QCheckBox*>("chkAlwaysOverwrite")->setChecked(overwrite);
    window.findChild<QRadioButton*>(all ? "rbtnAllFiles" : "rbSelectedFiles")->setChecked(true);
    kxtest::press(window.findChild<QPushButton*>(confirm ? "btnExtract" : "btnQuit"));
  };
}

} // namespace

// Every test gets a new sandbox, HOME, archive and Program from init. cleanup tears them down in
// reverse order, so nothing carries over between tests.
class ExtractionTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> sandbox_;
  // HOME is held in an optional so init can point it into the sandbox and cleanup can restore it
  // before the sandbox is deleted.
  std::optional<kxtest::EnvGuard> home_;
  std::unique_ptr<kx::app::Program> program_;
  fs::path archive_;

  TfrmMain& frm() { return program_->frmMain(); }

  // Selects the rows whose names are given, in the order given.
  void select(const QStringList& rowNames) {
    QTreeView* list = frm().ListView1();
    // The selection is cleared first; after that, each name adds its rows without dropping the
    // earlier ones.
    list->selectionModel()->clearSelection();
    for (const QString& name : rowNames) {
      bool found = false;
      for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QModelIndex index = list->model()->index(r, 0);
        // Matching is on column 0 alone, so every row with that name is selected. A name with no
        // row fails the check below.
        if (index.data().toString() == name) {
          list->selectionModel()->select(index,
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
          found = true;
        }
      }
      QVERIFY2(found, qPrintable(name));
    }
  }

  // unzip's extraction of the archive, with or without folders.
  fs::path reference(bool withDirs) {
    // The reference is built once per sandbox and reused afterwards. "-j" makes unzip drop stored
    // folders for the flat comparison.
    const fs::path ref = sandbox_->root() / (withDirs ? "ref-dirs" : "ref-flat");
    if (!fs::exists(ref))
      kxtest::sh("unzip -qq " + std::string(withDirs ? "" : "-j ") + quote(archive_.string()) +
                 " -d " + quote(ref.string()));
    return ref;
  }

private slots:
  void init() {
    sandbox_.emplace();
    const fs::path& s = sandbox_->root();
    home_.emplace("HOME", s.c_str());

    // Entries at the root, two folders deep, an empty folder, binary data and names that are
    // patterns to a wildcard matcher; all dated 2001 so that files written now are newer.
    const fs::path src = s / "src";
    kxtest::writeFile(src / "top.txt", "top level\n");
    // The explicit length of 12 keeps the bytes after the leading NUL: four control bytes, 0xff,
    // then " binary".
    kxtest::writeFile(src / "d1/mid.bin", std::string("\0\1\2\3\xff binary", 12));
    kxtest::writeFile(src / "d1/d2/deep.txt", std::string(70000, 'd'));
    kxtest::writeFile(src / "a?.txt", "question\n");
    kxtest::writeFile(src / "ab.txt", "ab\n");
    kxtest::writeFile(src / "s*.txt", "star\n");
    kxtest::writeFile(src / "st.txt", "st\n");
    fs::create_directories(src / "empty");
    archive_ = s / "tree.zip";
    // touch -h dates folders as well as files. The single quotes stop the shell from expanding
    // "a?.txt" and "s*.txt" into other names.
    QCOMPARE(kxtest::sh("cd " + quote(src.string()) +
                        " && find . -exec touch -h -d 2001-02-03T04:05:06 {} + && zip -qr " +
                        quote(archive_.string()) +
                        " top.txt d1 'a?.txt' ab.txt 's*.txt' st.txt empty"),
             0);

    // The program is built only after the archive exists, and with no arguments, so it starts with
    // nothing open.
    program_ = std::make_unique<kx::app::Program>(QStringList());
  }
  void cleanup() {
    // The program goes first, while HOME and the sandbox it may use still exist.
    program_.reset();
    home_.reset();
    sandbox_.reset();
  }

  void noArchiveOpenIsRefused() {
    ScriptedDialogs user;
    user.answer("There has not opened file.", Answer::Ok);
    kxtest::press(frm().findChild<QToolButton*>("btnUnZip"));
    // Refusing costs exactly one beep, besides the message.
    QCOMPARE(user.beeps(), 1);
    QVERIFY(user.allAnswered());
  }

  void extractAllWithAndWithoutFoldersMatchesUnzip() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    for (bool withDirs : {true, false}) {
      const fs::path out = sandbox_->root() / (withDirs ? "out-dirs" : "out-flat");
      // A new answer is registered on each pass because every press opens the target window again.
      user.answerModal("TGetFolderName", [&](QDialog& window) {
        // Nothing selected: only "All files" is offered.
        QVERIFY(!window.findChild<QRadioButton*>("rbSelectedFiles")->isEnabled());
        QVERIFY(window.findChild<QRadioButton*>("rbtnAllFiles")->isChecked());
        pickTarget(out, withDirs, true, true)(window);
      });
      kxtest::press(frm().findChild<QToolButton*>("btnUnZip"));
      QVERIFY(user.allAnswered());
      // The same listing serves both modes. Comparing against unzip covers file bytes, nested
      // folders and the empty folder.
      QCOMPARE(treeOf(out), treeOf(reference(withDirs)));
      // The chosen folder is remembered after each run.
      QCOMPARE(frm().shadow().edtUnzipToDir, q(out));
    }
    QVERIFY(fs::exists(sandbox_->root() / "out-dirs/d1/d2/deep.txt"));
    QCOMPARE(user.beeps(), 0);
  }

  void selectedRowsAreOneEngineCallEachInRowOrder() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    QStringList calls;
    // The Extraction is built directly here. Its engine callback records each call as "listMode
    // single name", with bools printed as 0 or 1, and then passes the call on to the listing.
    kx::operations::Extraction extraction(
        frm().shadow().edtFileToUnzip, frm().shadow().edtUnzipToDir, frm().unzipOptions(),
        [&](bool listMode, bool single, const QString& name, const QString& folder) {
          calls << QString("%1 %2 %3").arg(listMode).arg(single).arg(name);
          return frm().listing().StartUnzip(listMode, single, name, folder);
        },
        *frm().ListView1(), frm().listing().model(), *frm().GetFolderName());
    // Picked bottom-up; the runs follow the list's order.
    select({"deep.txt", "st.txt", "top.txt"});
    // The expected order comes from walking the model's rows, not from the order of selection.
    // Each name carries its folder, joined by "/".
    QStringList rowOrder;
    for (int r = 0; r < frm().listing().model().rowCount(); ++r) {
      const auto& row = frm().listing().model().row(r);
      if (row.name == "deep.txt" || row.name == "st.txt" || row.name == "top.txt")
        rowOrder << "0 1 " + (row.folder.isEmpty() ? row.name : row.folder + "/" + row.name);
    }
    const fs::path out = sandbox_->root() / "sel";
    user.answerModal("TGetFolderName", [&](QDialog& window) {
      QVERIFY(window.findChild<QRadioButton*>("rbSelectedFiles")->isEnabled());
      QVERIFY(window.findChild<QRadioButton*>("rbSelectedFiles")->isChecked());
      pickTarget(out, true, true, false)(window);
    });
    extraction.btnUnZipClick();
    QCOMPARE(calls, rowOrder);
    QVERIFY(calls.contains("0 1 d1/d2/deep.txt")); // the full stored name, "/" between folders
    const auto ref = treeOf(reference(true));
    // Only the three chosen entries arrive, with the folders they need; d1/mid.bin, for example,
    // stays out.
    QCOMPARE(treeOf(out),
             (std::map<std::string, std::string>{{"d1", "<folder>"},
                                                 {"d1/d2", "<folder>"},
                                                 {"d1/d2/deep.txt", ref.at("d1/d2/deep.txt")},
                                                 {"st.txt", ref.at("st.txt")},
                                                 {"top.txt", ref.at("top.txt")}}));
  }

  void anEntryNamedLikeAPatternExtractsOnlyItself() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    // To a wildcard matcher, "a?.txt" would also match "ab.txt" and "s*.txt" would match "st.txt".
    // Each output must hold the pattern-named file alone.
    for (const char* name : {"a?.txt", "s*.txt"}) {
      const fs::path out = sandbox_->root() / "pattern" / (name[0] == 'a' ? "q" : "s");
      select({name});
      // This call skips the target window; with a selection made, the final false limits the run
      // to the selected rows.
      frm().BeginningExtract(q(out), true, true, false);
      QCOMPARE(treeOf(out), (std::map<std::string, std::string>{
                                {name, kxtest::readFile(sandbox_->root() / "src" / name)}}));
    }
    QCOMPARE(user.beeps(), 0);
  }

  void deepTargetIsCreatedAndFlagsEndClear() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    auto& options = frm().unzipOptions();
    const fs::path out = sandbox_->root() / "x/y/z";
    // The run must create all three missing levels of x/y/z.
    frm().BeginningExtract(q(out), true, true, true);
    QCOMPARE(treeOf(out), treeOf(reference(true)));
    QVERIFY(!options.chDFlag && !options.chOFlag);
    // The next listing hands the engine 0 for "with directories" and "always overwrite".
    DCL record{};
    // Filling a zeroed DCL shows whether the two flags leaked into the options the next listing
    // builds.
    options.Set_UnZipOptions(record, "f/", "a.zip");
    QCOMPARE(record.keepFolders, 0);
    QCOMPARE(record.overwriteAll, 0);

    // Also when the engine fails: a damaged archive, the run's messages shown, flags clear.
    kxtest::writeFile(sandbox_->root() / "broken.zip", "PK\3\4 not really an archive");
    frm().shadow().edtFileToUnzip = q(sandbox_->root() / "broken.zip");
    user.answerModal("TMessageOutput");
    frm().BeginningExtract(q(sandbox_->root() / "b"), true, true, true);
    QCOMPARE(user.beeps(), 1);
    QVERIFY(!options.chDFlag && !options.chOFlag);
    QVERIFY(user.allAnswered());

    // Nothing open: the message, and the extraction folder stays for the listings.
    frm().shadow().edtFileToUnzip.clear();
    user.answer("Unexpected error. Failing to get zip filename or name of directory", Answer::Ok);
    // Both calls, with a folder and with an empty one, must give the message and leave the
    // remembered folder as it was.
    frm().BeginningExtract(q(out), true, true, true);
    user.answer("Unexpected error. Failing to get zip filename or name of directory", Answer::Ok);
    frm().BeginningExtract(QString(), true, true, true);
    QCOMPARE(frm().shadow().edtUnzipToDir, q(out));
    QVERIFY(user.allAnswered());
  }

  void overwriteOffKeepsANewerFile() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    const fs::path out = sandbox_->root() / "keep";
    // "mine" is written now and so is newer than the 2001 entry; with overwrite off, the engine
    // keeps it.
    kxtest::writeFile(out / "top.txt", "mine");
    // The engine says which file it kept; those lines are shown.
    user.answerModal("TMessageOutput");
    frm().BeginningExtract(q(out), true, false, true);
    QCOMPARE(kxtest::readFile(out / "top.txt"), std::string("mine"));
    QCOMPARE(kxtest::readFile(out / "st.txt"), std::string("st\n"));
    // Always overwrite replaces it.
    frm().BeginningExtract(q(out), true, true, true);
    QCOMPARE(kxtest::readFile(out / "top.txt"), std::string("top level\n"));
  }

  void cancelAfterAConfirmedExtractionExtractsNothing() {
    ScriptedDialogs user;
    frm().ListArchive(q(archive_));
    const fs::path first = sandbox_->root() / "first", second = sandbox_->root() / "second";
    user.answerModal("TGetFolderName", pickTarget(first, true, true, true));
    kxtest::press(frm().findChild<QToolButton*>("btnUnZip"));
    QVERIFY(fs::exists(first / "top.txt"));
    // The second run is confirmed in the window but then cancelled through btnQuit.
    user.answerModal("TGetFolderName", pickTarget(second, true, true, true, false));
    kxtest::choose(frm().findChild<QAction*>("mnuSubExtract")); // the menu item does the same
    QVERIFY(user.allAnswered());
    // Cancelling creates no folder and keeps the first folder as the remembered one.
    QVERIFY(!fs::exists(second));
    QCOMPARE(frm().shadow().edtUnzipToDir, q(first));
  }

  void aWrongPasswordSkipsOneEntryAndTheWalkGoesOn() {
    ScriptedDialogs user;
    const fs::path src = sandbox_->root() / "src";
    const fs::path locked = sandbox_->root() / "locked.zip";
    // Only ab.txt is encrypted. The second zip run adds plain entries to the same archive.
    QCOMPARE(kxtest::sh("cd " + quote(src.string()) + " && zip -q -P secret " +
                        quote(locked.string()) + " ab.txt && zip -q " + quote(locked.string()) +
                        " top.txt st.txt"),
             0);
    frm().ListArchive(q(locked));
    select({"ab.txt", "top.txt", "st.txt"});
    // A single wrong password is supplied. The walk reports ab.txt once, skips it, and goes on to
    // top.txt and st.txt.
    user.answerInput(QString("wrong"));
    user.answer("Wrong password! ab.txt will not be extracted. Please make sure you have the "
                "correct input.",
                Answer::Ok);
    user.answerModal("TMessageOutput");
    const fs::path out = sandbox_->root() / "pw";
    frm().BeginningExtract(q(out), true, true, false);
    QVERIFY(user.allAnswered());
    QVERIFY(!fs::exists(out / "ab.txt"));
    QCOMPARE(kxtest::readFile(out / "top.txt"), std::string("top level\n"));
    QCOMPARE(kxtest::readFile(out / "st.txt"), std::string("st\n"));
  }
};

QTEST_MAIN(ExtractionTest)
#include "ExtractionTest.moc"
