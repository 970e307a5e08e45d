#pragma once
// The texts and tests the engine callbacks apply to what the engines print, without any window.

#include <QString>

namespace kx::engine {

// A printed text as one memo line: its line feeds removed. Carriage returns go too: the memo
// ends every line itself, and a stray CR would only show as garbage.
QString PrintedLine(const QString& text);

// The text without leading and trailing blanks and control characters.
QString TrimmedBlanksAndControls(const QString& text);

// The unzip engine's report of a wrong or missing password.
bool IsWrongPasswordLine(const QString& line);

// Whether an unzip print moves the gauge: not for an empty text nor for a bare "OK" (the test
// run's result line for a good entry).
bool UnzipPrintAdvances(const QString& text);

// Whether a zip print line belongs in the zip error text: warnings, errors and diagnostics,
// except the "not found or empty" warning about the archive a new-archive run is creating.
bool ZipLineIsCollected(const QString& line, bool newArchiveMode);

// The texts of the password questions.
QString WrongPasswordMessage(const QString& entryName);
inline const QString kPasswordCaption = QStringLiteral("Qel Kestrix v2.0 Input Password");
QString PasswordPrompt(const QString& entryName);

// The comment text's marker for "leave the archive's comment as it is".
inline const QString kMakeNoComment = QStringLiteral("MakeNoComment");

} // namespace kx::engine
