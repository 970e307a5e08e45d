// Command lines split as Windows programs split them, and programs started without waiting:
// a started program really runs with the arguments it was given, a missing one answers 2,
// a file that cannot run answers below 32.
#include "platform/process/Process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A shell script that writes its working folder and arguments, one a line, to `out`.
QString recorder(const QTemporaryDir& dir, const QString& name, const QString& out) {
  // Writes a script that records its working folder and then each argument, one per line; it
  // writes to a .tmp file and renames it, so a polling reader sees either no file or the whole
  // output.
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return {};
  f.write(QString("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"%1.tmp\"\n"
                  "mv \"%1.tmp\" \"%1\"\n")
              .arg(out)
              .toUtf8());
  f.close();
  // The owner-execute bit lets the process functions start the script directly through its #!
  // line.
  f.setPermissions(f.permissions() | QFile::ExeOwner);
  return path;
}

QStringList readLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  // Empty lines are dropped, and a file not yet written gives an empty list, so QTRY_COMPARE
  // simply polls again until the script has run.
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class ProcessTest : public QObject {
  Q_OBJECT

private slots:
  // Backslashes are literal unless a quote follows: 2n of them before a quote give n and the quote
  // toggles quoting, 2n+1 give n and a literal quote; in the first word backslashes always stay
  // literal.
  void splitsLikeWindows_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");
    const auto row = [](const char* name, const char* line, QStringList args) {
      QTest::newRow(name) << QString::fromUtf8(line) << args;
    };
    row("empty", "", {});
    row("blanks only", "  \t ", {});
    row("plain words", "prog a  b\tc", {"prog", "a", "b", "c"});
    row("quoted program with blank", "\"/opt/my app/run\" x", {"/opt/my app/run", "x"});
    row("program keeps backslashes", "C:\\tools\\\"x\" y", {"C:\\tools\\x", "y"});
    row("quoted argument", "p \"a b\" c", {"p", "a b", "c"});
    row("quotes inside a word", "p a\"b c\"d", {"p", "ab cd"});
    row("empty quoted argument", "p \"\" x", {"p", "", "x"});
    row("escaped quote", "p a\\\"b", {"p", "a\"b"});
    row("two backslashes then quote", "p \"a\\\\\" b", {"p", "a\\", "b"});
    // Three backslashes and a quote are the 2n+1 case with n = 1: one backslash, then a literal
    // quote.
    row("three backslashes then quote", "p a\\\\\\\"b", {"p", "a\\\"b"});
    row("backslashes without quote", "p a\\\\b\\", {"p", "a\\\\b\\"});
    // Inside quotes, a doubled quote gives one literal quote.
    row("doubled quote inside quotes", "p \"a\"\"b\"", {"p", "a\"b"});
    row("unclosed quote runs to the end", "p \"a b", {"p", "a b"});
    row("leading blanks", "   p x", {"p", "x"});
    row("regsvr32 line", "/sys/regsvr32.exe /u /s /opt/k/contmenu.dll",
        {"/sys/regsvr32.exe", "/u", "/s", "/opt/k/contmenu.dll"});
  }
  void splitsLikeWindows() {
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    QCOMPARE(kx::process::splitWindowsCommandLine(line), args);
  }

  void winExecStartsTheProgramWithItsArguments() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QString prog = recorder(dir, "rec.sh", out);
    const int result = kx::process::winExec("\"" + prog + "\" one \"two words\" a\\\"b");
    // 32 and above means started; the call does not wait, so QTRY_COMPARE polls for the output.
    QVERIFY(result >= 32);
    // mid(1) drops the working-folder line.
    QTRY_COMPARE(readLines(out).mid(1), QStringList({"one", "two words", "a\"b"}));
  }

  void startDetachedRunsInTheWorkingFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("work"));
    const QString out = dir.filePath("out.txt");
    const QString prog = recorder(dir, "rec.sh", out);
    QVERIFY(kx::process::startDetached(prog, {"x"}, dir.filePath("work")) >= 32);
    QTRY_COMPARE(readLines(out), QStringList({QDir(dir.filePath("work")).canonicalPath(), "x"}));
  }

  void refusalsBelow32() {
    QTemporaryDir dir;
    QFile plain(dir.filePath("notes.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("text");
    plain.close();
    const QString prog = recorder(dir, "rec.sh", dir.filePath("out"));
    // A missing program answers kFileNotFound even with arguments after it, as do a bare name not
    // on PATH, an empty line and a folder.
    QCOMPARE(kx::process::winExec(dir.filePath("missing.exe") + " /s"), kx::process::kFileNotFound);
    QCOMPARE(kx::process::winExec("no-such-program-kestrix-test"), kx::process::kFileNotFound);
    QCOMPARE(kx::process::winExec(""), kx::process::kFileNotFound);
    // An existing file that cannot be run answers kBadFormat instead.
    QCOMPARE(kx::process::winExec(dir.filePath("notes.txt")), kx::process::kBadFormat);
    QCOMPARE(kx::process::winExec(dir.path()), kx::process::kFileNotFound); // a folder
    // A working folder that does not exist gives kPathNotFound even though the program itself
    // exists.
    QCOMPARE(kx::process::startDetached(prog, {}, dir.filePath("nowhere")),
             kx::process::kPathNotFound);
    // A bare name is found on PATH.
    QVERIFY(kx::process::winExec("true") >= 32);
  }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
