#pragma once
// The texts of one main-list row, worked out from what the unzip engine reports for an entry.
// Pure functions: no widgets, no engine; the entry callback and the main-list model use them.

#include "platform/dateorder/DateOrder.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

namespace kx::browser {

// Which part of a date each of the engine's three date fields holds: the engine's own order.
using dateorder::DateOrder;
using dateorder::DatePart;

// The four-digit year for the engine's two-digit year: 80..99 are 1980..1999 and 0..79 are
// 2000..2079, since an archive's dates start in 1980. Anything outside 0..99 gives 0.
int FourDigitYear(int twoDigitYear);

// The calendar date that the three date fields name under the date order; invalid when they do
// not form a date (month 13, day 31 of a short month, ...).
QDate DateOfFields(const DateOrder& order, int f1, int f2, int f3);

// The Modified column's date part: the date in the locale's short date format. Fields that form no
// valid date give the fields as reported, joined by "/", so the row still says what the archive
// holds.
QString DateText(const DateOrder& order, int f1, int f2, int f3, const QLocale& locale = QLocale());

// "hh:mm am" / "hh:mm pm" on a twelve-hour clock: 0:15 -> "00:15 am", 12:30 -> "12:30 pm",
// 13:05 -> "01:05 pm".
QString TimeText(int hour, int minute);

// The Ratio column: "100%" for a factor of 100, else the factor with a "-" in front when the entry
// grew (size below packed size), e.g. "57%", "-12%".
QString RatioText(std::uint64_t size, std::uint64_t packed, int factor);

// The Size and Packed columns: bare decimal digits.
QString SizeText(std::uint64_t value);

// An entry name split for its row: folder is the path up to its last "/", name the part after
// it. "docs/readme.TXT" -> name "readme.TXT", folder "docs". Entry names keep "/" between folders
// inside the program too, as every path here does; a "\" is an ordinary character of a name.
struct SplitName {
  QString path;
  QString folder;
  QString name;
};
SplitName SplitEntryName(const QString& entryName);

// The file whose system icon stands for the entry: the program's own icons for "setup.exe" and
// the readme files, otherwise the lower-case extension with its dot (empty when there is none).
// programFolder ends with a separator.
QString IconPathFor(const QString& name, const QString& programFolder);
// Whether the name is one of those with the program's own icon.
bool HasOwnIcon(const QString& name);

// The status bar's entry count: "File = 1", "Files = 2", "File = 0".
QString FilesCountText(qint64 rows);

} // namespace kx::browser
