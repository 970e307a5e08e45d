/*
 * Pure text helpers for the engine callbacks, with no state shared between calls. They flatten a
 * print into one memo line, trim it, recognise the unzip engine's wrong-password report, and
 * decide whether a print advances the gauge or joins the zip error text.
 */
#include "engine/CallbackTexts.h"

namespace kx::engine {

QString PrintedLine(const QString& text) {
  QString line = text;
  line.remove(QLatin1Char('\n'));
  line.remove(QLatin1Char('\r'));
  return line;
}

QString TrimmedBlanksAndControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  // Every code unit up to 0x20 counts as blank, so spaces and the C0 controls go. For example, "
  // OK\r\n" trims to "OK".
  while (begin < end && text.at(begin).unicode() <= 0x20)
    ++begin;
  while (end > begin && text.at(end - 1).unicode() <= 0x20)
    --end;
  return text.mid(begin, end - begin);
}

bool IsWrongPasswordLine(const QString& line) {
  // Both phrases must appear in the same line.
  return line.contains(QLatin1String("skipping:")) &&
         line.contains(QLatin1String("incorrect password"));
}

bool UnzipPrintAdvances(const QString& text) {
  const QString t = TrimmedBlanksAndControls(text);
  // An "OK" with blanks or a line end around it also returns false. "OK." advances.
  return !t.isEmpty() && t != QLatin1String("OK");
}

bool ZipLineIsCollected(const QString& line, bool newArchiveMode) {
  const bool problem = line.contains(QLatin1String("zip warning:")) ||
                       line.contains(QLatin1String("zip error:")) ||
                       line.contains(QLatin1String("zip diagnostic:"));
  if (!problem)
    return false;
  // Outside new-archive mode the "not found or empty" warning is collected like any other.
  return !(newArchiveMode && line.contains(QLatin1String("not found or empty")));
}

QString WrongPasswordMessage(const QString& entryName) {
  return QStringLiteral("Wrong password! ") + entryName + QStringLiteral(" will not be ") +
         QStringLiteral("extracted. Please make sure you have the correct input.");
}

QString PasswordPrompt(const QString& entryName) {
  // Line breaks are this platform's own ("\n"), where Windows wrote CR LF.
  return QStringLiteral("Below file is protected by password. Please input.\n\n") + entryName +
         QStringLiteral("\n");
}

} // namespace kx::engine
