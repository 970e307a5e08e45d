// Opening entries as the main window does it: the real unzip engine extracts into the run's
// temporary folder, the real shell "open" hands the file to the default application of a desktop
// of the test's own (a recorder script), and "Open with" starts a chosen program through its
// short path.
#include "app/TfrmMain.h"
#include "browser/ArchiveOpening.h"
#include "dialogs/TMessageOutput.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/Press.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <list>
#include <optional>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

using kxtest::qpath;

QStringList readLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes how it was started ($0, then its arguments, one a line) to `out`.
std::string recorder(const std::filesystem::path& out) {
  return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + kxtest::quote(out.string() + ".tmp") +
         " && mv " + kxtest::quote(out.string() + ".tmp") + " " + kxtest::quote(out.string()) +
         "\n";
}

// A desktop of the test's own: empty XDG folders, the system's MIME database alone, and a
// default application for text files that records what it was given.
class Desktop {
public:
  explicit Desktop(const kxtest::TempDir& dir) : root_(dir / "desktop") {
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                               QStandardPaths::LocateDirectory);
    std::filesystem::create_directories(root_ / "mimeonly");
    std::filesystem::create_directory_symlink(mime.toStdString(), root_ / "mimeonly/mime");
    const std::pair<const char*, std::filesystem::path> vars[] = {
        {"XDG_CONFIG_HOME", root_ / "config"},
        {"XDG_CONFIG_DIRS", root_ / "etc"},
        {"XDG_DATA_HOME", root_ / "data"},
        {"XDG_DATA_DIRS", root_ / "mimeonly"},
    };
    for (const auto& [var, value] : vars)
      env_.emplace_back(var, value.c_str());
    kxtest::writeFile(root_ / "viewer.sh", recorder(opened()));
    std::filesystem::permissions(root_ / "viewer.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    kxtest::writeFile(root_ / "data/applications/viewer.desktop",
                      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                          (root_ / "viewer.sh").string() + " %f\n");
    kxtest::writeFile(root_ / "config/mimeapps.list",
                      "[Default Applications]\ntext/plain=viewer.desktop\n");
  }
  std::filesystem::path opened() const { return root_ / "opened.txt"; }

private:
  std::filesystem::path root_;
  std::list<kxtest::EnvGuard> env_;
};

} // namespace

class OpenEntryTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  struct Window {
    TMessageOutput output;
    TfrmMain frm;
    explicit Window(const std::filesystem::path& archive) {
      frm.SetLongLivedWindows(&output, nullptr);
      frm.ListArchive(qpath(archive));
    }
    QModelIndex row(const QString& stored) {
      QAbstractItemModel* model = frm.ListView1()->model();
      for (int r = 0; r < model->rowCount(); ++r) {
        const QString folder = model->index(r, 5).data().toString();
        const QString name = model->index(r, 0).data().toString();
        if ((folder.isEmpty() ? name : folder + QLatin1Char('/') + name) == stored)
          return model->index(r, 0);
      }
      return {};
    }
    void select(const QString& stored) {
      frm.ListView1()->selectionModel()->select(row(stored), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    }
    void doubleClick(const QString& stored) {
      if (!frm.isVisible()) {
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
      }
      select(stored);
      QTreeView* list = frm.ListView1();
      const QRect cell = list->visualRect(row(stored));
      // A double click is a press and release, then the second press that the view sees as one.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
      kxtest::runQueuedCommands();
    }
  };

  static void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

  static void makeArchive(const std::filesystem::path& archive) {
    const kxtest::Command made =
        kxtest::shell("python3 -c 'import sys,zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                      "  for n in [\"docs/note.txt\", \"docs/read me.txt\", \"a?.txt\", \"ab.txt\","
                      " \"tool.EXE\", \"lib/data.bin\"]: z.writestr(n, n)' " +
                      kxtest::quote(archive.string()));
    QVERIFY2(made.status == 0, made.output.c_str());
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // A double click extracts that one entry, with its folder, into the run's temporary folder and
  // hands it to the application of its type; the next opening reuses the folder, and a name
  // with "?" opens only itself.
  void doubleClickOpensWithTheApplication() {
    kxtest::TempDir dir;
    const auto archive = dir / "open.zip";
    makeArchive(archive);
    Desktop desktop(dir);
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);

    w.doubleClick(QStringLiteral("docs/note.txt"));
    const QString shadow = w.frm.shadow().edShadow;
    QVERIFY(w.frm.shadow().tempFolderMade);
    QVERIFY(shadow.endsWith(QLatin1Char('/')));
    const QString file = shadow + QStringLiteral("docs/note.txt");
    QTRY_COMPARE(readLines(qpath(desktop.opened())).value(1), file);
    QCOMPARE(kxtest::readFile(file.toStdString()), std::string("docs/note.txt"));
    QVERIFY(!std::filesystem::exists((shadow + QStringLiteral("lib")).toStdString()));

    std::filesystem::remove(desktop.opened());
    w.doubleClick(QStringLiteral("a?.txt"));
    QTRY_COMPARE(readLines(qpath(desktop.opened())).value(1), shadow + QStringLiteral("a?.txt"));
    QCOMPARE(w.frm.shadow().edShadow, shadow);
    QVERIFY(!std::filesystem::exists((shadow + QStringLiteral("ab.txt")).toStdString()));

    // Opening another archive removes the folder; the next opening makes one again.
    const auto other = dir / "other.zip";
    makeArchive(other);
    w.frm.opening().setBrowse([&] { return std::optional<QString>(qpath(other)); });
    w.frm.btnPopupOpenClick();
    QVERIFY(!QFileInfo::exists(shadow));
    QVERIFY(!w.frm.shadow().tempFolderMade);
    std::filesystem::remove(desktop.opened());
    w.doubleClick(QStringLiteral("docs/note.txt"));
    QVERIFY(w.frm.shadow().tempFolderMade);
    QTRY_COMPARE(readLines(qpath(desktop.opened())).value(1),
                 w.frm.shadow().edShadow + QStringLiteral("docs/note.txt"));
  }

  // An ".exe" entry in any case takes every entry with it; with no application for its type,
  // No to the question leaves the files in place and starts nothing.
  void exeTakesTheWholeArchiveAndNoStartsNothing() {
    kxtest::TempDir dir;
    const auto archive = dir / "exe.zip";
    makeArchive(archive);
    Desktop desktop(dir);
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    user.answer(QStringLiteral("This sort of file is not associated with any application. Do "
                               "you want to open it with your choice?"),
                Answer::No);
    w.doubleClick(QStringLiteral("tool.EXE"));
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 1);
    const std::string shadow = w.frm.shadow().edShadow.toStdString();
    for (const char* name : {"tool.EXE", "docs/read me.txt", "lib/data.bin", "ab.txt"})
      QVERIFY2(std::filesystem::exists(shadow + name), name);
  }

  // "Open with": a program whose path holds a blank starts through its short path, with a
  // blank-holding file path as one argument; a program that cannot start is reported.
  void openWithAChosenProgram() {
    kxtest::TempDir dir;
    const auto archive = dir / "with.zip";
    makeArchive(archive);
    const auto program = dir / "my tools/viewer";
    const auto out = dir / "started.txt";
    kxtest::writeFile(program, recorder(out));
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);

    w.select(QStringLiteral("docs/read me.txt"));
    user.answerOpen(QStringList{qpath(program)});
    w.frm.mnuOpenedByClick();
    QVERIFY(user.allAnswered());
    const QString file = w.frm.shadow().edShadow + QStringLiteral("docs/read me.txt");
    QTRY_COMPARE(readLines(qpath(out)).size(), 2);
    const QStringList started = readLines(qpath(out));
    QVERIFY2(!started[0].contains(QLatin1Char(' ')), qPrintable(started[0]));
    QCOMPARE(QFileInfo(started[0]).canonicalFilePath(),
             QFileInfo(qpath(program)).canonicalFilePath());
    QCOMPARE(started[1], file);

    user.answerOpen(QStringList{qpath(dir / "no such program")});
    user.answer(QStringLiteral("Error occurred when trying to open file with this application."),
                Answer::Ok);
    w.frm.mnuOpenedByClick();
    QVERIFY(user.allAnswered());

    // Cancelling the choice starts nothing; the extracted file stays.
    user.answerOpen(std::nullopt);
    w.frm.mnuOpenedByClick();
    QVERIFY(user.allAnswered());
    QVERIFY(QFileInfo::exists(file));
  }
};

QTEST_MAIN(OpenEntryTest)
#include "OpenEntryTest.moc"
