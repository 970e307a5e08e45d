// The zip run and the page's "Zip" button with the real zip engine, read back with the unzip
// engine and with `unzip -l`: the checks before any engine call, ".zip" added to a bare name,
// the gauge's range and its reset, a tree walked and added, entries deleted, a comment written
// with no names, and a source file that vanished before the run: the error report is shown and
// the archive keeps every byte.

#include "engine/ZipCommand.h"
#include "dialogs/TMessageOutput.h"
#include "engine/EngineCallbacks.h"
#include "engine/FolderWalk.h"
#include "engine/UnzipOptions.h"
#include "engine/ZipOptions.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include <filesystem>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using namespace kx::engine;

namespace {

namespace stdfs = std::filesystem;

const QString kNothingChosen =
    QStringLiteral("Target zip filename is empty or there is no any chosen files");

QString Q(const stdfs::path& path) {
  return QString::fromStdString(path.string());
}

// The stored names of an archive as the unzip engine lists them.
QStringList ListedNames(EngineCallbacks& callbacks, const QString& archive) {
  QStringList names;
  UnzipOptionStore options;
  options.chVFlag = true;
  DCL record{};
  options.Set_UnZipOptions(record, "", archive.toStdString());
  UnzipRun run(callbacks,
               [&](const ListedEntry& entry) { names << QString::fromUtf8(entry.name); });
  const int result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &record, run.functions());
  if (result != UZ_OK)
    names << QStringLiteral("listing failed: %1").arg(result);
  return names;
}

// A stored name for a full path: the engine keeps it without its leading "/".
QString Stored(const stdfs::path& path) {
  return Q(path).mid(1);
}

} // namespace

class ZipCommandTest : public QObject {
  Q_OBJECT

  // The parts of the main window the zip run reaches, real ones.
  TMessageOutput output_;
  QProgressBar gauge_;
  EngineCallbacks callbacks_;
  ZipOptionStore options_;
  ZipPage page_;
  int selectedRows_ = 0;
  std::unique_ptr<ZipFilesCommand> command_;

  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void init() {
    callbacks_ = EngineCallbacks();
    callbacks_.memo = output_.memo();
    callbacks_.progressTarget = [this] { return GaugeTarget{&gauge_, nullptr}; };
    output_.clearText();
    options_ = ZipOptionStore();
    options_.chSystem = true;
    options_.ApplyZipOptions();
    page_ = ZipPage();
    selectedRows_ = 0;
    gauge_.setRange(0, 100);
    gauge_.setValue(50);
    gauge_.hide();
    ZipFilesParts parts;
    parts.gauge = &gauge_;
    parts.selectedRowCount = [this] { return selectedRows_; };
    parts.showMessageOutput = [this] { output_.showModally(); };
    command_ = std::make_unique<ZipFilesCommand>(callbacks_, options_, page_, std::move(parts));
  }

  void theZipPageStartsAtTheTemporaryFoldersTestArchive() {
    const ZipPage page;
    QVERIFY(page.edtZipFileName.endsWith(QStringLiteral("/TEST.ZIP")));
    QVERIFY(page.lboFilesToZip.isEmpty());
  }

  // A zip run holds the memo's lines and puts them in at once when it ends (or at a rationed
  // repaint), in order, a line after a whole report still starting its own line.
  void theMemoGetsARunsLinesWhenItEnds() {
    QPlainTextEdit& memo = *output_.memo();
    memo.setPlainText(QStringLiteral("report without a line end"));
    {
      MemoBatch outer(callbacks_);
      callbacks_.appendMemoLine(QStringLiteral("one"));
      {
        MemoBatch inner(callbacks_);
        callbacks_.appendMemoLine(QStringLiteral("two"));
      }
      callbacks_.appendMemoLine(QStringLiteral("three"));
      QCOMPARE(memo.toPlainText(), QStringLiteral("report without a line end"));
    }
    QCOMPARE(memo.toPlainText(), QStringLiteral("report without a line end\none\ntwo\nthree\n"));
    callbacks_.appendMemoLine(QStringLiteral("outside a run"));
    QVERIFY(memo.toPlainText().endsWith(QStringLiteral("three\noutside a run\n")));

    // Many held lines read back one by one, and a line after them starts its own.
    memo.clear();
    QString expected;
    {
      MemoBatch batch(callbacks_);
      for (int i = 0; i < 40; ++i) {
        callbacks_.appendMemoLine(QStringLiteral("line %1").arg(i));
        expected += QStringLiteral("line %1\n").arg(i);
      }
    }
    callbacks_.appendMemoLine(QStringLiteral("after"));
    QCOMPARE(memo.toPlainText(), expected + QStringLiteral("after\n"));

    // A real run over many entries: every name's line is there when RunZip returns.
    kxtest::TempDir dir;
    QStringList names;
    for (int i = 0; i < 50; ++i) {
      kxtest::writeFile(dir / "in" / ("f" + std::to_string(i)), "x");
      names << Q(dir / "in" / ("f" + std::to_string(i)));
    }
    memo.clear();
    callbacks_.newArchiveMode = true;
    QCOMPARE(RunZip(callbacks_, options_, Q(dir / "m.zip"), names), ZE_OK);
    for (const QString& name : names)
      QVERIFY2(memo.toPlainText().contains(QStringLiteral("> ") + name.mid(1) + QLatin1Char('\n')),
               qPrintable(name));
  }

  void thePagesPopupMenuAndSaveButton() {
    const struct {
      QStringList lines;
      QList<int> selected;
      bool deleteEnabled, deleteAllEnabled;
      QStringList afterDelete;
    } cases[] = {
        {{}, {}, false, false, {}},
        {{"a", "b", "c"}, {}, false, true, {"a", "b", "c"}},
        {{"a", "b", "c", "d"}, {3, 1}, true, true, {"a", "c"}},
        {{"a"}, {5}, false, true, {"a"}}, // a selection left over from a longer list
    };
    for (const auto& c : cases) {
      ZipPage page;
      page.lboFilesToZip = c.lines;
      page.lboSelected = c.selected;
      const ZipPopupState state = SetStatusOfPopupZip(page);
      QCOMPARE(state.mnuZipDelete, c.deleteEnabled);
      QCOMPARE(state.mnuDeleteAll, c.deleteAllEnabled);
      mnuZipDeleteClick(page);
      QCOMPARE(page.lboFilesToZip, c.afterDelete);
      QVERIFY(page.lboSelected.isEmpty());
      mnuDeleteAllClick(page);
      QVERIFY(page.lboFilesToZip.isEmpty());
    }

    ScriptedDialogs user;
    failOnSurprises(user);
    ZipPage page;
    user.answerSave(std::nullopt);
    btnSaveClick(page);
    QVERIFY(page.edtZipFileName.endsWith(QStringLiteral("/TEST.ZIP")));
    user.answerSave(QStringLiteral("/data/chosen.zip"));
    btnSaveClick(page);
    QCOMPARE(page.edtZipFileName, QStringLiteral("/data/chosen.zip"));
  }

  void noNameOrNoFilesRunsNothing() {
    kxtest::TempDir dir;
    const stdfs::path file = dir / "a.txt";
    kxtest::writeFile(file, "a");
    const struct {
      QString archive;
      QStringList names;
    } cases[] = {
        {QString(), {Q(file)}},
        {Q(dir / "x.zip"), {}},
    };
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(kNothingChosen, Answer::Ok);
      page_.edtZipFileName = c.archive;
      page_.lboFilesToZip = c.names;
      command_->btnZipFilesClick();
      QVERIFY(user.allAnswered());
      QCOMPARE(user.beeps(), 1);
      QVERIFY(!stdfs::exists(dir / "x.zip"));
      QCOMPARE(gauge_.value(), 50); // untouched
    }

    // RunZip itself makes no engine call without an archive name, or without names while the
    // comment box is clear, and says so with a result that is not success.
    ScriptedDialogs user;
    failOnSurprises(user);
    QCOMPARE(RunZip(callbacks_, options_, QStringLiteral("   "), {Q(file)}), ZE_PARMS);
    QCOMPARE(RunZip(callbacks_, options_, Q(dir / "x.zip"), {}), ZE_NONE);
    QVERIFY(!stdfs::exists(dir / "x.zip"));
    QVERIFY(output_.text().isEmpty());
  }

  void addsAWalkedTreeToANewArchive() {
    ScriptedDialogs user;
    failOnSurprises(user);
    kxtest::TempDir dir;
    const stdfs::path root = dir / "src";
    kxtest::writeFile(root / "one.txt", "first file\n");
    kxtest::writeFile(root / "sub/two.txt", std::string(10000, 'z'));
    kxtest::writeFile(root / "sub/deep/three.bin", "\x01\x02\x03");
    FolderWalk(page_.lboFilesToZip, {}).ReadFilesOrFolders(Q(root));
    QCOMPARE(page_.lboFilesToZip.size(), 3);

    // A name without extension gets ".zip"; a new archive's "not found" is no error.
    page_.edtZipFileName = Q(dir / "made");
    callbacks_.newArchiveMode = true;
    command_->btnZipFilesClick();
    QCOMPARE(page_.edtZipFileName, Q(dir / "made.zip"));
    QVERIFY(stdfs::exists(dir / "made.zip"));
    QVERIFY2(callbacks_.zipErrorText.isEmpty(), qPrintable(callbacks_.zipErrorText));
    QCOMPARE(gauge_.maximum(), 2);
    QCOMPARE(gauge_.value(), 0);
    QVERIFY(gauge_.isHidden());
    QVERIFY(user.calls().empty());

    const QStringList expected = {Stored(root / "one.txt"), Stored(root / "sub/deep/three.bin"),
                                  Stored(root / "sub/two.txt")};
    QStringList listed = ListedNames(callbacks_, page_.edtZipFileName);
    listed.sort();
    QCOMPARE(listed, expected);
    const kxtest::Command peer = kxtest::shell("unzip -l " + kxtest::quote((dir / "made.zip")));
    QCOMPARE(peer.status, 0);
    for (const QString& name : expected)
      QVERIFY2(QString::fromStdString(peer.output).contains(name), peer.output.c_str());
    QCOMPARE(kxtest::shell("unzip -tq " + kxtest::quote(dir / "made.zip")).status, 0);
  }

  // Names are bytes on disk: one that is not valid UTF-8, or holds a newline or a "*", is walked,
  // added and stored as those same bytes.
  void addsNamesExactlyAsTheyAreOnDisk() {
    ScriptedDialogs user;
    failOnSurprises(user);
    kxtest::TempDir dir;
    const stdfs::path root = dir / "src";
    const std::string odd[] = {"bad\xff\xfe.txt", "line\nbreak.txt", "star*.txt"};
    for (const std::string& name : odd)
      kxtest::writeFile(root / "sub\xe9" / name, "data of " + name);
    FolderWalk(page_.lboFilesToZip, {}).ReadFilesOrFolders(Q(root));
    QCOMPARE(page_.lboFilesToZip.size(), 3);
    page_.edtZipFileName = Q(dir / "odd.zip");
    callbacks_.newArchiveMode = true;
    command_->btnZipFilesClick();
    QVERIFY2(callbacks_.zipErrorText.isEmpty(), qPrintable(callbacks_.zipErrorText));

    // python reads each entry's name back as the bytes stored and its data.
    const kxtest::Command peer = kxtest::shell(
        "python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    raw = i.filename.encode(\"utf-8\" if i.flag_bits & 0x800 else \"cp437\")\n"
        "    sys.stdout.write(raw.rsplit(b\"/\", 1)[1].hex() + \" \" + z.read(i).hex() + "
        "\"\\n\")' " +
        kxtest::quote(dir / "odd.zip"));
    QVERIFY2(peer.status == 0, peer.output.c_str());
    for (const std::string& name : odd) {
      const QByteArray line = QByteArray::fromStdString(name).toHex() + ' ' +
                              QByteArray::fromStdString("data of " + name).toHex();
      QVERIFY2(QByteArray::fromStdString(peer.output).contains(line), peer.output.c_str());
    }
  }

  void deletesEntriesWithTheGaugeOverTheSelectedRows() {
    ScriptedDialogs user;
    failOnSurprises(user);
    kxtest::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      kxtest::writeFile(dir / "in" / name, name);
    QCOMPARE(
        kxtest::sh("cd " + kxtest::quote(dir / "in") + " && zip -q ../z.zip a.txt b.txt c.txt"), 0);

    {
      ZipOptionBracket bracket(options_);
      options_.chDeleteEntries = true;
      options_.ApplyZipOptions();
      page_.edtZipFileName = Q(dir / "z.zip");
      page_.lboFilesToZip = {QStringLiteral("a.txt"), QStringLiteral("c.txt")};
      selectedRows_ = 2;
      command_->btnZipFilesClick();
    }
    QCOMPARE(gauge_.maximum(), 1);
    QVERIFY2(callbacks_.zipErrorText.isEmpty(), qPrintable(callbacks_.zipErrorText));
    QCOMPARE(ListedNames(callbacks_, Q(dir / "z.zip")), QStringList{QStringLiteral("b.txt")});
    QVERIFY(!options_.chDeleteEntries);
    QCOMPARE(ZpGetOptions().deleteEntries, 0);
  }

  void writesOnlyTheCommentWhenNoNamesAreGiven() {
    ScriptedDialogs user;
    failOnSurprises(user);
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "in/a.txt", "a");
    QCOMPARE(kxtest::sh("cd " + kxtest::quote(dir / "in") + " && zip -q ../c.zip a.txt"), 0);
    {
      ZipOptionBracket bracket(options_);
      options_.chComment = true;
      options_.ApplyZipOptions();
      callbacks_.Set_Msg_Of_Comment(QStringLiteral("line one\r\nline two"));
      QCOMPARE(RunZip(callbacks_, options_, Q(dir / "c.zip"), {}), ZE_OK);
    }
    const kxtest::Command comment = kxtest::shell("unzip -z " + kxtest::quote(dir / "c.zip"));
    QVERIFY2(comment.output.find("line one") != std::string::npos, comment.output.c_str());
    QCOMPARE(ListedNames(callbacks_, Q(dir / "c.zip")), QStringList{QStringLiteral("a.txt")});
    QVERIFY(!options_.chComment);
  }

  // A name that no longer exists matches nothing: the engine says so in a warning, the report
  // shows it, and whatever else was named is added. When nothing is left to add the archive is
  // not touched at all; otherwise its old entries stay as they were.
  void aVanishedSourceIsReportedAndNothingIsLost() {
    const struct {
      const char* what;
      bool keepOne;
    } cases[] = {{"the only source vanished", false}, {"one of two vanished", true}};
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      kxtest::TempDir dir;
      const stdfs::path root = dir / "src";
      if (c.keepOne)
        kxtest::writeFile(root / "kept.txt", "kept");
      kxtest::writeFile(root / "gone.txt", "gone");
      kxtest::writeFile(dir / "old/old.txt", "old entry");
      QCOMPARE(kxtest::sh("cd " + kxtest::quote(dir / "old") + " && zip -q ../a.zip old.txt"), 0);
      const std::string before = kxtest::readFile(dir / "a.zip");

      page_.lboFilesToZip.clear();
      FolderWalk(page_.lboFilesToZip, {}).ReadFilesOrFolders(Q(root));
      stdfs::remove(root / "gone.txt");

      QString report;
      user.answerModal(QStringLiteral("TMessageOutput"), [&](QDialog& window) {
        report = static_cast<TMessageOutput&>(window).text();
      });
      page_.edtZipFileName = Q(dir / "a.zip");
      {
        ZipOptionBracket bracket(options_);
        options_.chSystem = options_.chUpdate = true;
        options_.ApplyZipOptions();
        command_->btnZipFilesClick();
      }
      QVERIFY2(user.allAnswered(), c.what);
      QCOMPARE(user.beeps(), 1);
      QVERIFY2(report.startsWith(QStringLiteral("Error occurred when adding file(s)\n")),
               qPrintable(report));
      QVERIFY2(report.contains(Q(root / "gone.txt")), qPrintable(report));
      QVERIFY(gauge_.isHidden());
      if (c.keepOne) {
        QCOMPARE(ListedNames(callbacks_, Q(dir / "a.zip")),
                 (QStringList{QStringLiteral("old.txt"), Stored(root / "kept.txt")}));
        const kxtest::Command old =
            kxtest::shell("unzip -p " + kxtest::quote(dir / "a.zip") + " old.txt");
        QCOMPARE(old.output, std::string("old entry"));
      } else {
        QCOMPARE(kxtest::readFile(dir / "a.zip"), before);
      }
      // The bracket put the options back although the run failed.
      QVERIFY(options_.chSystem);
      QVERIFY(!options_.chUpdate);
      QCOMPARE(ZpGetOptions().update, 0);
    }
  }
};

QTEST_MAIN(ZipCommandTest)
#include "ZipCommandTest.moc"
