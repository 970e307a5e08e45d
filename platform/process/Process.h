// Starting other programs without waiting for them, with the result codes the program's
// callers test: a value of 32 or more means the program was started, anything below is the
// reason it was not.
#pragma once

#include <QString>
#include <QStringList>

namespace kx::process {

// Result codes below 32, as the callers know them.
inline constexpr int kFileNotFound = 2; // the program does not exist (or cannot be found)
inline constexpr int kPathNotFound = 3; // the working folder does not exist
inline constexpr int kBadFormat = 11;   // the file exists but cannot be run
inline constexpr int kStarted = 33;     // any value >= 32 means success

// Splits a command line the way Windows programs split theirs: blanks and tabs separate
// arguments; double quotes group, and may sit inside an argument; inside quotes "" is a
// literal quote; 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal. The first
// word, the program, only knows plain quotes: backslashes in it are always literal.
QStringList splitWindowsCommandLine(const QString& commandLine);

// Where `program` is found: a name with a separator is taken as a path (relative to the
// current folder); a bare name is searched on PATH. Empty when it is nowhere.
QString findProgram(const QString& program);

// Starts `program` with `arguments` in `workingFolder` (empty: the current one) and returns
// without waiting: kStarted, or kFileNotFound / kPathNotFound / kBadFormat.
int startDetached(const QString& program, const QStringList& arguments,
                  const QString& workingFolder = {});

// Runs a whole command line without waiting (the program is its first word).
int winExec(const QString& commandLine);

} // namespace kx::process
