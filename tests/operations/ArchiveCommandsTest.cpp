// Deleting, testing and the comment as the main window runs them: real engines on archives made
// by python's zipfile, scripted answers for the user. Every archive the program rewrote is read
// back by unzip -t and by python's zipfile.
#include "addfiles/InputMsgBox.h"
#include "app/TfrmMain.h"
#include "dialogs/TMessageOutput.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ArchiveNames.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

using kxtest::checkedNames;

// Each deleting test scripts its answer by this exact text, so it must match the program's
// question word for word; with the failure handler set, a question nobody scripted fails the test.
const QString kConfirmDelete = QStringLiteral("Do you really want to delete selected file(s)?");

using kxtest::qpath;

// An archive whose entries hold their own names, made by python's zipfile.
void makeArchive(const std::filesystem::path& archive, const QStringList& names) {
  // Names travel to python as one newline-joined argument, and python splits them again. For
  // example {"a.txt", "d/b.txt"} becomes "a.txt\nd/b.txt". Names such as "a?.txt" or "-d/y.txt"
  // reach zipfile untouched because the argument is quoted.
  const std::string list = names.join(QLatin1Char('\n')).toStdString();
  // Each entry is deflated and holds its own name three times, so "a.txt" holds "a.txta.txta.txt".
  const kxtest::Command made =
      kxtest::shell("python3 -c 'import sys,zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                    "  for n in sys.argv[2].split(\"\\n\"): z.writestr(n, n * 3)' " +
                    kxtest::quote(archive.string()) + " " + kxtest::quote(list));
  // A failure here marks the test failed and returns only from this helper, so the calling test
  // goes on and may report further failures.
  QVERIFY2(made.status == 0, made.output.c_str());
}

// Returns the archive comment as python's zipfile reads it: UTF-8 when decoded, or empty when the
// archive has none.
QString pythonComment(const std::filesystem::path& archive) {
  // Python prints the comment as hex so that CR, LF and non-ASCII bytes pass through the shell's
  // output unchanged; the hex is turned back into bytes below.
  const kxtest::Command py =
      kxtest::shell("python3 -c 'import sys,zipfile\n"
                    "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment.hex())' " +
                    kxtest::quote(archive.string()));
  return QString::fromUtf8(QByteArray::fromHex(QByteArray::fromStdString(py.output)));
}

} // namespace

// Each slot gets a fresh program sandbox from init() and loses it in cleanup().
class ArchiveCommandsTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  // A main window with the message output window, listing `archive`.
  struct Window {
    // Declared before frm, so it is built first and destroyed last; frm keeps a pointer to it
    // after SetLongLivedWindows.
    TMessageOutput output;
    TfrmMain frm;
    explicit Window(const std::filesystem::path& archive) {
      frm.SetLongLivedWindows(&output, nullptr);
      frm.ListArchive(qpath(archive));
    }
    QTreeView* list() { return frm.ListView1(); }
    int rows() { return list()->model()->rowCount(); }
    // Rebuilds the stored path from column 0 (name) and column 5 (folder). A row showing "x.txt"
    // in folder "d" gives "d/x.txt", the form that select() and checkedNames() use.
    QString rowName(int r) {
      const QString name = list()->model()->index(r, 0).data().toString();
      const QString folder = list()->model()->index(r, 5).data().toString();
      return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    }
    // Clears first, so an empty list leaves no row selected. Each matching row is selected whole.
    void select(const QStringList& names) {
      list()->selectionModel()->clearSelection();
      for (int r = 0; r < rows(); ++r)
        if (names.contains(rowName(r)))
          list()->selectionModel()->select(list()->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Sorted, so comparisons do not depend on the order the list shows.
    QStringList shownNames() {
      QStringList names;
      for (int r = 0; r < rows(); ++r)
        names << rowName(r);
      names.sort();
      return names;
    }
  };

  static void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  // Below the threshold each selected row has its own run and goes from the list in place; the
  // names are exact ("a?.txt" leaves "ab.txt"), and a folder beginning with "-" is reached.
  void deletingFewRowsTakesThemOutInPlace() {
    kxtest::TempDir dir;
    const auto archive = dir / "few.zip";
    makeArchive(archive, {"a?.txt", "ab.txt", "d/x.txt", "-d/y.txt", "keep.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    QCOMPARE(w.rows(), 5);
    w.select({"a?.txt", "d/x.txt", "-d/y.txt"});
    // rowsRemoved counts rows taken out in place, while modelReset shows that the list was read
    // again. Together they tell which delete path ran.
    QSignalSpy removed(w.list()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(w.list()->model(), &QAbstractItemModel::modelReset);

    user.answer(kConfirmDelete, Answer::Yes);
    w.frm.mnuDeleteClick();
    QVERIFY(user.allAnswered());
    // Three removals and no reset means one in-place run per selected row. "ab.txt" surviving
    // shows "a?.txt" was passed as an exact name, not a pattern.
    QCOMPARE(removed.count(), 3);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(w.shownNames(), (QStringList{"ab.txt", "keep.txt"}));
    QCOMPARE(w.frm.StatusPanelText(1), QStringLiteral("Files = 2"));
    QCOMPARE(checkedNames(archive), (QStringList{"ab.txt", "keep.txt"}));
    // After the run the zip page's file name is empty, the delete option is cleared and the gauge
    // is hidden again.
    QCOMPARE(w.frm.zipPage().edtZipFileName, QString());
    QVERIFY(!w.frm.zipOptions().chDeleteEntries);
    QVERIFY(w.frm.Gauge1()->isHidden());
  }

  // Every entry deleted one by one leaves an empty list and asks nothing.
  void deletingEveryRowBelowTheThresholdAsksNothing() {
    kxtest::TempDir dir;
    const auto archive = dir / "all.zip";
    makeArchive(archive, {"one.txt", "two/three.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    w.select({"one.txt", "two/three.txt"});
    user.answer(kConfirmDelete, Answer::Yes);
    w.frm.mnuDeleteClick();
    QVERIFY(user.allAnswered());
    QCOMPARE(w.rows(), 0);
    // With no entries left, the status panel uses the singular "File".
    QCOMPARE(w.frm.StatusPanelText(1), QStringLiteral("File = 0"));
    QCOMPARE(checkedNames(archive), QStringList());
  }

  // At the threshold one run takes every selected entry and the list is read again.
  void deletingFortyRowsRelists() {
    kxtest::TempDir dir;
    const auto archive = dir / "many.zip";
    QStringList names{"a?.txt", "ab.txt"};
    for (int i = 0; i < 43; ++i)
      names << QStringLiteral("f/n%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    // The archive holds 45 entries: "a?.txt", "ab.txt" and f/n00 to f/n42.
    makeArchive(archive, names);
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    // "a?.txt" plus f/n00 to f/n38 makes exactly 40 selected rows. That leaves "ab.txt" and f/n39
    // to f/n42.
    QStringList chosen{"a?.txt"};
    for (int i = 0; i < 39; ++i)
      chosen << QStringLiteral("f/n%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    w.select(chosen);
    QSignalSpy removed(w.list()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(w.list()->model(), &QAbstractItemModel::modelReset);

    user.answer(kConfirmDelete, Answer::Yes);
    w.frm.mnuDeleteClick();
    QVERIFY(user.allAnswered());
    // No per-row removals and at least one reset: a single run took every selected entry and the
    // list was read afresh.
    QCOMPARE(removed.count(), 0);
    QVERIFY(reset.count() >= 1);
    const QStringList left{"ab.txt", "f/n39.txt", "f/n40.txt", "f/n41.txt", "f/n42.txt"};
    QCOMPARE(w.shownNames(), left);
    QCOMPARE(checkedNames(archive), left);
  }

  // A row whose entry is gone by the time its run comes fails; the others are deleted, the
  // failed row stays, and the engine's lines for it are shown after the walk.
  void aFailedDeleteInTheMiddleIsReported() {
    kxtest::TempDir dir;
    const auto archive = dir / "gone.zip";
    makeArchive(archive, {"first.txt", "middle.txt", "last.txt", "other.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    // "middle.txt" is removed behind the program's back after listing, so the list still shows it
    // but the engine cannot find it.
    QCOMPARE(kxtest::shell("zip -qd " + kxtest::quote(archive.string()) + " middle.txt").status, 0);
    w.select({"first.txt", "middle.txt", "last.txt"});
    QString shown;
    user.answer(kConfirmDelete, Answer::Yes);
    user.answerModal(QStringLiteral("TMessageOutput"),
                     [&](QDialog& window) { shown = static_cast<TMessageOutput&>(window).text(); });
    w.frm.mnuDeleteClick();
    QVERIFY(user.allAnswered());
    // A single beep and a single report for the one failed row, while "first.txt" and "last.txt"
    // are gone from both the list and the archive.
    QCOMPARE(user.beeps(), 1);
    QVERIFY2(shown.startsWith(QStringLiteral("Error occurred when deleting file(s).\n")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("middle.txt")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("first.txt")), qPrintable(shown));
    QCOMPARE(w.shownNames(), (QStringList{"middle.txt", "other.txt"}));
    QCOMPARE(checkedNames(archive), QStringList{"other.txt"});
  }

  // Not confirmed: nothing. No selection: a beep. The archive file gone: the error box.
  void deleteRefusals() {
    kxtest::TempDir dir;
    const auto archive = dir / "r.zip";
    makeArchive(archive, {"a.txt", "b.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    const std::string before = kxtest::readFile(archive);

    w.select({"a.txt"});
    // A refused confirmation runs nothing and does not beep.
    user.answer(kConfirmDelete, Answer::Cancel);
    w.frm.mnuDeleteClick();
    QCOMPARE(user.beeps(), 0);

    // With no row selected, the command beeps and leaves the archive and the list as they were.
    w.select({});
    user.answer(kConfirmDelete, Answer::Yes);
    w.frm.mnuDeleteClick();
    QCOMPARE(user.beeps(), 1);
    QVERIFY(kxtest::readFile(archive) == before);
    QCOMPARE(w.rows(), 2);

    // With the archive file gone, the confirmation is followed by the error box and a second beep;
    // the rows stay listed.
    std::filesystem::remove(archive);
    w.select({"a.txt"});
    user.answer(kConfirmDelete, Answer::Yes);
    user.answer(QStringLiteral("Detected source zip filename not exist!"), Answer::Ok);
    w.frm.mnuDeleteClick();
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 2);
    QCOMPARE(w.frm.zipPage().edtZipFileName, QString());
    QCOMPARE(w.rows(), 2);
  }

  // Testing a damaged archive shows the engine's report; a sound one reports OK per entry.
  void testShowsTheReport() {
    kxtest::TempDir dir;
    const auto archive = dir / "t.zip";
    makeArchive(archive, {"good.txt", "bad.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);

    QString shown;
    user.answerModal(QStringLiteral("TMessageOutput"),
                     [&](QDialog& window) { shown = static_cast<TMessageOutput&>(window).text(); });
    w.frm.mnuTestClick();
    QVERIFY(user.allAnswered());
    QVERIFY2(shown.contains(QStringLiteral("OK")), qPrintable(shown));
    // The test option set for the run is cleared again afterwards.
    QVERIFY(!w.frm.unzipOptions().chTFlag);

    // One byte of the second entry's data changed: its CRC no longer agrees.
    std::string bytes = kxtest::readFile(archive);
    // "bad.txt" must occur twice, once in the local header and once in the central record, so the
    // first occurrence is the local header's name.
    const std::size_t at = bytes.find("bad.txt", bytes.find("bad.txt") + 1);
    QVERIFY(at != std::string::npos);
    // Skipping the 7 name bytes and 2 more lands in the data stored after the local name when no
    // extra field follows it. XOR with 0x55 always changes the byte, so the CRC check fails.
    bytes[bytes.find("bad.txt") + 7 + 2] ^= 0x55;
    kxtest::writeFile(archive, bytes);
    shown.clear();
    user.answerModal(QStringLiteral("TMessageOutput"),
                     [&](QDialog& window) { shown = static_cast<TMessageOutput&>(window).text(); });
    w.frm.mnuSubTestClick();
    QVERIFY(user.allAnswered());
    QVERIFY2(shown.contains(QStringLiteral("bad.txt")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("good.txt")), qPrintable(shown));
    // Only "good.txt" reports OK; "bad.txt" is still named in the report.
    QVERIFY2(shown.count(QStringLiteral("OK")) == 1, qPrintable(shown));
  }

  // A comment written through the comment window, then viewed; long, UTF-8 and empty ones.
  void commentWrittenThenViewed() {
    // The cases cover a line break, non-ASCII text, 65535 characters (the largest value the
    // format's 16-bit comment length allows) and an empty comment.
    const struct {
      const char* what;
      QString typed;
    } cases[] = {
        {"two lines", QStringLiteral("first line\nsecond line")},
        {"utf-8", QStringLiteral("Grüße, 東京 ✓")},
        {"longest", QString(65535, QLatin1Char('c'))},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
      kxtest::TempDir dir;
      const auto archive = dir / "c.zip";
      makeArchive(archive, {"a.txt", "d/b.txt"});
      // The existing comment "old" shows that a written comment replaces it, and that the empty
      // case clears it.
      kxtest::shell("printf old | zip -qz " + kxtest::quote(archive.string()));
      QCOMPARE(pythonComment(archive), QStringLiteral("old"));
      ScriptedDialogs user;
      failOnSurprises(user);
      Window w(archive);
      w.frm.zipOptions().chUpdate = true; // a user's option, kept across the bracket

      user.answerModal(QStringLiteral("TInputMsg"), [&](QDialog& window) {
        auto& input = static_cast<TInputMsg&>(window);
        input.Memo1()->setPlainText(c.typed);
        input.btnOK()->click();
      });
      w.frm.mnuAddCommentClick();
      QVERIFY2(user.allAnswered(), c.what);
      QString want = c.typed;
      // Typed line breaks are stored as CRLF, so "first line\nsecond line" is expected as "first
      // line\r\nsecond line".
      want.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      QCOMPARE(pythonComment(archive), want);
      QCOMPARE(checkedNames(archive), (QStringList{"a.txt", "d/b.txt"}));
      QCOMPARE(w.rows(), 2);
      // An option the user had set survives the comment run, and the comment option is cleared
      // again.
      QVERIFY(w.frm.zipOptions().chUpdate);
      QVERIFY(!w.frm.zipOptions().chComment);

      // Viewing is checked only for short, non-empty comments; the 65535-character one is skipped.
      if (!c.typed.isEmpty() && c.typed.size() < 100) {
        QString shown;
        user.answerModal(QStringLiteral("TMessageOutput"), [&](QDialog& window) {
          shown = static_cast<TMessageOutput&>(window).text();
        });
        w.frm.mnuSubViewCommentClick();
        QVERIFY2(user.allAnswered(), c.what);
        for (const QString& line : c.typed.split(QLatin1Char('\n')))
          QVERIFY2(shown.contains(line), qPrintable(shown));
        QVERIFY(!w.frm.unzipOptions().chZFlag);
      }
    }
  }

  // Cancelling the comment window keeps the comment and runs nothing.
  void cancelledCommentChangesNothing() {
    kxtest::TempDir dir;
    const auto archive = dir / "k.zip";
    makeArchive(archive, {"a.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    const std::string before = kxtest::readFile(archive);
    user.answerModal(QStringLiteral("TInputMsg"), [](QDialog& window) {
      auto& input = static_cast<TInputMsg&>(window);
      input.Memo1()->setPlainText(QStringLiteral("not this"));
      input.btnCancel()->click();
    });
    w.frm.pm1AddCommentClick();
    QVERIFY(user.allAnswered());
    QVERIFY(kxtest::readFile(archive) == before);
    // After a cancel the stored comment message holds "MakeNoComment".
    QCOMPARE(w.frm.Get_Msg_Of_Comment(), QStringLiteral("MakeNoComment"));
  }

  // Without an open archive, test and comment view say so.
  void noArchiveOpen() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TMessageOutput output;
    TfrmMain frm;
    frm.SetLongLivedWindows(&output, nullptr);
    const QString text = QStringLiteral("Error, source zip filename is empty");
    // Two identical answers are chained, one for each command below; each command shows the box
    // and beeps.
    user.answer(text, Answer::Ok).answer(text, Answer::Ok);
    frm.mnuTestClick();
    frm.mnuViewCommentClick();
    QVERIFY(user.allAnswered());
    QCOMPARE(user.beeps(), 2);
  }

  // The pop-up menu and the menu "Actions" follow the open archive and the selection.
  void menusFollowArchiveAndSelection() {
    kxtest::TempDir dir;
    const auto archive = dir / "m.zip";
    makeArchive(archive, {"a.txt", "b.txt"});
    ScriptedDialogs user;
    failOnSurprises(user);
    Window w(archive);
    const auto item = [&](const char* name) {
      return w.frm.PopupMenu1()->findChild<QAction*>(QString::fromLatin1(name));
    };
    const struct {
      QStringList selected;
      bool openWith, deleteRows, add;
    } cases[] = {
        {{}, false, false, true},
        {{"a.txt"}, true, true, false},
        {{"a.txt", "b.txt"}, false, true, false},
    };
    // Each selection is applied and the pop-up menu's state recomputed before the items are read.
    // Add is enabled only with nothing selected, open-with only with exactly one row, and delete
    // with one or more. Test and close stay enabled while an archive is open.
    for (const auto& c : cases) {
      w.select(c.selected);
      w.frm.SetStatusOfPopupUnzip();
      QCOMPARE(item("mnuOpenedBy")->isEnabled(), c.openWith);
      QCOMPARE(item("mnuDelete")->isEnabled(), c.deleteRows);
      QCOMPARE(item("mnuAddFilesToZip")->isEnabled(), c.add);
      QVERIFY(item("mnuTest")->isEnabled());
      QVERIFY(item("mnuCloseAchive")->isEnabled());
    }
    // With no current archive and no selection, opening "Actions" disables add, comment viewing
    // and writing, test and close.
    w.frm.shadow().edtFileToUnzip.clear();
    w.select({});
    w.frm.mnuActionsClick();
    QVERIFY(!item("mnuAddFilesToZip")->isEnabled());
    QVERIFY(!item("mnuViewComment")->isEnabled());
    QVERIFY(!item("pm1AddComment")->isEnabled());
    QVERIFY(!w.frm.findChild<QAction*>(QStringLiteral("mnuSubTest"))->isEnabled());
    QVERIFY(!w.frm.findChild<QAction*>(QStringLiteral("mnuSubClose1"))->isEnabled());
  }
};

// QTEST_MAIN creates the application and runs every private slot, with init() before and cleanup()
// after each one.
QTEST_MAIN(ArchiveCommandsTest)
#include "ArchiveCommandsTest.moc"
