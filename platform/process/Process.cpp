/*
 * Splits Windows-style command lines and starts programs without waiting, reporting the outcome as
 * the small integer codes of Process.h. winExec splits the line, takes its first word as the
 * program and passes the rest to startDetached. startDetached resolves the program with
 * findProgram, checks the working folder and the executable bit, then launches through QProcess
 * with input from the null device.
 */
#include "platform/process/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kx::process {
namespace {

bool isBlank(QChar c) {
  return c == ' ' || c == '\t';
}

} // namespace

QStringList splitWindowsCommandLine(const QString& commandLine) {
  QStringList args;
  const qsizetype n = commandLine.size();
  qsizetype i = 0;
  // A line of blanks only yields an empty list, which winExec reports as kFileNotFound.
  while (i < n && isBlank(commandLine[i]))
    ++i;
  if (i >= n)
    return args;

  // The program name: quotes group, nothing is escaped.
  QString program;
  bool quoted = false;
  // Blanks end the program name only outside quotes: `"C:\My Apps\x.exe" -a` gives the program
  // `C:\My Apps\x.exe`.
  for (; i < n; ++i) {
    const QChar c = commandLine[i];
    if (c == '"')
      quoted = !quoted;
    else if (isBlank(c) && !quoted)
      break;
    else
      program += c;
  }
  args << program;

  for (;;) {
    while (i < n && isBlank(commandLine[i]))
      ++i;
    if (i >= n)
      break;
    QString arg;
    quoted = false;
    // An argument ends at the first blank outside quotes; quotes may open and close anywhere
    // inside it.
    while (i < n && (quoted || !isBlank(commandLine[i]))) {
      const QChar c = commandLine[i];
      // The whole run of backslashes is consumed first, because its count decides what a following
      // quote means.
      if (c == '\\') {
        qsizetype slashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && commandLine[i] == '"') {
          // With three backslashes before a quote, the argument receives one backslash and a
          // literal quote; with two, it receives one backslash and the quote toggles grouping.
          arg += QString(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // an even count leaves the quote to the branch below
        } else {
          // With no quote after it, a run such as `a\\b` is kept as written.
          arg += QString(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          arg += '"'; // "" inside quotes
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    args << arg;
  }
  return args;
}

QString findProgram(const QString& program) {
  if (program.isEmpty())
    return {};
  // A name containing "/" is resolved against the current folder and must be a regular file.
  if (program.contains('/')) {
    const QFileInfo fi(program);
    return fi.isFile() ? fi.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

int startDetached(const QString& program, const QStringList& arguments,
                  const QString& workingFolder) {
  const QString path = findProgram(program);
  // The checks run in a fixed order, so a missing program reports kFileNotFound even when the
  // working folder is missing too.
  if (path.isEmpty())
    return kFileNotFound;
  if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
    return kPathNotFound;
  if (!QFileInfo(path).isExecutable())
    return kBadFormat;
  QProcess p;
  p.setProgram(path);
  p.setArguments(arguments);
  if (!workingFolder.isEmpty())
    p.setWorkingDirectory(workingFolder);
  p.setStandardInputFile(QProcess::nullDevice());
  // A launch that QProcess refuses is reported as kBadFormat.
  return p.startDetached() ? kStarted : kBadFormat;
}

int winExec(const QString& commandLine) {
  QStringList args = splitWindowsCommandLine(commandLine);
  if (args.isEmpty())
    return kFileNotFound;
  const QString program = args.takeFirst();
  return startDetached(program, args);
}

} // namespace kx::process
