// The texts of a main-list row: date and time texts in the engine's date order, ratio,
// sizes, the split of a stored name and the icon chosen for it.

#include "browser/ListingText.h"

#include <gtest/gtest.h>

using namespace kx::browser;
using P = DatePart;

// Tests the texts for one row of the archive listing. DateOfFields places three numbers by a
// DateOrder and widens a two-digit year to a full one, and DateText formats that date in a
// locale's short format, or else writes the raw fields. TimeText writes a twelve-hour time.
// RatioText, SizeText and FilesCountText give the size columns. SplitEntryName divides a stored
// path into name and folder, and IconPathFor picks an icon from the name part and a program
// folder.
TEST(DateText, ReadsTheFieldsInTheirOrderAndGivesTheCentury) {
  const DateOrder ymd{P::Year, P::Month, P::Day};
  const DateOrder dmy{P::Day, P::Month, P::Year};
  // Years 80 to 99 become 1980 to 1999 and years 0 to 79 become 2000 to 2079, so 80 becomes 1980
  // here while 79 becomes 2079 below.
  EXPECT_EQ(DateOfFields(ymd, 80, 1, 2), QDate(1980, 1, 2));
  EXPECT_EQ(DateOfFields(ymd, 23, 12, 31), QDate(2023, 12, 31));
  EXPECT_EQ(DateOfFields(ymd, 99, 6, 30), QDate(1999, 6, 30));
  // With day-month-year order the first argument is the day, so (5, 7, 0) gives 5 July 2000.
  EXPECT_EQ(DateOfFields(dmy, 5, 7, 0), QDate(2000, 7, 5));
  // Archives written from 2024 on carry two-digit years 24 and up: they are this century's.
  EXPECT_EQ(DateOfFields(dmy, 12, 12, 26), QDate(2026, 12, 12));
  EXPECT_EQ(DateOfFields(ymd, 79, 1, 1), QDate(2079, 1, 1));
  // Day 30 of February gives an invalid QDate rather than being rolled into March.
  EXPECT_FALSE(DateOfFields(ymd, 21, 2, 30).isValid());
  EXPECT_FALSE(DateOfFields(ymd, 21, 13, 1).isValid());
  // A year of 120 lies outside the two-digit range, so it is rejected rather than wrapped.
  EXPECT_FALSE(DateOfFields(ymd, 120, 1, 1).isValid());
}

TEST(DateText, WritesTheDateInTheShortFormatOrTheFieldsWhenNoDate) {
  const QLocale german(QLocale::German, QLocale::Germany);
  const DateOrder dmy{P::Day, P::Month, P::Year};
  // The expected text comes from the same QLocale call, so this case does not depend on the German
  // pattern itself.
  EXPECT_EQ(DateText(dmy, 3, 4, 5, german),
            german.toString(QDate(2005, 4, 3), QLocale::ShortFormat));
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(DateText({P::Month, P::Day, P::Year}, 1, 2, 80, us), QStringLiteral("1/2/80"));
  // An impossible date still gives a text: the fields as reported.
  EXPECT_EQ(DateText(dmy, 31, 2, 20, german), QStringLiteral("31/02/20"));
}

// Hour 0 is written as 00 am, not 12. Hour 12 is pm. Hours 13 to 23 drop by twelve and are
// zero-padded, so 13:05 becomes 01:05 pm.
TEST(TimeText, TwelveHourClock) {
  struct Case {
    int h, m;
    const char* text;
  } cases[] = {{0, 15, "00:15 am"},
               {11, 59, "11:59 am"},
               {12, 30, "12:30 pm"},
               {13, 5, "01:05 pm"},
               {23, 0, "11:00 pm"}};
  for (const Case& c : cases)
    EXPECT_EQ(TimeText(c.h, c.m), QString::fromLatin1(c.text)) << c.h << ":" << c.m;
}

TEST(RowTexts, RatioAndSizes) {
  struct Case {
    std::uint64_t size, packed;
    int factor;
    const char* ratio;
  } cases[] = {{1000, 430, 57, "57%"}, {100, 103, 3, "-3%"},  {0, 0, 0, "0%"},
               {500, 0, 100, "100%"},  {10, 22, 100, "100%"}, {4294967295u, 1, 99, "99%"}};
  for (const Case& c : cases)
    EXPECT_EQ(RatioText(c.size, c.packed, c.factor), QString::fromLatin1(c.ratio)) << c.ratio;
  // Sizes are plain digits with no grouping, up to the 32-bit maximum.
  EXPECT_EQ(SizeText(0), QStringLiteral("0"));
  EXPECT_EQ(SizeText(1234567), QStringLiteral("1234567"));
  EXPECT_EQ(SizeText(4294967295u), QStringLiteral("4294967295"));
  // Zero and one take the singular word, and the plural starts at two.
  EXPECT_EQ(FilesCountText(0), QStringLiteral("File = 0"));
  EXPECT_EQ(FilesCountText(1), QStringLiteral("File = 1"));
  EXPECT_EQ(FilesCountText(2), QStringLiteral("Files = 2"));
}

TEST(RowTexts, NameFolderAndIcon) {
  struct Case {
    const char* stored;
    const char* name;
    const char* folder;
    const char* icon;
  } cases[] = {
      {"docs/readme.TXT", "readme.TXT", "docs", "/opt/kx/icon/notebook2.ico"},
      {"a/b/README1ST.txt", "README1ST.txt", "a/b", "/opt/kx/icon/notebook2.ico"},
      {"back\\slash.txt", "back\\slash.txt", "", ".txt"},
      {"Setup.EXE", "Setup.EXE", "", "/opt/kx/icon/setupnew.ico"},
      {"docs/", "", "docs", ""},
      {"src/Main.CPP", "Main.CPP", "src", ".cpp"},
      {"Makefile", "Makefile", "", ""},
      {"x.tar.GZ", "x.tar.GZ", "", ".gz"},
      {"readme.txt.bak", "readme.txt.bak", "", ".bak"},
  };
  for (const Case& c : cases) {
    const SplitName s = SplitEntryName(QString::fromUtf8(c.stored));
    EXPECT_EQ(s.name, QString::fromUtf8(c.name)) << c.stored;
    EXPECT_EQ(s.folder, QString::fromUtf8(c.folder)) << c.stored;
    // readme.TXT and README1ST.txt get the notebook icon but back\slash.txt gets plain .txt, so
    // that icon depends on more than the extension. Icon files sit under the given folder's icon/
    // directory.
    EXPECT_EQ(IconPathFor(s.name, QStringLiteral("/opt/kx/")), QString::fromUtf8(c.icon))
        << c.stored;
  }
}
