// The add-files browser as a user works it, offscreen, on real folder trees with a registry in a
// temporary file: what is listed and how, sorting, type-ahead, navigation and its messages, the
// folder lists, the remembered add options, and both roles from showing to the caller's result.
#include "addfiles/AddFilesRoles.h"
#include "addfiles/InputMsgBox.h"
#include "addfiles/ShellListView.h"
#include "addfiles/TfrmAddFiles.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/fs/Folders.h"
#include "platform/namespace/NameCodec.h"
#include "settings_store/RegistryNames.h"
#include "support/Files.h"
#include "support/Press.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

using namespace kx::addfiles;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
namespace names = kx::settings_store::names;

namespace {

// Converts a filesystem path to the window's display text through the namespace's name codec, so
// expected names are built the same way the window builds its own.
QString q(const std::filesystem::path& p) {
  return kx::ns::decodeFileName(p.string());
}

} // namespace

// Each slot builds new windows over one shared temporary tree and one registry file, so history
// and remembered options written by one slot are seen by later ones. Slots run in declaration
// order, and the unzip slot's listing of vol depends on the folders earlier slots leave behind.
class AddFilesWindowTest : public QObject {
  Q_OBJECT

  kxtest::TempDir dir_{"kxaddfiles"};
  std::string vol_ = (dir_ / "vol").string();
  kx::settings_store::SettingsStore settings_{kx::registry::Registry(dir_ / "registry.sqlite")};
  // Two volumes are reported, the file system root and the tree's vol folder, which is why the
  // drives folder lists "/" and vol.
  kx::ns::Namespace shell_{
      settings_.registry(), [this] {
        return std::vector<kx::ns::Volume>{{"/", "ext4"}, {vol_ + "/", "ext4"}};
      }};
  // The zip side of "Add": the real option store, callbacks, zip page and folder walk.
  kx::engine::ZipOptionStore options_;
  kx::engine::EngineCallbacks callbacks_;
  kx::engine::ZipPage page_;
  // The walk fills the same list the zip page holds, so filesToZip_ shows exactly what the window
  // hands over.
  kx::engine::FolderWalk walk_{page_.lboFilesToZip, [] {}};
  QStringList& filesToZip_ = page_.lboFilesToZip;

  std::unique_ptr<TfrmAddFiles> makeWindow() {
    return std::make_unique<TfrmAddFiles>(shell_, settings_, options_, callbacks_, page_, walk_);
  }
  // Names are read from the listing, so they come in listing order, not in the view's scroll
  // position.
  static QStringList shownNames(const TfrmAddFiles& w) {
    QStringList out;
    for (int i = 0; i < w.listing().count(); ++i)
      out << w.listing().ItemAt(i).DisplayName;
    return out;
  }
  static int rowOf(const TfrmAddFiles& w, const QString& name) {
    // Gives -1 for a name that is not listed, which select turns into a failure.
    return int(shownNames(w).indexOf(name));
  }
  static QVariant cell(const TfrmAddFiles& w, const QString& name, int column, int role) {
    const QAbstractItemModel* m = w.ListView()->report()->model();
    return m->data(m->index(rowOf(w, name), column), role);
  }
  // Rows are added to the selection without clearing it, so several calls build up one selection.
  static void select(TfrmAddFiles& w, const QStringList& items) {
    const QAbstractItemModel* m = w.ListView()->report()->model();
    for (const QString& name : items) {
      QVERIFY2(rowOf(w, name) >= 0, qPrintable(name));
      w.ListView()->selectionModel()->select(
          m->index(rowOf(w, name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Scrolls first so the click lands on a visible row and goes through the view's own mouse
  // handling.
  static void clickRow(TfrmAddFiles& w, const QString& name) {
    QTreeView* view = w.ListView()->report();
    const QModelIndex index = view->model()->index(rowOf(w, name), 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  }
  // qFatal stops the whole run, so a renamed control is reported by name instead of being
  // dereferenced as null.
  template <class T> static T* control(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    if (!c)
      qFatal("no control %s", name);
    return c;
  }

private slots:
  void initTestCase() {
    // The sizes folder tests rounding at 0, 1024 and 1025 bytes. The zips folder mixes extension
    // letter case with a double extension. The add folder nests two levels for the recursive add.
    kxtest::writeFile(dir_ / "vol/sizes/zero.txt", "");
    kxtest::writeFile(dir_ / "vol/sizes/k1024.bin", std::string(1024, 'x'));
    kxtest::writeFile(dir_ / "vol/sizes/k1025.bin", std::string(1025, 'x'));
    std::filesystem::create_directory(dir_ / "vol/sizes/sub");
    for (const char* n : {"a.zip", "B.ZIP", "c.Zip", "d.txt", "e.zip.txt"})
      kxtest::writeFile(dir_ / "vol/zips" / n, "x");
    std::filesystem::create_directory(dir_ / "vol/zips/folder");
    for (const char* n : {"f1.txt", "f2.txt", "f3.txt", "dir/x.txt", "dir/deeper/y.txt"})
      kxtest::writeFile(dir_ / "vol/add" / n, "x");
    kxtest::writeFile(dir_ / "vol/a.zip", "x");
  }

  // Each named control and both list views must expose a non-empty accessible name.
  void everyControlHasAnAccessibleName() {
    auto w = makeWindow();
    w->show();
    const char* controls[] = {"btnBrowse",
                              "btnBack",
                              "btnLargeIcons",
                              "btnSmallIcons",
                              "btnList",
                              "btnReport",
                              "cbUpper",
                              "cbPath",
                              "cbCompressRatio",
                              "chAddWithDir",
                              "chOverwriteWithNew",
                              "btnComment",
                              "chKeepAboveSet",
                              "btnAdd",
                              "btnCancelAdd",
                              "btnAll",
                              "btnShowZips",
                              "btnHideFolders",
                              "btnUnzipThis",
                              "btnCancelUnzipThis",
                              "edPath"};
    QList<QWidget*> widgets;
    for (const char* name : controls)
      widgets << control<QWidget>(*w, name);
    widgets << w->ListView()->report() << w->ListView()->icons();
    for (QWidget* c : widgets) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
      QVERIFY(a);
      QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(c->objectName()));
    }
  }

  void startsAtTheDrivesFolderAndGoesBackToItFromAVolume() {
    ScriptedDialogs user;
    auto w = makeWindow();
    // The virtual drives folder shows as "Computer" but reports "Computer/" as its path.
    QCOMPARE(w->currentPathText(), QString("Computer"));
    QCOMPARE(w->CurrentFolderPath(), QString("Computer/"));
    QCOMPARE(control<QComboBox>(*w, "cbUpper")->itemText(0), QString("Computer"));
    QCOMPARE(shownNames(*w), QStringList({"/", q(vol_)}));

    select(*w, {q(vol_)});
    // Entering a folder clears the selection.
    w->ListViewDblClick();
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/");
    QVERIFY(shownNames(*w).contains("sizes"));
    QVERIFY(w->ListView()->selectedRows().isEmpty());
    // Backspace goes up one level; from a volume root that is the drives folder, with no beep.
    QTest::keyClick(w->ListView()->report(), Qt::Key_Backspace);
    QCOMPARE(w->currentPathText(), QString("Computer"));
    QCOMPARE(user.beeps(), 0);
    // Back at the top level has nowhere to go and beeps once.
    w->btnBackClick();
    QCOMPARE(user.beeps(), 1);
    QCOMPARE(w->currentPathText(), QString("Computer"));
    // Files are not opened by a double click.
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/sizes");
    select(*w, {"zero.txt"});
    // Return on a file acts like a double click and leaves the folder unchanged.
    QTest::keyClick(w->ListView()->report(), Qt::Key_Return);
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/sizes/");
  }

  void sizesFiltersAndSorting() {
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/sizes");
    // Folders come first, then files in name order; the sizes of 0, 1024 and 1025 bytes show as
    // 1KB, 1KB and 2KB, and a folder has no size.
    QCOMPARE(shownNames(*w), QStringList({"sub", "k1024.bin", "k1025.bin", "zero.txt"}));
    QCOMPARE(cell(*w, "zero.txt", 1, Qt::DisplayRole).toString(), QString("1KB"));
    QCOMPARE(cell(*w, "k1024.bin", 1, Qt::DisplayRole).toString(), QString("1KB"));
    QCOMPARE(cell(*w, "k1025.bin", 1, Qt::DisplayRole).toString(), QString("2KB"));
    QCOMPARE(cell(*w, "sub", 1, Qt::DisplayRole).toString(), QString());
    QCOMPARE(cell(*w, "k1025.bin", 4, Qt::DisplayRole).toString(), QString("A"));
    QVERIFY(!cell(*w, "k1025.bin", 3, Qt::DisplayRole).toString().isEmpty());

    const struct {
      QString filter;
      QStringList names;
    } filters[] = {{"*.*", {"folder"}},
                   {".zip", {"folder", "a.zip", "B.ZIP", "c.Zip"}},
                   {".*", {"folder", "a.zip", "B.ZIP", "c.Zip", "d.txt", "e.zip.txt"}}};
    // Each filter takes effect on the next listing, so the folder is listed again after every
    // change.
    for (const auto& f : filters) {
      w->SetFilterForListView(f.filter);
      w->GoToFolderPath(q(vol_) + "/zips");
      QCOMPARE(shownNames(*w), f.names);
    }

    // The window must be shown and exposed for header clicks to land on real sections.
    w->resize(569, 499);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QHeaderView* header = w->ListView()->report()->header();
    const auto clickHeader = [&](int section) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    const auto caption = [&](int section) {
      return header->model()->headerData(section, Qt::Horizontal).toString();
    };
    // A first click on Name sorts descending, because the listing starts in ascending name order.
    clickHeader(0);
    QCOMPARE(caption(0), QString("Name  z - a"));
    QCOMPARE(shownNames(*w).first(), QString("e.zip.txt"));
    clickHeader(0);
    QCOMPARE(caption(0), QString("Name  a - z"));
    QCOMPARE(shownNames(*w).first(), QString("folder"));
    // Clicks on Size and the third column do not sort: the Name caption keeps its direction and
    // Size stays plain.
    clickHeader(1);
    clickHeader(2);
    QCOMPARE(caption(0), QString("Name  a - z"));
    QCOMPARE(caption(1), QString("Size"));
    // One direction flag for both columns: the next click on "Modified" sorts descending.
    clickHeader(3);
    QCOMPARE(caption(3), QString("Modified  o - r"));
    QCOMPARE(caption(0), QString("Name"));
    // A new listing is in name order again and the captions are plain.
    w->RefreshListView();
    QCOMPARE(caption(3), QString("Modified"));
    QCOMPARE(w->listing().sortColumn, 0);
  }

  // 3000 files leave most rows off screen; DetailsPending marks a row whose details have not been
  // read yet.
  void detailsAreFetchedOnlyForRowsOnScreen() {
    for (int i = 0; i < 3000; ++i)
      kxtest::writeFile(
          dir_ / "vol/many" / QString("file%1.txt").arg(i, 5, 10, QChar('0')).toStdString(), "");
    auto w = makeWindow();
    w->resize(569, 499);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/many");
    QCOMPARE(w->listing().count(), 3000);
    QTreeView* view = w->ListView()->report();
    const auto fetched = [&] {
      int n = 0;
      for (int i = 0; i < w->listing().count(); ++i)
        n += !w->listing().ItemAt(i).DetailsPending;
      return n;
    };
    view->viewport()->repaint();
    // The viewport's row capacity plus two, for partly visible rows at either edge.
    const int onScreen = view->viewport()->height() / view->sizeHintForRow(0) + 2;
    QVERIFY(fetched() > 0);
    QVERIFY2(fetched() <= onScreen, qPrintable(QString::number(fetched())));
    // After scrolling to the end, the last row has its details and a middle row still has none, so
    // only painted rows are fetched.
    view->scrollToBottom();
    view->viewport()->repaint();
    QVERIFY(!w->listing().ItemAt(2999).DetailsPending);
    QVERIFY(w->listing().ItemAt(1500).DetailsPending);
    QVERIFY2(fetched() <= 2 * onScreen, qPrintable(QString::number(fetched())));
    // The folder is removed so later listings of vol do not include it.
    std::filesystem::remove_all(dir_ / "vol/many");
  }

  void hiddenReadOnlyAndSystemItemsAreDrawnApart() {
    // A leading-dot name gives hidden, mode 0444 gives read-only and a FIFO gives system, which
    // covers the H, R and S cases on this file system.
    kxtest::writeFile(dir_ / "vol/draw/.hidden.txt", "x");
    kxtest::writeFile(dir_ / "vol/draw/plain.txt", "x");
    kxtest::writeFile(dir_ / "vol/draw/ro.txt", "x");
    QVERIFY(::chmod((dir_ / "vol/draw/ro.txt").c_str(), 0444) == 0);
    QVERIFY(::mkfifo((dir_ / "vol/draw/pipe").c_str(), 0644) == 0);
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/draw");
    const QPalette palette = QGuiApplication::palette();
    QCOMPARE(cell(*w, "ro.txt", 0, Qt::ForegroundRole).value<QColor>(),
             palette.color(QPalette::Disabled, QPalette::Text));
    QCOMPARE(cell(*w, "ro.txt", 4, Qt::DisplayRole).toString(), QString("RA"));
    // The read-only grey applies to the name column only; column 2 uses the normal window text
    // colour.
    QCOMPARE(cell(*w, "ro.txt", 2, Qt::ForegroundRole).value<QColor>(),
             palette.color(QPalette::WindowText));
    QCOMPARE(cell(*w, "pipe", 0, Qt::ForegroundRole).value<QColor>(),
             palette.color(QPalette::Highlight));
    QCOMPARE(cell(*w, "pipe", 4, Qt::DisplayRole).toString(), QString("S"));
    for (int column = 0; column < 5; ++column)
      QVERIFY(cell(*w, ".hidden.txt", column, Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(!cell(*w, "plain.txt", 0, Qt::FontRole).value<QFont>().strikeOut());
    // A plain file sets no foreground, leaving the view's default colour.
    QVERIFY(!cell(*w, "plain.txt", 0, Qt::ForegroundRole).isValid());
    // Write permission is restored on ro.txt after the checks.
    QVERIFY(::chmod((dir_ / "vol/draw/ro.txt").c_str(), 0644) == 0);
  }

  void typeAheadWrapsToTheTop() {
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/zips");
    QTreeView* view = w->ListView()->report();
    // keyboardSearch starts after the current row and wraps. From d.txt, "A" wraps to a.zip
    // regardless of case; a letter with no match leaves the current row.
    const auto search = [&](int from, const QString& text) {
      view->setCurrentIndex(view->model()->index(from, 0));
      // A pause longer than the typing interval starts a new search.
      QTest::qWait(QApplication::keyboardInputInterval() + 50);
      view->keyboardSearch(text);
      return view->currentIndex().row();
    };
    QCOMPARE(search(0, "e"), rowOf(*w, "e.zip.txt")); // the last item
    QCOMPARE(search(rowOf(*w, "d.txt"), "A"), rowOf(*w, "a.zip"));
    QCOMPARE(search(0, "x"), 0); // no match leaves the current row
  }

  void foldersTypedChosenAndRevisited() {
    ScriptedDialogs user;
    auto w = makeWindow();
    auto* cbPath = control<QComboBox>(*w, "cbPath");
    auto* cbUpper = control<QComboBox>(*w, "cbUpper");
    w->show();
    cbPath->setEditText(q(vol_) + "/add");
    // Return in the path combo's editor navigates to the typed folder.
    QTest::keyClick(cbPath->lineEdit(), Qt::Key_Return);
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/add/");
    // A path that is no folder is ignored without a word.
    cbPath->setEditText(q(vol_) + "/nowhere");
    QTest::keyClick(cbPath->lineEdit(), Qt::Key_Return);
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/add/");
    // No dialog of any kind was shown for the bad path.
    QCOMPARE(user.calls().size(), std::size_t(0));

    // Visited folders, newest first; the virtual drives folder is revisited through its ID.
    QCOMPARE(cbUpper->itemText(0), q(vol_) + "/add");
    QCOMPARE(cbUpper->itemText(1), QString("Computer"));
    cbUpper->setCurrentIndex(1);
    // cbUpperClick goes to the entry the combo box currently shows.
    w->cbUpperClick();
    QCOMPARE(w->currentPathText(), QString("Computer"));
    // Twelve alternating visits cap the list at ten entries, with the last visit (add, at i = 11)
    // first.
    for (int i = 0; i < 12; ++i)
      w->GoToFolderPath(i % 2 ? q(vol_) + "/add" : q(vol_) + "/zips");
    QCOMPARE(cbUpper->count(), 10);
    QCOMPARE(cbUpper->itemText(0), q(vol_) + "/add");
    QCOMPARE(cbUpper->itemText(1), q(vol_) + "/zips");
  }

  void viewStylesBrowseButtonAndUnreadableVolumes() {
    ScriptedDialogs user;
    // Any dialog the script did not expect fails the slot at once.
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/zips");
    select(*w, {"d.txt"});
    // Every style shows the same rows and keeps the selection.
    const struct {
      const char* button;
      ViewStyle style;
      QListView::ViewMode mode;
    } styles[] = {{"btnLargeIcons", ViewStyle::LargeIcons, QListView::IconMode},
                  {"btnSmallIcons", ViewStyle::SmallIcons, QListView::ListMode},
                  {"btnList", ViewStyle::List, QListView::ListMode}};
    // All three icon styles use the icon widget and differ only in view mode; the selected row
    // carries over.
    for (const auto& s : styles) {
      QTest::mouseClick(control<QToolButton>(*w, s.button), Qt::LeftButton);
      QCOMPARE(w->ListView()->viewStyle(), s.style);
      QCOMPARE(w->ListView()->currentWidget(), w->ListView()->icons());
      QCOMPARE(w->ListView()->icons()->viewMode(), s.mode);
      QCOMPARE(w->ListView()->selectedRows(), QList<int>({rowOf(*w, "d.txt")}));
    }
    QTest::mouseClick(control<QToolButton>(*w, "btnReport"), Qt::LeftButton);
    QCOMPARE(w->ListView()->currentWidget(), w->ListView()->report());

    // The browse button goes to the chosen folder; cancelling it changes nothing.
    user.answerFolder(q(vol_) + "/add");
    QTest::mouseClick(control<QToolButton>(*w, "btnBrowse"), Qt::LeftButton);
    // The browse button is connected for queued delivery, so the press only takes effect when
    // queued commands run.
    kxtest::runQueuedCommands();
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/add/");
    user.answerFolder(std::nullopt);
    QTest::mouseClick(control<QToolButton>(*w, "btnBrowse"), Qt::LeftButton);
    kxtest::runQueuedCommands();
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/add/");
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Folder).front().caption,
             QString("Select Directory"));

    // Opening a drop-down list clears the combo's text.
    auto* cbPath = control<QComboBox>(*w, "cbPath");
    cbPath->setEditText("typed");
    cbPath->showPopup();
    QCOMPARE(cbPath->currentText(), QString());
    cbPath->hidePopup();

    // A volume that cannot be read: no message, the list and the folder stay as they were.
    kx::ns::Namespace shell(settings_.registry(), [] {
      return std::vector<kx::ns::Volume>{{"/", "ext4"}, {"/nonexistent-kx-volume/", "ext4"}};
    });
    TfrmAddFiles drives(shell, settings_, options_, callbacks_, page_, walk_);
    const QStringList before = shownNames(drives);
    QCOMPARE(before, QStringList({"/", "/nonexistent-kx-volume"}));
    select(drives, {"/nonexistent-kx-volume"});
    drives.ListViewDblClick();
    QCOMPARE(shownNames(drives), before);
    QCOMPARE(drives.currentPathText(), QString("Computer"));
    QVERIFY(user.messageTexts().isEmpty());
  }

  // The arrow keys write the current file's full path into edPath only while the Unzip page shows.
  // From a.zip, Down reaches B.ZIP on the Add page with no effect, then c.Zip on the Unzip page.
  void keysInTheListFillTheFileOnlyOnTheUnzipPage() {
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/zips");
    w->show();
    QTreeView* view = w->ListView()->report();
    view->setFocus();
    w->ShowPage(TfrmAddFiles::Page::Add);
    view->setCurrentIndex(view->model()->index(rowOf(*w, "a.zip"), 0));
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(w->edPathText(), QString());
    w->ShowPage(TfrmAddFiles::Page::Unzip);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(w->edPathText(), q(vol_) + "/zips/c.Zip");
  }

  void addingHandsOverTheSelectionInListOrder() {
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    auto w = makeWindow();
    options_.edtLevel = "1";
    options_.chJunkDir = true;
    options_.chUpdate = false;
    // ShowForAdding runs the window modally; this handler acts as the user while it is shown.
    user.answerModal("TfrmAddFiles", [&](QDialog&) {
      QCOMPARE(w->windowTitle(), QString("Add files"));
      w->GoToFolderPath(q(vol_) + "/add");
      // Nothing selected: the window says so and stays, and no option changes.
      QTest::mouseClick(control<QPushButton>(*w, "btnAdd"), Qt::LeftButton);
      kxtest::runQueuedCommands();
      QVERIFY(w->isVisible());
      QCOMPARE(options_.edtLevel, QString("1"));
      // The selection order differs from the listing order. The result follows the listing,
      // expands dir recursively and replaces the left-over entry.
      select(*w, {"f3.txt", "dir", "f1.txt", "f2.txt"});
      QTest::mouseClick(control<QPushButton>(*w, "btnAdd"), Qt::LeftButton);
      kxtest::runQueuedCommands();
      QVERIFY(!w->isVisible());
    });
    user.answer("Selected nothing. Please try again.", Answer::Ok);
    // A stale entry checks that adding replaces the list rather than appending to it.
    filesToZip_ = QStringList{"left over"};
    QVERIFY(ShowForAdding(*w, page_));
    const QString add = q(vol_) + "/add/";
    QCOMPARE(filesToZip_, QStringList({add + "dir/deeper/y.txt", add + "dir/x.txt", add + "f1.txt",
                                       add + "f2.txt", add + "f3.txt"}));
    // "Normal", with directories, overwrite if newer.
    QCOMPARE(options_.edtLevel, QString("6"));
    // The window's own defaults override the options set before showing: level 6, directories
    // kept, newer files overwrite.
    QVERIFY(!options_.chJunkDir);
    QVERIFY(options_.chUpdate);
    QVERIFY(options_.chSystem);
    QCOMPARE(user.beeps(), 1);
    QVERIFY(user.allAnswered());

    // Cancel gathers nothing.
    user.answerModal("TfrmAddFiles", [&](QDialog&) {
      QTest::mouseClick(control<QPushButton>(*w, "btnCancelAdd"), Qt::LeftButton);
    });
    // Cancel returns false and leaves the list empty.
    QVERIFY(!ShowForAdding(*w, page_));
    QVERIFY(filesToZip_.isEmpty());
  }

  void theCommentButtonAsksForTheArchiveComment() {
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    auto w = makeWindow();
    user.answerModal("TInputMsg", [&](QDialog& window) {
      // The comment dialog is parented to the window; its two lines come back joined by CR LF and
      // chComment is set.
      QCOMPARE(window.parentWidget(), w.get());
      auto& input = static_cast<TInputMsg&>(window);
      input.Memo1()->setPlainText("about\nthis");
      kxtest::press(input.btnOK());
    });
    QTest::mouseClick(control<QPushButton>(*w, "btnComment"), Qt::LeftButton);
    kxtest::runQueuedCommands();
    QVERIFY(user.allAnswered());
    QVERIFY(options_.chComment);
    QCOMPARE(callbacks_.Get_Msg_Of_Comment(), QString("about\r\nthis"));
  }

  void namesThatAreNotPlainTextAreAddedAsOnDisk() {
    ScriptedDialogs user;
    // A newline, a star and bytes that are not valid UTF-8 in file names; each handed-over path
    // must encode back to a file that exists.
    const std::string names[] = {"new\nline.txt", "star*.zip", "bad\xff\xfe.txt"};
    for (const std::string& n : names)
      kxtest::writeFile(dir_ / "vol/odd" / n, "x");
    auto w = makeWindow();
    w->SetFilterForListView(".*");
    w->GoToFolderPath(q(vol_) + "/odd");
    QCOMPARE(w->listing().count(), 3);
    select(*w, shownNames(*w));
    filesToZip_.clear();
    w->btnAddClick();
    QCOMPARE(filesToZip_.size(), 3);
    for (const QString& f : filesToZip_)
      QVERIFY(kx::fs::fileExists(kx::ns::encodeFileName(f)));
  }

  void aFolderThatVanishedGivesAMessage() {
    ScriptedDialogs user;
    std::filesystem::create_directories(dir_ / "vol/vanish/victim");
    auto w = makeWindow();
    w->GoToFolderPath(q(vol_) + "/vanish");
    // The folder disappears after listing, so the double click gets the system's error text and
    // the current folder stays.
    std::filesystem::remove(dir_ / "vol/vanish/victim");
    select(*w, {"victim"});
    user.answer(Answer::Ok);
    w->ListViewDblClick();
    QCOMPARE(user.messageTexts(), QStringList({"No such file or directory"}));
    QCOMPARE(w->CurrentFolderPath(), q(vol_) + "/vanish/");
  }

  void unzipRoleHidesFoldersAndRemembersTheFolder() {
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    auto w = makeWindow();
    auto* hide = control<QPushButton>(*w, "btnHideFolders");
    user.answerModal("TfrmAddFiles", [&](QDialog&) {
      QCOMPARE(w->windowTitle(), QString("Unzip"));
      w->GoToFolderPath(q(vol_));
      // With folders shown, vol lists the folders earlier slots created and then a.zip.
      QCOMPARE(shownNames(*w),
               QStringList({"add", "draw", "odd", "sizes", "vanish", "zips", "a.zip"}));
      QTest::mouseClick(hide, Qt::LeftButton);
      QCOMPARE(shownNames(*w), QStringList({"a.zip"}));
      w->GoToFolderPath(q(vol_) + "/zips");
      // With folders still hidden, All shows every file; Show Zips keeps the three zip names in
      // any letter case.
      QTest::mouseClick(control<QPushButton>(*w, "btnAll"), Qt::LeftButton);
      QCOMPARE(shownNames(*w), QStringList({"a.zip", "B.ZIP", "c.Zip", "d.txt", "e.zip.txt"}));
      QTest::mouseClick(control<QPushButton>(*w, "btnShowZips"), Qt::LeftButton);
      QCOMPARE(shownNames(*w), QStringList({"a.zip", "B.ZIP", "c.Zip"}));
      // The first click brings the folders back and the second hides them again; the folder
      // changes below run with folders hidden.
      QTest::mouseClick(hide, Qt::LeftButton);
      QCOMPARE(shownNames(*w), QStringList({"folder", "a.zip", "B.ZIP", "c.Zip"}));
      QTest::mouseClick(hide, Qt::LeftButton);
      w->GoToFolderPath(q(vol_));
      // A missing file: said so, the window stays.
      control<QLineEdit>(*w, "edPath")->setText(q(vol_) + "/missing.zip");
      QTest::mouseClick(control<QPushButton>(*w, "btnUnzipThis"), Qt::LeftButton);
      kxtest::runQueuedCommands();
      QVERIFY(w->isVisible());
      // Clicking a row puts its full path into edPath.
      clickRow(*w, "a.zip");
      QCOMPARE(w->edPathText(), q(vol_) + "/a.zip");
      QTest::mouseClick(control<QPushButton>(*w, "btnUnzipThis"), Qt::LeftButton);
      kxtest::runQueuedCommands();
    });
    // The scripted answer for the missing-file message.
    user.answer("File does not exist.", Answer::Ok);
    // Success returns the chosen path and sets tag 0; on close, the hide button is unchecked and
    // the flags are back to listing folders.
    QCOMPARE(ShowForUnzip(*w), std::optional<QString>(q(vol_) + "/a.zip"));
    QCOMPARE(w->tag(), 0);
    QVERIFY(!hide->isChecked());
    QCOMPARE(w->listing().enumerationFlags, FlagsWithFolders);
    // The volume's root is the history entry, without a trailing separator.
    QCOMPARE(settings_.ReadIniFromReg(names::HistoryFolder, "0"), vol_);

    // Closing by the close box after an earlier success opens nothing.
    user.answerModal("TfrmAddFiles");
    // Closing without choosing gives nothing and tag 1; the listing stays at vol.
    QCOMPARE(ShowForUnzip(*w), std::nullopt);
    QCOMPARE(w->tag(), 1);
    QVERIFY(shownNames(*w).contains("add"));

    // The next window lists the history in cbPath, and choosing the entry lists that root.
    auto next = makeWindow();
    auto* cbPath = control<QComboBox>(*next, "cbPath");
    QCOMPARE(cbPath->itemText(0), q(vol_));
    cbPath->setCurrentIndex(0);
    // Choosing the history entry lists that root and keeps the entry's text in the combo box.
    next->cbPathClick();
    QCOMPARE(next->CurrentFolderPath(), q(vol_) + "/");
    QCOMPARE(cbPath->currentText(), q(vol_));
    QVERIFY(user.allAnswered());
  }

  void anArchiveGoneBeforeTheCallerOpensItIsReported() {
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    kxtest::writeFile(dir_ / "vol/gone/soon.zip", "x");
    auto w = makeWindow();
    user.answerModal("TfrmAddFiles", [&](QDialog&) {
      w->GoToFolderPath(q(vol_) + "/gone");
      // The archive vanishes after the window closes but before ShowForUnzip returns; the result
      // is nothing, tag 0, one beep and the message.
      clickRow(*w, "soon.zip");
      QTest::mouseClick(control<QPushButton>(*w, "btnUnzipThis"), Qt::LeftButton);
      kxtest::runQueuedCommands();
      QVERIFY(!w->isVisible());
      std::filesystem::remove(dir_ / "vol/gone/soon.zip");
    });
    user.answer("File does not exist.", Answer::Ok);
    QCOMPARE(ShowForUnzip(*w), std::nullopt);
    QCOMPARE(w->tag(), 0);
    QCOMPARE(user.beeps(), 1);
    QVERIFY(user.allAnswered());
  }

  void addOptionsAreRememberedAsTheUserLeavesThem() {
    {
      auto w = makeWindow();
      w->show();
      auto* withDir = control<QCheckBox>(*w, "chAddWithDir");
      withDir->setFocus();
      // Space toggles the focused check box, and the stored value changes at once, without closing
      // the window.
      QTest::keyClick(withDir, Qt::Key_Space);
      QVERIFY(!withDir->isChecked());
      QCOMPARE(settings_.ReadIniFromReg(names::SettingsRoot, names::CheckAddWithDir), "0");
      auto* keep = control<QCheckBox>(*w, "chKeepAboveSet");
      // The click at 6 pixels from the left lands on the check box's indicator.
      QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(6, keep->height() / 2));
      QCOMPARE(settings_.ReadIniFromReg(names::SettingsRoot, names::CheckKeepAboveSet), "1");
      control<QComboBox>(*w, "cbCompressRatio")->setCurrentIndex(3);
      QCOMPARE(settings_.ReadIniFromReg(names::SettingsRoot, names::IndexOfCompressRatio), "3");
    }
    // A new window reads the stored values back; chOverwriteWithNew keeps its default, checked.
    auto w = makeWindow();
    QVERIFY(!control<QCheckBox>(*w, "chAddWithDir")->isChecked());
    QVERIFY(control<QCheckBox>(*w, "chOverwriteWithNew")->isChecked());
    QVERIFY(control<QCheckBox>(*w, "chKeepAboveSet")->isChecked());
    QCOMPARE(control<QComboBox>(*w, "cbCompressRatio")->currentIndex(), 3);
  }
};

// Runs every private slot in declaration order within one application object.
QTEST_MAIN(AddFilesWindowTest)
#include "AddFilesWindowTest.moc"
