// The engines' callbacks as the engines call them: through the function pointers a run hands
// over, with a real memo and real gauges, and the user's answers scripted; errors thrown by
// callbacks, also under a real listing by the unzip engine.

#include "engine/EngineCallbacks.h"
#include "engine/CallbackTexts.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <stdexcept>

using namespace kx::engine;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

// Each QtTest slot gets a fresh memo and two gauges from init(), parented to window_, and
// cleanup() deletes them. callbacks_ is reset too, so fields such as zipErrorText or
// newArchiveMode never carry over between tests.
class EngineCallbacksTest : public QObject {
  Q_OBJECT

  QWidget window_;
  QPlainTextEdit* memo_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QProgressBar* busyGauge_ = nullptr;
  // Flipping this during a run makes progressTarget hand back busyGauge_ instead of gauge_. It is
  // read at each call, so a run can switch gauges midway.
  bool busyShowing_ = false;
  EngineCallbacks callbacks_;

  // Calls the print pointer the run hands to the engine, as the engine itself would, with the
  // text's byte length. The const_cast only matches the engine's char* signature.
  static int Print(UnzipRun& run, const char* text) {
    return run.functions()->print(const_cast<char*>(text), std::strlen(text));
  }
  static int ZipPrint(ZipRun& run, const char* text) {
    return run.functions()->print(const_cast<char*>(text), std::strlen(text));
  }

private slots:
  void init() {
    memo_ = new QPlainTextEdit(&window_);
    gauge_ = new QProgressBar(&window_);
    busyGauge_ = new QProgressBar(&window_);
    // A range of 0 to 1000 keeps the small counts used here from being clipped.
    // progressGoesToTheBusyWindowWhileItShows narrows it on purpose.
    gauge_->setRange(0, 1000);
    busyGauge_->setRange(0, 1000);
    gauge_->setValue(0);
    busyShowing_ = false;
    callbacks_ = EngineCallbacks();
    callbacks_.memo = memo_;
    callbacks_.progressTarget = [this] {
      return busyShowing_ ? GaugeTarget{busyGauge_, &window_} : GaugeTarget{gauge_, &window_};
    };
  }
  void cleanup() {
    delete memo_;
    delete gauge_;
    delete busyGauge_;
  }

  // The memo shows the text with its line feeds removed plus one line end, so "test\ning\n"
  // becomes "testing\n" and "" becomes "\n". A row adds 1 to progress only when its line is real
  // text.
  void unzipPrintFillsTheMemoAndMovesTheGauge_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("progress");
    QTest::newRow("OK with blanks and breaks") << "  OK \n"
                                               << "  OK \n"
                                               << 0;
    QTest::newRow("bare OK") << "OK"
                             << "OK\n"
                             << 0;
    QTest::newRow("empty") << ""
                           << "\n"
                           << 0;
    QTest::newRow("a line") << "  inflating: a.txt"
                            << "  inflating: a.txt\n"
                            << 1;
    QTest::newRow("line feeds removed") << "test\ning\n"
                                        << "testing\n"
                                        << 1;
  }
  // The gauge is read after the run's scope closes, because the run holds the display back until
  // it ends. ScriptedDialogs must record no calls, since printing asks the user nothing.
  void unzipPrintFillsTheMemoAndMovesTheGauge() {
    QFETCH(QString, text);
    QFETCH(QString, memo);
    QFETCH(int, progress);
    ScriptedDialogs user;
    {
      UnzipRun run(callbacks_, {});
      const QByteArray bytes = text.toUtf8();
      // print returns exactly the byte count it was given, here bytes.size().
      QCOMPARE(Print(run, bytes.constData()), int(bytes.size()));
      QCOMPARE(memo_->toPlainText(), memo);
    }
    // During the run the gauge is quiet; it shows its progress when the run ends.
    QCOMPARE(gauge_->value(), progress);
    QVERIFY(user.calls().empty());
  }

  // Each line counts toward the gauge that was the target when it was printed. "one" goes to
  // gauge_ (1), and "two" and "three" go to busyGauge_ (2). The second run shows a gauge already
  // at its maximum of 2 stays at 2.
  void progressGoesToTheBusyWindowWhileItShows() {
    ScriptedDialogs user;
    {
      UnzipRun run(callbacks_, {});
      Print(run, "one");
      busyShowing_ = true;
      Print(run, "two");
      Print(run, "three");
    }
    QCOMPARE(gauge_->value(), 1);
    QCOMPARE(busyGauge_->value(), 2);
    // A full gauge stays full.
    busyGauge_->setRange(0, 2);
    {
      UnzipRun run(callbacks_, {});
      Print(run, "four");
    }
    QCOMPARE(busyGauge_->value(), 2);
  }

  // The first 29 lines leave gauge_ reading 0. The 30th pushes the count of 30 into the widget,
  // while updates stay disabled until the run ends.
  void rationedRepaintShowsTheGaugeDuringARun() {
    ScriptedDialogs user;
    UnzipRun run(callbacks_, {});
    for (int i = 1; i < 30; ++i)
      Print(run, "line");
    QCOMPARE(gauge_->value(), 0);
    Print(run, "line"); // the 30th line repaints the window
    QCOMPARE(gauge_->value(), 30);
    QVERIFY(!gauge_->updatesEnabled()); // still quiet until the run ends
  }

  // The password callback returns 0 for "guess" and remembers the entry name. The later skipping
  // line then beeps once and shows an Error box with the wrong-password message for that name, and
  // the line itself still reaches the memo.
  void wrongPasswordLineShowsTheBoxAndGoesToTheMemo() {
    ScriptedDialogs user;
    user.answerInput(QStringLiteral("guess"));
    user.answer(WrongPasswordMessage(QStringLiteral("docs/secret.txt")), Answer::Ok);
    UnzipRun run(callbacks_, {});
    char buffer[80];
    QCOMPARE(run.functions()->password(buffer, sizeof buffer, "pw?", "docs/secret.txt"), 0);
    Print(run, "   skipping: docs/secret.txt      incorrect password\n");
    QCOMPARE(user.beeps(), 1);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QVERIFY(user.calls(ScriptedDialogs::Kind::Message).at(0).msgKind ==
            kx::dialogs::MsgKind::Error);
    QVERIFY(memo_->toPlainText().contains(QStringLiteral("incorrect password")));
  }

  // With bufferSize 5 the answer is cut to 4 characters plus the terminator, giving "long". An
  // empty answer and a cancelled box both return 1 and leave the buffer unread.
  void passwordAnswers_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("buffer");
    QTest::newRow("given") << false << "s3cret" << 64 << 0 << QByteArray("s3cret");
    QTest::newRow("cut to the buffer") << false << "longpassword" << 5 << 0 << QByteArray("long");
    QTest::newRow("empty answer") << false << "" << 64 << 1 << QByteArray();
    QTest::newRow("cancelled") << true << "" << 64 << 1 << QByteArray();
  }
  // out is zeroed first so the text can be read back as a terminated string. bufferSize, not
  // sizeof out, is what the callback is told. The caption and text are checked exactly, and
  // passwordEntryName keeps the entry name passed in.
  void passwordAnswers() {
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(int, bufferSize);
    QFETCH(int, result);
    QFETCH(QByteArray, buffer);
    ScriptedDialogs user;
    user.answerInput(cancel ? std::nullopt : std::optional<QString>(answer));
    UnzipRun run(callbacks_, {});
    char out[64];
    std::memset(out, 0, sizeof out);
    QCOMPARE(run.functions()->password(out, bufferSize, "prompt", "dir/file.bin"), result);
    if (result == 0)
      QCOMPARE(QByteArray(out), buffer);
    const auto inputs = user.calls(ScriptedDialogs::Kind::Input);
    QCOMPARE(int(inputs.size()), 1);
    QCOMPARE(inputs[0].caption, QStringLiteral("Qel Kestrix v2.0 Input Password"));
    QCOMPARE(
        inputs[0].text,
        QStringLiteral("Below file is protected by password. Please input.\n\ndir/file.bin\n"));
    QCOMPARE(callbacks_.passwordEntryName, QStringLiteral("dir/file.bin"));
  }

  // No user is scripted here, because these callbacks answer on their own. sound is left null,
  // replace returns 1, and service returns 0. entry's first, third and sixth arguments land in
  // size, factor and field3, and 5'000'000'000 checks that a size past 32 bits is kept whole.
  void unzipFixedAnswersAndEntries() {
    int entries = 0;
    QString name;
    UnzipRun run(callbacks_, [&](const ListedEntry& e) {
      ++entries;
      name = QString::fromUtf8(e.name);
      QCOMPARE(e.size, std::uint64_t(5'000'000'000ull));
      QCOMPARE(e.factor, 42);
      QCOMPARE(e.field3, 26);
    });
    QVERIFY(run.functions()->sound == nullptr);
    QCOMPARE(run.functions()->replace(const_cast<char*>("/tmp/x")), 1);
    QCOMPARE(run.functions()->service("x", 10), 0);
    run.functions()->entry(5'000'000'000ull, 10, 42, 12, 12, 26, 14, 5, ' ', "a/b.txt", "Defl:N", 0,
                           0);
    QCOMPARE(entries, 1);
    QCOMPARE(name, QStringLiteral("a/b.txt"));
  }

  // While the inner run is live its callbacks print to otherMemo. Once it ends, the outer run's
  // print goes to memo_ again. After both end, current() is null, and a saved print pointer still
  // returns its length (4) but writes nowhere.
  void runsNestAndCallbacksOutsideARunAreHarmless() {
    USERFUNCTIONS outerFunctions{};
    {
      UnzipRun outer(callbacks_, {});
      outerFunctions = *outer.functions();
      EngineCallbacks other;
      QPlainTextEdit otherMemo;
      other.memo = &otherMemo;
      {
        UnzipRun inner(other, {});
        Print(inner, "inner");
      }
      Print(outer, "outer");
      QCOMPARE(otherMemo.toPlainText(), QStringLiteral("inner\n"));
      QCOMPARE(memo_->toPlainText(), QStringLiteral("outer\n"));
    }
    QVERIFY(UnzipRun::current() == nullptr);
    QCOMPARE(outerFunctions.print(const_cast<char*>("late"), 4), 4);
    QCOMPARE(memo_->toPlainText(), QStringLiteral("outer\n"));
  }

  void zipPrintCollectsErrors_data() {
    QTest::addColumn<bool>("newArchive");
    QTest::addColumn<QString>("errors");
    QTest::newRow("adding to an archive") << false
                                          << "zip warning: x.zip not found or empty\n"
                                             "zip error: Nothing to do!\n";
    QTest::newRow("new archive") << true << "zip error: Nothing to do!\n";
  }
  // Each collected line is kept with its line end in zipErrorText, while the memo gets all four
  // lines. The gauge ends at 3, because the blank " \n" is the one line that does not count.
  void zipPrintCollectsErrors() {
    QFETCH(bool, newArchive);
    QFETCH(QString, errors);
    callbacks_.newArchiveMode = newArchive;
    {
      ZipRun run(callbacks_);
      ZipPrint(run, "zip warning: x.zip not found or empty\n");
      ZipPrint(run, "  adding: a.txt (deflated 40%)\n");
      ZipPrint(run, " \n");
      ZipPrint(run, "zip error: Nothing to do!\n");
    }
    QCOMPARE(callbacks_.zipErrorText, errors);
    QCOMPARE(memo_->toPlainText(), QStringLiteral("zip warning: x.zip not found or empty\n"
                                                  "  adding: a.txt (deflated 40%)\n"
                                                  " \n"
                                                  "zip error: Nothing to do!\n"));
    QCOMPARE(gauge_->value(), 3);
  }

  // Text printed after a memo that does not end in a line end starts a new line. An empty memo
  // gets no leading break, and a memo already ending in a line end gets no extra one.
  void aLineAfterAWholeReportStartsItsOwnLine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty memo") << ""
                                << "next\n";
    QTest::newRow("report without a last line end") << "report\nlast line"
                                                    << "report\nlast line\nnext\n";
    QTest::newRow("report with its line end") << "report\n"
                                              << "report\nnext\n";
  }
  void aLineAfterAWholeReportStartsItsOwnLine() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    ScriptedDialogs user;
    memo_->setPlainText(before);
    {
      UnzipRun run(callbacks_, {});
      Print(run, "next");
    }
    QCOMPARE(memo_->toPlainText(), after);
    memo_->setPlainText(before);
    {
      ZipRun run(callbacks_);
      ZipPrint(run, "next");
    }
    QCOMPARE(memo_->toPlainText(), after);
  }

  // What a callback throws stays on the program's side: the engine gets a neutral answer, the
  // service callback asks it to stop, and the first error is shown once the run has ended.
  void callbackErrorsNeverReachTheEngine_data() {
    QTest::addColumn<bool>("standard"); // a std::exception, or anything else thrown
    QTest::addColumn<QString>("box");
    QTest::newRow("std::exception") << true << "listing failed";
    QTest::newRow("anything else") << false << "An unknown error ended the engine's run.";
  }
  // The handler throws on every call, yet entry returns normally both times and is still called
  // the second time. service answers 0 before any error and 1 after it. Only the first error's
  // text is shown, in a single box once the run ends: "listing failed", not "a later failure".
  // Anything that is not a std::exception gets the fixed text instead.
  void callbackErrorsNeverReachTheEngine() {
    QFETCH(bool, standard);
    QFETCH(QString, box);
    ScriptedDialogs user;
    int entries = 0;
    {
      UnzipRun run(callbacks_, [&](const ListedEntry&) {
        ++entries;
        if (standard)
          throw std::runtime_error(entries == 1 ? "listing failed" : "a later failure");
        throw 42;
      });
      QCOMPARE(run.functions()->service("a.txt", 1), 0);
      for (int i = 0; i < 2; ++i) // returns normally, twice
        run.functions()->entry(1, 1, 0, 1, 2, 80, 0, 0, ' ', "a.txt", "Stored", 0, 0);
      QCOMPARE(run.functions()->service("b.txt", 1), 1);
      QCOMPARE(Print(run, "still printed"), 13);
      QVERIFY(user.calls().empty()); // nothing shown while the engine runs
      user.answer(box, Answer::Ok);
    }
    QCOMPARE(entries, 2);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Message).size(), std::size_t(1));
    QCOMPARE(memo_->toPlainText(), QStringLiteral("still printed\n"));

    // The zip side: a gauge that cannot be reached while a line is printed.
    bool gaugeFails = false;
    // A throwing progressTarget during a zip print still lets print return the full length (15)
    // and makes service return 1. The box appears after the run, and gauge_'s updates are enabled
    // again.
    callbacks_.progressTarget = [&]() -> GaugeTarget {
      if (gaugeFails)
        throw std::runtime_error("gauge failed");
      return {gauge_, &window_};
    };
    {
      ZipRun run(callbacks_);
      gaugeFails = true;
      QCOMPARE(ZipPrint(run, "  adding: a.txt"), 15);
      QCOMPARE(run.functions()->service("b.txt", 1), 1);
      user.answer(QStringLiteral("gauge failed"), Answer::Ok);
    }
    QVERIFY(user.allAnswered());
    QVERIFY(gauge_->updatesEnabled()); // the run's quiet gauge was given back
  }

  // The real unzip library lists an archive built by the zip tool, with verboseList set. The first
  // listing throws on every row and produces one box. The second listing returns UZ_OK with all
  // three names in archive order, so the earlier error leaves no stop request behind.
  void aThrowingListingLeavesTheRealEngineUsable() {
    ScriptedDialogs user;
    kxtest::TempDir dir("kx_callbacks");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      kxtest::writeFile(dir / name, "text");
    const kxtest::Command zip =
        kxtest::shell("cd " + kxtest::quote(dir.path) + " && zip -q list.zip a.txt b.txt c.txt");
    QVERIFY2(zip.status == 0, zip.output.c_str());
    std::string archive = (dir / "list.zip").string();
    std::string target = dir.path.string();
    // options points into archive and target, which outlive the call. The run lives only for the
    // one Wiz_SingleEntryUnzip call, so its pointers cover the whole engine run.
    auto list = [&](const UnzipRun::EntryHandler& handler) {
      UnzipRun run(callbacks_, handler);
      DCL options{};
      options.verboseList = 1;
      options.archivePath = archive.data();
      options.targetFolder = target.data();
      return Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, run.functions());
    };
    int entries = 0;
    user.answer(QStringLiteral("row failed"), Answer::Ok);
    list([&](const ListedEntry&) {
      ++entries;
      throw std::runtime_error("row failed");
    });
    QVERIFY(entries >= 1);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QStringList names;
    QCOMPARE(list([&](const ListedEntry& e) { names << QString::fromUtf8(e.name); }), int(UZ_OK));
    QCOMPARE(names, QStringList({"a.txt", "b.txt", "c.txt"}));
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Message).size(), std::size_t(1));
  }

  // kMakeNoComment leaves the engine's buffer as it was, and comment returns that buffer. A set
  // text is written into it. 70000 characters are cut to ZP_COMMENT_BUFFER_SIZE - 1 while
  // Get_Msg_Of_Comment keeps the full text. The zip-side service writes "> name" to the memo and
  // returns 0, and the zip-side password returns 1 and leaves its buffer untouched.
  void zipCommentServiceAndPassword() {
    ZipRun run(callbacks_);
    static char buffer[ZP_COMMENT_BUFFER_SIZE];
    std::strcpy(buffer, "old comment");
    callbacks_.Set_Msg_Of_Comment(kMakeNoComment);
    QCOMPARE(run.functions()->comment(buffer), buffer);
    QCOMPARE(QByteArray(buffer), QByteArray("old comment"));
    callbacks_.Set_Msg_Of_Comment(QStringLiteral("new one"));
    run.functions()->comment(buffer);
    QCOMPARE(QByteArray(buffer), QByteArray("new one"));
    // A comment longer than an archive can hold is cut to the engine's buffer.
    callbacks_.Set_Msg_Of_Comment(QString(70000, QLatin1Char('c')));
    run.functions()->comment(buffer);
    QCOMPARE(std::strlen(buffer), std::size_t(ZP_COMMENT_BUFFER_SIZE - 1));
    QCOMPARE(callbacks_.Get_Msg_Of_Comment().size(), 70000);

    QCOMPARE(run.functions()->service("dir/a.txt", 12), 0);
    QCOMPARE(memo_->toPlainText(), QStringLiteral("> dir/a.txt\n"));
    char pw[16] = "untouched";
    QCOMPARE(run.functions()->password(pw, sizeof pw, "?", "a.zip"), 1);
    QCOMPARE(QByteArray(pw), QByteArray("untouched"));
  }
};

QTEST_MAIN(EngineCallbacksTest)
#include "EngineCallbacksTest.moc"
