// The zip callbacks with the real zip engine: the comment text goes into the archive unless it
// is "MakeNoComment", every entry written shows as "> name" in the memo, and the engine's
// warning about a new archive is left out of the zip error text only in new-archive mode.

#include "engine/CallbackTexts.h"
#include "engine/EngineCallbacks.h"
#include "engine/Zip32.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(ZipCallbacksTest)
#include "ZipCallbacksTest.moc"
