/*
 * Turns the fields the unzip engine reports for an entry into the texts of a list row. Dates go
 * through the engine's field order and a two-digit-year pivot. Times use a twelve-hour clock, the
 * ratio gets a sign, sizes become digits, names are split at their last "/", and icons and the
 * entry count get their texts. DateText builds on DateOfFields, which builds on FourDigitYear; the
 * other functions stand alone.
 */
#include "browser/ListingText.h"

#include <cstdio>

namespace kx::browser {

int FourDigitYear(int twoDigitYear) {
  if (twoDigitYear < 0 || twoDigitYear > 99)
    return 0;
  // The pivot sits at 80: 80 gives 1980 and 79 gives 2079.
  return twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
}

QDate DateOfFields(const DateOrder& order, int f1, int f2, int f3) {
  const int fields[3] = {f1, f2, f3};
  // Year starts at -1, so an order that names no Year part makes FourDigitYear return 0 and yields
  // an invalid date.
  int year = -1, month = 0, day = 0;
  for (int k = 0; k < 3; ++k) {
    switch (order[k]) {
    case DatePart::Year:
      year = fields[k];
      break;
    case DatePart::Month:
      month = fields[k];
      break;
    case DatePart::Day:
      day = fields[k];
      break;
    }
  }
  const int fullYear = FourDigitYear(year);
  if (fullYear == 0)
    return {};
  return QDate(fullYear, month, day); // invalid when the fields form no date
}

QString DateText(const DateOrder& order, int f1, int f2, int f3, const QLocale& locale) {
  const QDate date = DateOfFields(order, f1, f2, f3);
  if (date.isValid())
    return locale.toString(date, QLocale::ShortFormat);
  // The fallback keeps the fields in the engine's order, zero-padded to two digits. Under a Month,
  // Day, Year order, the fields 13, 5, 99 give "13/05/99".
  return QStringLiteral("%1/%2/%3")
      .arg(f1, 2, 10, QLatin1Char('0'))
      .arg(f2, 2, 10, QLatin1Char('0'))
      .arg(f3, 2, 10, QLatin1Char('0'));
}

QString TimeText(int hour, int minute) {
  // The suffix is chosen before the hour is reduced, so 12 stays "pm" and hour 0 prints as "00
  // am".
  const char* suffix = hour < 12 ? "am" : "pm";
  if (hour > 12)
    hour -= 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d %s", hour, minute, suffix);
  return QString::fromLatin1(buf);
}

QString RatioText(std::uint64_t size, std::uint64_t packed, int factor) {
  if (factor == 100)
    return QStringLiteral("100%");
  // The column shows the text trimmed, so the blank that stands for "not negative" drops out.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d%%", size < packed ? "-" : "", factor);
  return QString::fromLatin1(buf);
}

QString SizeText(std::uint64_t value) {
  return QString::number(value);
}

SplitName SplitEntryName(const QString& entryName) {
  SplitName s;
  s.path = entryName;
  // Only the last "/" splits the name: "a/b/c.txt" gives folder "a/b" and name "c.txt". A name
  // without "/" leaves the folder empty.
  const qsizetype cut = s.path.lastIndexOf(QLatin1Char('/'));
  if (cut < 0) {
    s.name = s.path;
  } else {
    s.folder = s.path.left(cut);
    s.name = s.path.mid(cut + 1);
  }
  return s;
}

QString IconPathFor(const QString& name, const QString& programFolder) {
  const QString lower = name.toLower();
  if (lower == QLatin1String("setup.exe"))
    return programFolder + QStringLiteral("icon/setupnew.ico");
  if (lower == QLatin1String("readme.txt") || lower == QLatin1String("readme1st.txt"))
    return programFolder + QStringLiteral("icon/notebook2.ico");
  const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
  // The extension is taken after the last dot of the lower-cased name: "Data.TAR.GZ" gives ".gz".
  return dot < 0 ? QString() : lower.mid(dot);
}

bool HasOwnIcon(const QString& name) {
  return name.compare(QLatin1String("setup.exe"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("readme.txt"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("readme1st.txt"), Qt::CaseInsensitive) == 0;
}

QString FilesCountText(qint64 rows) {
  // Both 0 and 1 take the singular "File".
  return (rows <= 1 ? QStringLiteral("File = ") : QStringLiteral("Files = ")) +
         QString::number(rows);
}

} // namespace kx::browser
