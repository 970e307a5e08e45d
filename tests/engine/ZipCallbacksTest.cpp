// The zip callbacks with the real zip engine: the comment text goes into the archive unless it
// is "MakeNoComment", every entry written shows as "> name" in the memo, and the engine's
// warning about a new archive is left out of the zip error text only in new-archive mode; a
// callback that throws stops the run without the error crossing the engine, which stays usable.

#include "engine/CallbackTexts.h"
#include "engine/EngineCallbacks.h"
#include "engine/Zip32.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <vector>

using namespace kx::engine;

namespace {

// One zip run as the program makes it: options, callbacks registered, then the command.
int RunZip(EngineCallbacks& callbacks, const QString& archive, const QStringList& names,
           bool comment) {
  ZPOPT options{};
  options.comment = comment ? -1 : 0;
  options.level = '6';
  if (!ZpSetOptions(&options))
    return -1;
  ZipRun run(callbacks);
  ZpInit(run.functions());
  QByteArray archiveBytes = archive.toUtf8();
  std::vector<QByteArray> copies;
  for (const QString& n : names)
    copies.push_back(n.toUtf8());
  std::vector<char*> pointers;
  for (QByteArray& c : copies)
    pointers.push_back(c.data());
  ZCL command{int32_t(pointers.size()), archiveBytes.data(), pointers.data()};
  return ZpArchive(command);
}

QString ArchiveComment(const QString& archive) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-z"), archive});
  unzip.waitForFinished();
  return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

class ZipCallbacksTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QPlainTextEdit memo_;
  EngineCallbacks callbacks_;

  QString File(const char* name, const QByteArray& content) {
    const QString path = dir_.path() + QLatin1Char('/') + QString::fromLatin1(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
  }

private slots:
  void init() {
    memo_.clear();
    callbacks_ = EngineCallbacks();
    callbacks_.memo = &memo_;
  }

  void newArchiveWithComment() {
    const QString archive = dir_.path() + QStringLiteral("/new.zip");
    const QString a = File("a.txt", "alpha\n");
    callbacks_.newArchiveMode = true;
    callbacks_.Set_Msg_Of_Comment(QStringLiteral("made by the test"));
    QCOMPARE(RunZip(callbacks_, archive, {a}, true), 0);
    QVERIFY(memo_.toPlainText().contains(QStringLiteral("> ")));
    QVERIFY(memo_.toPlainText().contains(QStringLiteral("a.txt")));
    QVERIFY(ArchiveComment(archive).contains(QStringLiteral("made by the test")));
    // A new archive's "not found or empty" warning is no error in new-archive mode.
    QVERIFY2(memo_.toPlainText().contains(QStringLiteral("not found or empty")),
             qPrintable(memo_.toPlainText()));
    QCOMPARE(callbacks_.zipErrorText, QString());

    // "MakeNoComment" keeps the comment the archive has.
    callbacks_.newArchiveMode = false;
    callbacks_.Set_Msg_Of_Comment(kMakeNoComment);
    const QString b = File("b.txt", "beta\n");
    QCOMPARE(RunZip(callbacks_, archive, {b}, true), 0);
    QVERIFY(ArchiveComment(archive).contains(QStringLiteral("made by the test")));
  }

  void warningsCollectedOutsideNewArchiveMode() {
    const QString archive = dir_.path() + QStringLiteral("/other.zip");
    const QString missing = dir_.path() + QStringLiteral("/no-such-file.txt");
    const QString c = File("c.txt", "gamma\n");
    RunZip(callbacks_, archive, {c, missing}, false);
    QVERIFY2(callbacks_.zipErrorText.contains(QStringLiteral("zip warning:")) ||
                 callbacks_.zipErrorText.contains(QStringLiteral("zip error:")),
             qPrintable(memo_.toPlainText()));
    QVERIFY(callbacks_.zipErrorText.endsWith(QLatin1Char('\n')));
  }

  void aThrowingCallbackStopsTheRunAndTheEngineStaysUsable() {
    kx::dialogs::ScriptedDialogs user;
    const QString archive = dir_.path() + QStringLiteral("/thrown.zip");
    QStringList files;
    for (const char* name : {"t1.txt", "t2.txt", "t3.txt"})
      files << File(name, QByteArray(5000, 'x'));
    // The gauge is reached at the start of the run, then fails with the first printed line.
    int asked = 0;
    callbacks_.progressTarget = [&]() -> GaugeTarget {
      if (++asked > 1)
        throw std::runtime_error("no gauge");
      return {};
    };
    user.answer(QStringLiteral("no gauge"), kx::dialogs::Answer::Ok);
    const int thrown = RunZip(callbacks_, archive, files, false);
    QVERIFY2(thrown == ZE_OK || thrown == ZE_ABORT, qPrintable(QString::number(thrown)));
    QVERIFY(asked > 1);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);

    // The next run goes through as usual and writes an archive the peers read.
    callbacks_.progressTarget = {};
    QCOMPARE(RunZip(callbacks_, archive, files, false), ZE_OK);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    QVERIFY(unzip.waitForFinished());
    QCOMPARE(unzip.exitCode(), 0);
    QCOMPARE(user.calls().size(), std::size_t(1));
  }
};

QTEST_MAIN(ZipCallbacksTest)
#include "ZipCallbacksTest.moc"
