// The extract-target window on the offscreen platform with a real registry file and real
// folders: its controls and their names, the first run, the stored layout and its bounds tests,
// Extract with the last directory and the history, Cancel, navigation in the tree and the list,
// and the messages for a missing history folder and a drive that is not ready.

#include "operations/TGetFolderName.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "ui_TGetFolderName.h"

#include <QAccessible>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace names = kx::settings_store::names;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

// Drives the extract-target window against a fresh sqlite-backed registry and a home folder inside
// the sandbox. init builds a new store and sets HOME and XDG_CONFIG_HOME for each test, and
// cleanup undoes this in reverse order. Tests seed settings with write() before calling window(),
// because the window reads its layout, last directory and history when it is built. After it
// closes or extracts, read() checks what it stored. ScriptedDialogs scripts the expected message
// boxes and counts beeps, and allAnswered() confirms each scripted message came up.
class TargetWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir sandbox_;
  // Optional so init can rebuild the store on a new registry file for each test, and cleanup can
  // destroy it while the sandbox lives on.
  std::optional<kx::settings_store::SettingsStore> store_;
  std::optional<kxtest::EnvGuard> home_, desktop_;

  // Creates the folder and any missing parents under the sandbox and returns its path. Calling it
  // again for an existing folder only returns the path, so tests compare folder("a") with the
  // window's selection.
  QString folder(const QString& relative) {
    const QString path = sandbox_.path() + "/" + relative;
    QDir().mkpath(path);
    return path;
  }
  std::string read(const char* key, const std::string& name) {
    return store_->ReadIniFromReg(key, name);
  }
  void write(const char* key, const std::string& name, const QString& text) {
    store_->WriteIniToReg(key, name, text.toStdString());
  }
  // Each call builds a fresh window over the current store, so it sees every setting the test has
  // written so far.
  std::unique_ptr<TGetFolderName> window() { return std::make_unique<TGetFolderName>(*store_); }

private slots:
  // The static counter gives each test its own registry file and home folder in the shared
  // sandbox, so one test's settings never reach the next; e.g. the third test uses reg3.sqlite and
  // home3.
  void init() {
    static int n = 0;
    ++n;
    store_.emplace(
        kx::registry::Registry((sandbox_.path() + QString("/reg%1.sqlite").arg(n)).toStdString()));
    const QString home = folder(QString("home%1").arg(n));
    // The Desktop folder must exist, because on a first run the tree is rooted there (see
    // firstRunStartsFromBuiltInState).
    QDir().mkpath(home + "/Desktop");
    home_.emplace("HOME", home.toUtf8().constData());
    desktop_.emplace("XDG_CONFIG_HOME", (home + "/.config").toUtf8().constData());
  }
  // Ends the environment guards before the store goes, the reverse of the order in init.
  void cleanup() {
    desktop_.reset();
    home_.reset();
    store_.reset();
  }

  void everyControlHasAnAccessibleName() {
    auto w = window();
    // The window is prepared and shown before the checks, because a control counts only if it is
    // visible.
    w->PrepareForExtract(true, true);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const char* controls[] = {"cbHistoryPath",   "dcDrive",      "btnUpOneLevel",
                              "btnCollapse",     "stvDirectory", "ShellListView1",
                              "PageControl1",    "edToPath",     "rbtnAllFiles",
                              "rbSelectedFiles", "chkWithDir",   "chkAlwaysOverwrite",
                              "btnExtract",      "btnQuit"};
    // Each control must exist, be visible and have a non-blank accessible name. Its object name is
    // the failure message, so the failing control is named.
    for (const char* name : controls) {
      auto* control = w->findChild<QWidget*>(name);
      QVERIFY2(control && control->isVisible(), name);
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
      QVERIFY2(face && !face->text(QAccessible::Name).trimmed().isEmpty(), name);
    }
  }

  // No settings are written, so every value here is a built-in default. The empty call list shows
  // that building the window raised no dialog.
  void firstRunStartsFromBuiltInState() {
    ScriptedDialogs user;
    auto w = window();
    QCOMPARE(w->windowTitle(), QString("Qel Kestrix v2.0...Directory"));
    QCOMPARE(w->size(), QSize(511, 541));
    QCOMPARE(w->pos(), QPoint(240, 32));
    QCOMPARE(w->ui().cbHistoryPath->count(), 0);
    QCOMPARE(w->lastDirectory(), QString());
    QCOMPARE(w->previousDrive(), QString("1")); // the box's first report only armed it
    QCOMPARE(w->treeRoot(), QDir(qEnvironmentVariable("HOME") + "/Desktop").path());
    QCOMPARE(w->ui().edToPath->text(), QDir::tempPath());
    QVERIFY(!w->ui().edToPath->font().bold());
    QVERIFY(w->ui().chkWithDir->isChecked());
    QVERIFY(w->ui().chkAlwaysOverwrite->isChecked());
    QVERIFY(!w->ui().PageControl1->isVisibleTo(w.get())); // until a caller shows it
    QCOMPARE(w->Tag(), 1);
    QVERIFY(user.calls().empty());
  }

  void storedLayoutIsCheckedAgainstTheScreen() {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    {
      // One stored value per kind of check. The top of 50 is taken. A left equal to the screen
      // width is refused, so the default 240 stays. The width of 600 is taken. A height that does
      // not parse keeps the default 541.
      write(names::SettingsRoot, names::DirTop, "50");
      write(names::SettingsRoot, names::DirLeft, QString::number(screen.width())); // too far
      write(names::SettingsRoot, names::DirWidth, "600");
      write(names::SettingsRoot, names::DirHeight, "not a number");
      write(names::SettingsRoot, names::DirWidthOfShellTree, "150");
      auto w = window();
      QCOMPARE(w->pos(), QPoint(240, 50));
      QCOMPARE(w->size(), QSize(600, 541));
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      // The tree width only takes effect once the window is laid out, so it is checked after
      // exposure.
      QCOMPARE(w->ui().stvDirectory->width(), 150);
    }
    // A very narrow tree (10) and one half the screen wide are both expected to be refused, so the
    // tree ends up some other width.
    for (const QString& tree : {QString("10"), QString::number(screen.width() / 2)}) {
      write(names::SettingsRoot, names::DirWidthOfShellTree, tree);
      auto w = window();
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      QVERIFY2(w->ui().stvDirectory->width() != tree.toInt(), qPrintable(tree));
    }
    // With a stored maximized state the window opens maximized, and the stored top of 70 does not
    // show in its position.
    write(names::SettingsRoot, names::DirWindowState, names::StateMaximized);
    write(names::SettingsRoot, names::DirTop, "70");
    auto w = window();
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    QVERIFY(w->pos() != QPoint(240, 70));
  }

  void closingSavesTheLayoutEveryWay() {
    // Four ways of closing the window; each must save the same layout values.
    const struct {
      const char* how;
      std::function<void(TGetFolderName&)> close;
    } ways[] = {
        {"Cancel", [](TGetFolderName& w) { w.ui().btnQuit->click(); }},
        {"close box", [](TGetFolderName& w) { w.close(); }},
        {"Escape", [](TGetFolderName& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Extract", [](TGetFolderName& w) { w.ui().btnExtract->click(); }},
    };
    // n shifts the geometry for each way, so a value left from the previous way cannot pass the
    // checks; e.g. the third way (n = 2) moves to (102, 62) and resizes to 522x502.
    int n = 0;
    for (const auto& way : ways) {
      auto w = window();
      w->PrepareForExtract(false, true);
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      w->move(100 + n, 60 + n);
      w->resize(520 + n, 500 + n);
      way.close(*w);
      QVERIFY2(!w->isVisible(), way.how);
      // Top and left come from the y and x of the position. A normal window stores an empty state.
      QCOMPARE(read(names::SettingsRoot, names::DirTop), std::to_string(60 + n));
      QCOMPARE(read(names::SettingsRoot, names::DirLeft), std::to_string(100 + n));
      QCOMPARE(read(names::SettingsRoot, names::DirWidth), std::to_string(520 + n));
      QCOMPARE(read(names::SettingsRoot, names::DirHeight), std::to_string(500 + n));
      QCOMPARE(read(names::SettingsRoot, names::DirWindowState), std::string());
      // The stored tree width must match the live tree, whatever width the layout gave it.
      QCOMPARE(read(names::SettingsRoot, names::DirWidthOfShellTree),
               std::to_string(w->ui().stvDirectory->width()));
      ++n;
    }
    // A maximized window stores the maximized state name instead.
    auto w = window();
    w->showMaximized();
    w->close();
    QCOMPARE(read(names::SettingsRoot, names::DirWindowState), std::string(names::StateMaximized));
  }

  void extractRemembersTheFolderOnceInHistory() {
    const QString out = folder("Out");
    auto w = window();
    w->PrepareForExtract(true, true);
    // With true as the first argument, the selected-files choice is enabled and checked.
    QVERIFY(w->ui().rbSelectedFiles->isEnabled() && w->ui().rbSelectedFiles->isChecked());
    w->show();
    w->ui().edToPath->setText(out);
    w->ui().btnExtract->click();
    // Tag 0 marks a finished extract. TargetPath keeps the text as typed, while the last directory
    // and history entry are stored with a trailing separator.
    QCOMPARE(w->Tag(), 0);
    QCOMPARE(w->TargetPath(), out); // as typed
    QCOMPARE(read(names::SettingsRoot, names::LastDirectory), (out + "/").toStdString());
    QCOMPARE(read(names::HistoryDir, "0"), (out + "/").toStdString());

    // The same folder again (now with its separator) adds nothing; a new showing starts at tag 1.
    const QString other = folder("Other");
    // Showing the window again resets the tag to 1 before anything is chosen.
    w->show();
    QCOMPARE(w->Tag(), 1);
    w->ui().edToPath->setText(other + "/");
    w->ui().btnExtract->click();
    w->show();
    w->ui().edToPath->setText(out + "/");
    w->ui().btnExtract->click();
    // An entry already in the history is neither added again nor moved. Out stays at index 0, and
    // Other, added second, is stored under key "1".
    QCOMPARE(w->ui().cbHistoryPath->count(), 2);
    QCOMPARE(w->ui().cbHistoryPath->itemText(0), out + "/");
    QCOMPARE(read(names::HistoryDir, "1"), (other + "/").toStdString());
    // The last directory of this run stays what was read at creation.
    QCOMPARE(w->lastDirectory(), QString());

    // The eleventh distinct folder drops the oldest; "0" to "9" are rewritten oldest first.
    for (int i = 0; i < 9; ++i)
      w->AddToHistory(folder(QString("f%1").arg(i)) + "/");
    // Out, Other and f0 to f8 make eleven distinct folders, so Out, the oldest, is dropped. Of the
    // ten that remain, Other is stored under key "0" and f8 under key "9".
    QCOMPARE(w->ui().cbHistoryPath->count(), 10);
    QCOMPARE(read(names::HistoryDir, "0"), (other + "/").toStdString());
    QCOMPARE(read(names::HistoryDir, "9"), (folder("f8") + "/").toStdString());

    // Empty path and Cancel leave the tag at 1 and write nothing.
    for (auto click : {+[](TGetFolderName& t) { t.ui().btnExtract->click(); },
                       +[](TGetFolderName& t) { t.ui().btnQuit->click(); }}) {
      // Both an Extract with an empty path and Cancel hide the window without counting as an
      // extract.
      w->show();
      w->ui().edToPath->setText(QString());
      click(*w);
      QCOMPARE(w->Tag(), 1);
      QVERIFY(!w->isVisible());
    }
    // The stored last directory is still Out, from the last extract that had a path.
    QCOMPARE(read(names::SettingsRoot, names::LastDirectory), (out + "/").toStdString());
  }

  void showingOpensTheTreeAtTheLastDirectory() {
    const QString deep = folder("a/b/c");
    kxtest::writeFile((deep + "/file.txt").toStdString(), "x");
    // The last directory has a file below it, one history entry exists and one names a missing
    // folder. All are written before the window is built, so it reads them at creation.
    write(names::SettingsRoot, names::LastDirectory, deep + "/");
    write(names::HistoryDir, "0", folder("a") + "/");
    write(names::HistoryDir, "1", sandbox_.path() + "/gone/");
    auto w = window();
    QCOMPARE(w->lastDirectory(), deep + "/");
    // With false, the selected-files choice is disabled and all files is checked instead.
    w->PrepareForExtract(false, true);
    QVERIFY(!w->ui().rbSelectedFiles->isEnabled() && w->ui().rbtnAllFiles->isChecked());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // On showing, the tree selection and the list root both open at the last directory, without
    // its trailing separator.
    QCOMPARE(w->selectedFolder(), deep);
    QCOMPARE(w->listFolder(), deep);

    // A click in the tree puts the clicked folder into the edit.
    QTreeView* tree = w->ui().stvDirectory;
    // Waits until the tree has laid out the current row; before that its rectangle is invalid and
    // the click would miss.
    QTRY_VERIFY(tree->visualRect(tree->currentIndex()).isValid());
    w->ui().edToPath->setText("typed");
    QVERIFY(w->ui().edToPath->font().bold()); // names no folder
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->currentIndex()).center());
    QCOMPARE(w->ui().edToPath->text(), deep);
    QVERIFY(!w->ui().edToPath->font().bold());

    // Up one level selects the parent; the edit keeps its text.
    w->btnUpOneLevelClick();
    QCOMPARE(w->selectedFolder(), folder("a/b"));
    QCOMPARE(w->ui().edToPath->text(), deep);

    // In the list a file leaves the edit alone, a folder replaces it.
    QTreeView* list = w->ui().ShellListView1;
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1); // "c"
    const QString sub = folder("a/b/c2");
    kxtest::writeFile((folder("a/b") + "/z.txt").toStdString(), "x");
    // The new subfolder and file reach the list asynchronously, so the test polls until it shows
    // three rows.
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
    // Finds a list row by its shown name and returns an invalid index when no row matches.
    auto rowNamed = [&](const QString& name) {
      for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
        const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
        if (i.data().toString() == name)
          return i;
      }
      return QModelIndex();
    };
    list->setCurrentIndex(rowNamed("z.txt"));
    QCOMPARE(w->ui().edToPath->text(), deep);
    list->setCurrentIndex(rowNamed("c2"));
    QCOMPARE(w->ui().edToPath->text(), sub);

    // A remembered folder that is gone: a beep and the message, the entry stays.
    ScriptedDialogs user;
    // The scripted answer must match the message text exactly. Index 1 is the entry whose folder,
    // gone, does not exist.
    user.answer("Directory does not exist.", Answer::Ok);
    w->ui().cbHistoryPath->setCurrentIndex(1);
    w->cbHistoryPathClick();
    // Exactly one beep, and the missing entry stays in the history.
    QCOMPARE(user.beeps(), 1);
    QCOMPARE(w->ui().cbHistoryPath->count(), 2);
    // One that exists opens the tree there without touching the edit.
    w->ui().cbHistoryPath->setCurrentIndex(0);
    w->cbHistoryPathClick();
    QCOMPARE(w->selectedFolder(), folder("a"));
    // Opening a history entry moves the tree, but the edit keeps the c2 folder chosen in the list.
    QCOMPARE(w->ui().edToPath->text(), sub);
    QVERIFY(user.allAnswered());

    // Dropping the history down clears the shown choice and shows every entry.
    w->cbHistoryPathDropDown();
    QCOMPARE(w->ui().cbHistoryPath->currentIndex(), -1);
    // With two entries, the visible-item limit is two.
    QCOMPARE(w->ui().cbHistoryPath->maxVisibleItems(), 2);
  }

  void aDriveThatIsNotReadyIsReportedOnce() {
    ScriptedDialogs user;
    auto w = window();
    const QString root = w->treeRoot();
    // Adds a drive entry whose data is a path that does not exist in the sandbox, and scripts the
    // exact not-ready message expected for it.
    w->ui().dcDrive->addItem("gone", sandbox_.path() + "/no-such-mount/");
    user.answer("Drive " + sandbox_.path() + "/no-such-mount/ not ready.", Answer::Ok);
    w->ui().dcDrive->setCurrentIndex(w->ui().dcDrive->count() - 1);
    // Choosing that drive beeps once and leaves the tree at its earlier root.
    QCOMPARE(user.beeps(), 1);
    QCOMPARE(w->treeRoot(), root);
    w->dcDriveChange(); // the same drive again: nothing
    QCOMPARE(user.beeps(), 1);
    // The first drive is ready: the tree shows it.
    w->ui().dcDrive->setCurrentIndex(0);
    // The item data is the root path the tree switches to.
    QCOMPARE(w->treeRoot(), w->ui().dcDrive->itemData(0).toString());
    QVERIFY(user.allAnswered());
  }
};

QTEST_MAIN(TargetWindowTest)
#include "TargetWindowTest.moc"
