// The main window's start-up and close under the offscreen platform: its controls and captions,
// the folders fixed at start-up and their failures, the long-lived windows, the temporary
// folders (numbering, failures, removal), the general error report, that closing writes the
// layout and the program folder and nothing else, and that every control has an accessible name.
// Only the user's answers are scripted; the registry, the folders and the files are real, in
// temporary folders.

#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/TempFolder.h"
#include "app/TfrmMain.h"
#include "dialogs/THourGlass.h"
#include "dialogs/TMessageOutput.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/registry/Registry.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Press.h"
#include "support/Unprivileged.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

const QString kNoWindowsFolder = QStringLiteral(
    "Failing to get folder name of Windows. Qel Kestrix v2.0 cannot get this folder name, it "
    "does not know where to create temporary folder under Windows. This problem is rare. If you "
    "still have problem, contact Author. Press OK to quit.");

void writeFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// Makes `path` impossible to delete or to create entries in: the immutable flag where the file
// system and our rights allow it, else a folder without write permission, which binds every
// user but root (runLocked runs the case as an ordinary user then). undo() takes it back.
struct Undeletable {
  QString path;
  bool immutable = false;
  // Whether the lock binds this process itself.
  bool bindsUs() const { return immutable || ::geteuid() != 0; }
  bool make(const QString& p, bool isFolderItself) {
    path = p;
    const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
    if (immutable)
      return true;
    const QString folder = isFolderItself ? p : QFileInfo(p).absolutePath();
    path = folder;
    return ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
  }
  void undo() {
    if (path.isEmpty())
      return;
    if (immutable) {
      const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0)
        ::close(fd);
    } else {
      ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    path.clear();
  }
  ~Undeletable() { undo(); }
};

// Gives every file and folder under `root` but `kept` (and what lies in it) to `user`, so that an
// ordinary user may change the tree apart from the locked part.
void giveTree(const QString& root, const QString& kept, const kxtest::UserIds& user) {
  const std::filesystem::path keptPath = QFile::encodeName(kept).constData();
  const std::filesystem::path rootPath = QFile::encodeName(root).constData();
  (void)!::lchown(rootPath.c_str(), user.uid, user.gid);
  for (auto it = std::filesystem::recursive_directory_iterator(rootPath);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->path() == keptPath) {
      it.disable_recursion_pending();
      continue;
    }
    (void)!::lchown(it->path().c_str(), user.uid, user.gid);
  }
}

// Runs a permission case where `lock` binds: in this process, or, when the tests run as root
// (whom a read-only folder does not stop), in a child that is an ordinary user. `body` checks
// with QVERIFY/QCOMPARE as usual; a failure in the child (its messages in the child's output)
// fails the case here.
template <typename Body> void runLocked(const Undeletable& lock, Body body) {
  if (lock.bindsUs()) {
    body();
    return;
  }
  const int status = kxtest::runUnprivileged([&] {
    body();
    return QTest::currentTestFailed() ? 1 : 0;
  });
  QVERIFY2(status == 0,
           qPrintable(QString("the case run as an ordinary user ended with %1").arg(status)));
}

// One menu's items as "objectName=caption", separators as "objectName=-".
QStringList itemsOf(const QList<QAction*>& actions) {
  QStringList out;
  for (const QAction* a : actions)
    out << a->objectName() + "=" + (a->isSeparator() ? QString("-") : a->text());
  return out;
}

} // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir sandbox_;
  QString windows_;
  QString registryFile_;
  std::optional<kxtest::EnvGuard> windir_, sysdir_, registry_;

  // An ordinary user running a case in a child must reach the folders inside the sandbox.
  void letOthersIn() {
    QVERIFY(::chmod(QFile::encodeName(sandbox_.path()).constData(), 0755) == 0);
  }

private slots:
  void init() {
    // A fresh Windows folder, system folder and registry file for every case.
    static int n = 0;
    ++n;
    windows_ = sandbox_.path() + QString("/win%1/").arg(n);
    registryFile_ = sandbox_.path() + QString("/reg%1.sqlite").arg(n);
    // Guards put the variables back after each case, also after a failed one.
    windir_.emplace("KESTRIX_WINDIR", windows_.toUtf8().constData());
    sysdir_.emplace("KESTRIX_SYSDIR", (sandbox_.path() + "/sys").toUtf8().constData());
    registry_.emplace("KESTRIX_REGISTRY", registryFile_.toUtf8().constData());
    // The first start's association question is not what these tests are about.
    kx::settings_store::SettingsStore().WriteIniToReg(kx::settings_store::names::SettingsRoot,
                                                      kx::settings_store::names::CheckAssociate,
                                                      kx::settings_store::names::AssociateNo);
  }
  void cleanup() {
    registry_.reset();
    sysdir_.reset();
    windir_.reset();
  }

  void controlsAndCaptions() {
    ScriptedDialogs user; // start-up asks nothing
    TfrmMain frm;
    QCOMPARE(frm.size(), QSize(564, 451));
    QCOMPARE(frm.windowTitle(), QString("Qel Kestrix v2.0"));
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    // The toolbar, left to right, and the hidden SFX button.
    const struct {
      const char* name;
      const char* caption;
      bool visible;
    } buttons[] = {
        {"btnNew", "New", true},       {"btnPopupOpen", "  Open  ", true},
        {"btnClose", "Close", true},   {"btnAddFiles", "Add", true},
        {"btnUnZip", "Extract", true}, {"btnExit", "Exit", true},
        {"btnSFX", "SFX", false},
    };
    QWidget* toolBar = frm.findChild<QWidget*>("ToolBar1");
    QVERIFY(toolBar);
    int lastX = -1;
    for (const auto& b : buttons) {
      auto* button = toolBar->findChild<QToolButton*>(b.name);
      QVERIFY2(button, b.name);
      QCOMPARE(button->text(), QString(b.caption));
      QCOMPARE(button->isVisible(), b.visible);
      QVERIFY(!button->icon().isNull());
      if (b.visible) {
        QVERIFY2(button->x() > lastX, b.name);
        lastX = button->x();
        QVERIFY2(button->width() >= 63, b.name);
      }
    }
    auto* open = frm.findChild<QToolButton*>("btnPopupOpen");
    QCOMPARE(open->menu(), frm.OpenedFilesPopup());
    QCOMPARE(open->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(frm.OpenedFilesPopup()->objectName(), QString("OpenedFilesPopup"));
    QVERIFY(frm.OpenedFilesPopup()->actions().isEmpty());

    // The main menu and its items, in order.
    auto* menuBar = frm.findChild<QMenuBar*>("MainMenu1");
    QVERIFY(menuBar);
    QCOMPARE(itemsOf(menuBar->actions()), QStringList({"=File", "=Actions", "mnuSettings1=Settings",
                                                       "mnuDllVer=Version", "=Help"}));
    QCOMPARE(menuBar->actions()[0]->menu()->objectName(), QString("mnuFile1"));
    QCOMPARE(menuBar->actions()[1]->menu()->objectName(), QString("mnuActions"));
    QCOMPARE(itemsOf(frm.findChild<QMenu*>("mnuFile1")->actions()),
             QStringList({"mnuSubNew1=New archive", "mnuSubOpen1=Open archive",
                          "mnuSubClose1=Close archive", "N3=-", "mnuSubExit=Exit"}));
    QCOMPARE(itemsOf(frm.findChild<QMenu*>("mnuActions")->actions()),
             QStringList({"mnuSubAdd=Add", "mnuSubExtract=Extract", "mnuSubSFX=-", "N4=-",
                          "mnuSubViewComment=View Comment", "mnuSubTest=Test",
                          "mnuAddComment=Add comment"}));
    QCOMPARE(frm.findChild<QAction*>("mnuSubSFX")->text(), QString("-"));
    QCOMPARE(itemsOf(frm.findChild<QMenu*>("mnuHelp")->actions()),
             QStringList({"smHelpFile=Kestrix help", "smAbout=About"}));

    // The list's pop-up menu with its enabled states as designed.
    QMenu* popup = frm.findChild<QMenu*>("PopupMenu1");
    QCOMPARE(popup, frm.PopupMenu1());
    QCOMPARE(itemsOf(popup->actions()),
             QStringList({"mnuOpenedBy=Open with", "N1=-", "mnuDelete=Delete",
                          "mnuAddFilesToZip=Add", "mnuViewComment=View comment", "mnuTest=Test",
                          "pm1AddComment=Add comment", "N2=-", "mnuCloseAchive=Close archive"}));
    QStringList enabled;
    for (const QAction* a : popup->actions())
      if (!a->isSeparator() && a->isEnabled())
        enabled << a->objectName();
    QCOMPARE(enabled, QStringList({"mnuOpenedBy"}));

    // The main list: six captions at their built-in widths.
    auto* list = frm.findChild<QTreeView*>("ListView1");
    QCOMPARE(list, frm.ListView1());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    const QStringList captions{"Name", "Modified", "Size", "Ratio", "Packed", "Path"};
    const int widths[] = {180, 140, 60, 48, 70, 300};
    QCOMPARE(list->model()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
      QCOMPARE(list->header()->sectionSize(c), widths[c]);
    }

    // The bottom strip: the hidden gauge and the status bar's two panels.
    auto* gauge = frm.findChild<QProgressBar*>("Gauge1");
    QVERIFY(gauge && !gauge->isVisible());
    QCOMPARE(gauge->maximumWidth(), 136);
    auto* statusBar = frm.findChild<QStatusBar*>("StatusBar1");
    QVERIFY(statusBar && statusBar->isVisible());
    QVERIFY(statusBar->mapTo(&frm, QPoint(0, 0)).y() >
            list->mapTo(&frm, QPoint(0, list->height())).y() - 1);
    for (int i = 0; i < 2; ++i) {
      auto* panel = statusBar->findChild<QLabel*>(QString("Panel%1").arg(i));
      QVERIFY(panel && panel->isVisible());
      QCOMPARE(panel, frm.StatusPanel(i));
      QVERIFY(panel->text().isEmpty());
    }
    QVERIFY(frm.acceptDrops());
    QCOMPARE(user.calls().size(), std::size_t(0));

    // The listing's own model takes the stand-in's place; the columns keep their widths.
    auto* model = new QStandardItemModel(0, 6, &frm);
    frm.SetListModel(model);
    QCOMPARE(list->model(), model);
    for (int c = 0; c < 6; ++c)
      QCOMPARE(list->header()->sectionSize(c), widths[c]);
  }

  void everyVisibleControlHasAnAccessibleName() {
    ScriptedDialogs user;
    TfrmMain frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.Gauge1()->setVisible(true); // shown while an engine runs
    frm.SetStatusPanelText(0, "/tmp/a.zip");
    auto nameOf = [](QObject* object) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
      return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    // The controls without a caption of their own say what they hold.
    const struct {
      const char* object;
      const char* name;
    } named[] = {
        {"ListView1", "Archive entries"}, {"Gauge1", "Progress"},    {"StatusBar1", "Status"},
        {"Panel0", "Archive path"},       {"Panel1", "Entry count"}, {"ToolBar1", "Toolbar"},
        {"MainMenu1", "Main menu"},       {"btnUnZip", "Extract"},
    };
    for (const auto& n : named) {
      auto* widget = frm.findChild<QWidget*>(n.object);
      QVERIFY2(widget, n.object);
      QCOMPARE(nameOf(widget), QString(n.name));
    }
    QCOMPARE(frm.StatusPanel(0)->accessibleDescription(), QString("/tmp/a.zip"));
    // Every visible control, whatever joins the window later. Parts of a list (its header,
    // viewport, scroll bars) belong to the list's own name.
    int controls = 0;
    for (QWidget* widget : frm.findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(widget) ||
                           qobject_cast<QAbstractItemView*>(widget) ||
                           qobject_cast<QProgressBar*>(widget) || qobject_cast<QLabel*>(widget) ||
                           qobject_cast<QMenuBar*>(widget) || qobject_cast<QStatusBar*>(widget) ||
                           qobject_cast<QAbstractSlider*>(widget) ||
                           qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget);
      bool partOfAList = false;
      for (QWidget* up = widget->parentWidget(); up && up != &frm; up = up->parentWidget())
        partOfAList = partOfAList || qobject_cast<QAbstractScrollArea*>(up);
      if (!control || partOfAList || !widget->isVisible())
        continue;
      ++controls;
      QVERIFY2(!nameOf(widget).trimmed().isEmpty(), qPrintable(widget->objectName()));
    }
    QVERIFY(controls >= 12); // the six visible buttons, list, gauge, bar, panels, menu bar
  }

  void startupState() {
    ScriptedDialogs user;
    TfrmMain frm;
    const QString program = QCoreApplication::applicationDirPath() + "/";
    QCOMPARE(frm.folders().program, program);
    QCOMPARE(frm.folders().windows, windows_);
    QVERIFY(QFileInfo(windows_).isDir());
    QCOMPARE(frm.folders().system, sandbox_.path() + "/sys/");
    QCOMPARE(frm.folders().rootDir, windows_ + "Temp/");
    QVERIFY(frm.shadow().edtFileToUnzip.isEmpty());
    QVERIFY(frm.shadow().edShadow.isEmpty());
    QVERIFY(!frm.shadow().tempFolderMade);
    QVERIFY(frm.shadow().edtUnzipToDir.endsWith('/'));
    QVERIFY(QFileInfo(frm.shadow().edtUnzipToDir).isDir());
    QVERIFY(!frm.application().terminated);
    QVERIFY(!QFileInfo::exists(windows_ + "Temp")); // nothing made before it is needed
  }

  // A first start offers the ".zip" association; Yes makes this program open archives.
  void startupOffersTheAssociation() {
    kxtest::EnvGuard home("HOME", QFile::encodeName(sandbox_.path()).constData());
    kxtest::EnvGuard config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr);
    namespace names = kx::settings_store::names;
    const kx::settings_store::SettingsStore store;
    store.WriteIniToReg(names::SettingsRoot, names::CheckAssociate, "");
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    user.answer("Archives are not associated with Qel Kestrix v2.0. Do you want to make change?",
                Answer::Yes);
    TfrmMain frm;
    QCOMPARE(store.ReadIniFromReg(names::SettingsRoot, names::CheckAssociate), "True");
    QCOMPARE(kx::settings_store::ReadRegString(store.registry(), kx::registry::Hive::ClassesRoot,
                                               names::ShellOpenCommandKey, ""),
             '"' + QCoreApplication::applicationFilePath().toStdString() + "\" \"%1\"");
    QVERIFY(QFile::exists(sandbox_.path() + "/.local/share/applications/kestrix-open-zip.desktop"));
  }

  void startupFolderFailures_data() {
    QTest::addColumn<QByteArray>("windir"); // "" -> the usual sandbox folder
    QTest::addColumn<QByteArray>("sysdir"); // "unset" -> left as set by init()
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("terminated");
    QTest::newRow("Windows folder under a file")
        << QByteArray("BLOCKED") << QByteArray("unset") << kNoWindowsFolder << true;
    QTest::newRow("Windows folder set empty")
        << QByteArray("EMPTY") << QByteArray("unset") << kNoWindowsFolder << true;
    QTest::newRow("no system folder")
        << QByteArray() << QByteArray("EMPTY")
        << QString("Failing to get folder name of Windows System.") << false;
  }
  void startupFolderFailures() {
    QFETCH(QByteArray, windir);
    QFETCH(QByteArray, sysdir);
    QFETCH(QString, box);
    QFETCH(bool, terminated);
    const QString blocker = sandbox_.path() + "/blocker";
    writeFile(blocker);
    if (windir == "BLOCKED")
      windir_->set((blocker + "/win").toUtf8().constData());
    if (windir == "EMPTY")
      windir_->set("");
    if (sysdir == "EMPTY")
      sysdir_->set("");

    ScriptedDialogs user;
    user.answer(box, Answer::Ok);
    kx::app::Program program({});
    QVERIFY(user.allAnswered());
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Message)[0].msgKind,
             terminated ? kx::dialogs::MsgKind::Error : kx::dialogs::MsgKind::Information);
    QCOMPARE(program.frmMain().application().terminated, terminated);
    // The program ends without showing its window, or starts as usual.
    QCOMPARE(program.Start(), !terminated);
    QCOMPARE(program.frmMain().isVisible(), !terminated);
    if (terminated)
      QCOMPARE(program.frmMain().application().exitCode, 1);
    else
      QCOMPARE(program.frmMain().folders().system, QString());
  }

  void programCreatesLongLivedWindows() {
    ScriptedDialogs user;
    kx::app::Program program({});
    TfrmMain& frm = program.frmMain();
    QCOMPARE(frm.MessageOutput(), &program.MessageOutput());
    QCOMPARE(frm.HourGlass(), &program.HourGlass());
    QCOMPARE(program.MessageOutput().windowTitle(), QString("Output message"));
    QCOMPARE(program.HourGlass().windowTitle(), QString("Qel Kestrix v2.0"));
    QVERIFY(program.Start());
    QVERIFY(frm.isVisible());
    QVERIFY(!program.MessageOutput().isVisible());
    QVERIFY(!program.HourGlass().isVisible());
    QVERIFY(user.calls().empty());
  }

  void programEndsWhenMainWindowCloses() {
    ScriptedDialogs user;
    kx::app::Program program({});
    QTimer::singleShot(0, [&] {
      QVERIFY(program.frmMain().isVisible());
      program.HourGlass().show(); // another window still open does not keep the program
      kxtest::press(program.frmMain().findChild<QToolButton*>("btnExit"));
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // a loop that did not end
    QCOMPARE(program.Run(), 0);
    QVERIFY(!program.frmMain().isVisible());
  }

  void tempFolderNumbering_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("made");
    QTest::newRow("none") << QStringList() << "kestrixtmp1";
    QTest::newRow("1 and 2") << QStringList({"kestrixtmp1", "kestrixtmp2"}) << "kestrixtmp3";
    QTest::newRow("gap at 1") << QStringList({"kestrixtmp2"}) << "kestrixtmp1";
    QTest::newRow("gap at 2") << QStringList({"kestrixtmp1", "kestrixtmp3"}) << "kestrixtmp2";
    QTest::newRow("file takes a number") << QStringList({"kestrixtmp1:file"}) << "kestrixtmp2";
    QTest::newRow("10 follows 9") << QStringList({"kestrixtmp1", "kestrixtmp2", "kestrixtmp3",
                                                  "kestrixtmp4", "kestrixtmp5", "kestrixtmp6",
                                                  "kestrixtmp7", "kestrixtmp8", "kestrixtmp9"})
                                  << "kestrixtmp10";
  }
  void tempFolderNumbering() {
    QFETCH(QStringList, present);
    QFETCH(QString, made);
    ScriptedDialogs user;
    TfrmMain frm;
    for (const QString& p : present) {
      if (p.endsWith(":file"))
        writeFile(windows_ + "Temp/" + p.chopped(5));
      else
        QVERIFY(QDir().mkpath(windows_ + "Temp/" + p));
    }
    const QString folder = frm.MakeTemporaryFolder();
    QCOMPARE(folder, windows_ + "Temp/" + made + "/");
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(user.calls().empty());
  }

  void tempFolderFailures() {
    {
      // "Temp" cannot be made: a file holds its name.
      ScriptedDialogs user;
      TfrmMain frm;
      writeFile(windows_ + "Temp");
      user.answer("Unexpected error, fail to create temporary folder under directory of Windows.",
                  Answer::Ok);
      QCOMPARE(frm.MakeTemporaryFolder(), QString());
      QVERIFY(user.allAnswered());
      QCOMPARE(user.calls()[0].msgKind, kx::dialogs::MsgKind::Information);
      QFile::remove(windows_ + "Temp");
    }
    {
      // "Temp" exists but no folder can be made in it.
      ScriptedDialogs user;
      TfrmMain frm;
      QVERIFY(QDir().mkpath(windows_ + "Temp"));
      Undeletable locked;
      QVERIFY(locked.make(windows_ + "Temp", true));
      letOthersIn();
      runLocked(locked, [&] {
        user.answer("Unexpected error. Failing to create a temporary folder under Windows' Temp.",
                    Answer::Ok);
        QCOMPARE(frm.MakeTemporaryFolder(), QString());
        QVERIFY(user.allAnswered());
        QCOMPARE(user.calls()[0].msgKind, kx::dialogs::MsgKind::Error);
      });
    }
  }

  void removalEmptiesNestedReadOnlyAndHidden() {
    ScriptedDialogs user;
    TfrmMain frm;
    const QString folder = frm.MakeTemporaryFolder();
    QVERIFY(!folder.isEmpty());
    const QString outside = sandbox_.path() + "/outside/";
    writeFile(outside + "keep.txt", "keep");
    writeFile(folder + "a.txt");
    writeFile(folder + "readonly.txt");
    writeFile(folder + ".hidden");
    writeFile(folder + "sub/readonly.txt");
    writeFile(folder + "sub/deeper/d.txt");
    QVERIFY(QDir().mkpath(folder + "empty"));
    QVERIFY(QDir().mkpath(folder + "sub/.hiddendir"));
    ::chmod(QFile::encodeName(folder + "readonly.txt").constData(), 0444);
    ::chmod(QFile::encodeName(folder + "sub/readonly.txt").constData(), 0444);
    // Links are removed as links; what they point at stays.
    QVERIFY(QFile::link(outside, folder + "linkdir"));
    QVERIFY(QFile::link(outside + "keep.txt", folder + "sub/linkfile"));

    frm.shadow().edShadow = folder;
    frm.shadow().tempFolderMade = true;
    frm.RemoveTemporaryFolderIfMade();
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(QDir(folder).entryList().join(",")));
    QCOMPARE(frm.shadow().edShadow, folder); // keeps its text
    QVERIFY(QFileInfo(outside + "keep.txt").isFile());
    QVERIFY(user.calls().empty());
  }

  void removalIsGuarded_data() {
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("removed");
    QTest::newRow("made and named") << true << true << true;
    QTest::newRow("flag clear") << false << true << false;
    QTest::newRow("edShadow empty") << true << false << false;
  }
  void removalIsGuarded() {
    QFETCH(bool, made);
    QFETCH(bool, named);
    QFETCH(bool, removed);
    ScriptedDialogs user;
    QString folder;
    {
      TfrmMain frm;
      folder = frm.MakeTemporaryFolder();
      writeFile(folder + "opened.txt");
      frm.shadow().tempFolderMade = made;
      frm.shadow().edShadow = named ? folder : QString();
      // The window's destruction removes the temporary folder under the same guard.
    }
    QCOMPARE(!QFileInfo::exists(folder), removed);
  }

  void undeletableFileIsLeftAndRemovalGoesOn() {
    ScriptedDialogs user;
    TfrmMain frm;
    const QString folder = frm.MakeTemporaryFolder();
    writeFile(folder + "1.txt");
    writeFile(folder + "locked/stuck.txt");
    writeFile(folder + "locked/2.txt");
    writeFile(folder + "z/3.txt");
    Undeletable stuck;
    QVERIFY(stuck.make(folder + "locked/stuck.txt", false));
    if (!stuck.bindsUs()) {
      // The ordinary user may remove everything but what lies in the locked folder.
      letOthersIn();
      const auto ordinary = kxtest::unprivilegedUser();
      QVERIFY(ordinary);
      giveTree(windows_, folder + "locked", *ordinary);
    }
    runLocked(stuck, [&] {
      kx::app::RemoveTempFolder(folder);
      QVERIFY(QFileInfo::exists(folder + "locked/stuck.txt"));
      if (stuck.immutable) // with a read-only folder its other files stay too
        QVERIFY(!QFileInfo::exists(folder + "locked/2.txt"));
      QVERIFY(!QFileInfo::exists(folder + "1.txt"));
      QVERIFY(!QFileInfo::exists(folder + "z"));
    });
    stuck.undo();
    kx::app::RemoveTempFolder(folder);
    QVERIFY(!QFileInfo::exists(folder));
  }

  void closeWritesTheLayout_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit button") << "btnExit";
    QTest::newRow("File, Exit") << "mnuSubExit";
    QTest::newRow("close box") << "close";
  }
  void closeWritesTheLayout() {
    QFETCH(QString, how);
    ScriptedDialogs user;
    QString folder;
    {
      kx::app::Program program({});
      TfrmMain& frm = program.frmMain();
      QVERIFY(program.Start());
      QVERIFY(QTest::qWaitForWindowExposed(&frm));
      folder = frm.MakeTemporaryFolder();
      frm.shadow().edShadow = folder;
      frm.shadow().tempFolderMade = true;
      if (how == "btnExit")
        kxtest::press(frm.findChild<QToolButton*>("btnExit"));
      else if (how == "mnuSubExit")
        kxtest::choose(frm.findChild<QAction*>("mnuSubExit"));
      else
        frm.close();
      QVERIFY(!frm.isVisible());
    }
    QVERIFY(!QFileInfo::exists(folder));
    // Closing stores the layout and the program folder, and nothing else.
    kx::settings_store::SettingsStore store{kx::registry::Registry(registryFile_.toStdString())};
    namespace n = kx::settings_store::names;
    QCOMPARE(store.ReadIniFromReg(n::SettingsRoot, n::WidthName), std::string("180"));
    QCOMPARE(store.ReadIniFromReg(n::SettingsRoot, n::WidthPath), std::string("300"));
    QVERIFY(!store.ReadIniFromReg(n::SettingsRoot, n::MainWidth).empty());
    QCOMPARE(store.ReadIniFromReg(n::SettingsRoot, n::RootDir),
             QCoreApplication::applicationDirPath().toStdString() + "/");
    QCOMPARE(store.ReadIniFromReg(n::SettingsRoot, n::RadioBtnMainScreen), std::string());
    QVERIFY(user.calls().empty());
  }

  void statusPanelsFollowTheWidth() {
    ScriptedDialogs user;
    TfrmMain frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    // A long archive path in panel 0 must not keep the window from shrinking.
    frm.SetStatusPanelText(0, "/" + QString(300, 'a') + "/archive.zip");
    frm.SetStatusPanelText(1, "Files = 12");
    for (int width : {700, 400, 564}) {
      frm.resize(width, 451);
      QTRY_COMPARE(frm.width(), width);
      QTRY_COMPARE(frm.StatusPanel(1)->width(), 100);
      QLabel* p0 = frm.StatusPanel(0);
      QLabel* p1 = frm.StatusPanel(1);
      // Panel 0 takes the rest of the bar up to panel 1, which sits at its right end (only the
      // size grip lies beyond it).
      QTRY_VERIFY2(
          p0->width() > width - 100 - 40 && p0->geometry().right() < p1->x() &&
              p1->geometry().right() > frm.StatusBar1()->width() - 30,
          qPrintable(
              QString("%1 %2 %3").arg(p0->width()).arg(p1->x()).arg(frm.StatusBar1()->width())));
    }
  }

  void errorsEscapingAnOperationAreReported() {
    // A value of the wrong type in the real registry file (one that start-up does not read).
    kx::registry::Registry registry(registryFile_.toStdString());
    const auto key = registry.createKey(kx::registry::Hive::CurrentUser,
                                        kx::settings_store::names::SettingsRoot);
    QVERIFY(key.ok());
    QCOMPARE(key.value.setValue("RootDir", kx::registry::Value::dword(7)),
             kx::registry::Status::Ok);

    ScriptedDialogs user;
    TfrmMain frm;
    user.answer("Invalid data type for 'RootDir'", Answer::Ok);
    bool reachedEnd = false;
    QVERIFY(!kx::app::RunGuarded([&] {
      frm.ReadIniFromReg(kx::settings_store::names::SettingsRoot, "RootDir");
      reachedEnd = true;
    }));
    QVERIFY(!reachedEnd);
    QVERIFY(user.allAnswered());

    // An error escaping an event handler reaches the same report through the application.
    class Thrower : public QObject {
    public:
      TfrmMain* frm = nullptr;
      bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
          frm->ReadIniFromReg(kx::settings_store::names::SettingsRoot, "RootDir");
        return QObject::event(e);
      }
    } thrower;
    thrower.frm = &frm;
    user.answer("Invalid data type for 'RootDir'", Answer::Ok);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Message)[1].msgKind, kx::dialogs::MsgKind::Error);
    QVERIFY(frm.ListView1()); // the program goes on
  }
};

int main(int argc, char** argv) {
  kx::app::KestrixApplication app(argc, argv);
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
