// The add-files browser's rules without its window: which items a filter keeps, sizes in
// kilobytes, attribute letters, how a row is drawn, sort captions, class-path names and the
// folder history in the registry.
#include "addfiles/FolderHistory.h"
#include "addfiles/FolderListing.h"
#include "settings_store/RegistryNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QMap>

using namespace kx::addfiles;
namespace names = kx::settings_store::names;

// The filter is one extension, compared case-insensitively with the name's last extension. "*.*"
// keeps folders only, while ".*" keeps every file, even one without an extension. A folder is kept
// under every filter listed, whatever its name.
TEST(AddFilesRules, FilterKeepsFoldersAndMatchingExtensions) {
  struct Case {
    const char* name;
    bool folder;
    const char* filter;
    bool kept;
  } cases[] = {
      {"a.zip", false, "*.*", false}, {"sub", true, "*.*", true},
      {"a.txt", false, ".*", true},   {"noext", false, ".*", true},
      {"a.zip", false, ".zip", true}, {"B.ZIP", false, ".zip", true},
      {"c.Zip", false, ".zip", true}, {"a.zip.txt", false, ".zip", false},
      {"zip", false, ".zip", false},  {"folder.txt", true, ".zip", true},
      {".zip", false, ".zip", true},  {"a.tar.gz", false, ".gz", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keepsItem(c.name, c.folder, c.filter), c.kept) << c.name << " " << c.filter;
}

// Sizes round up to whole kilobytes and never show less than 1, so an empty file reads 1. Only the
// low 32 bits count, so 4 GiB plus 1025 bytes gives 2.
TEST(AddFilesRules, SizesRoundUpToWholeKilobytesOfAtLeastOne) {
  const std::pair<std::uint64_t, int> cases[] = {{0, 1},
                                                 {1, 1},
                                                 {1024, 1},
                                                 {1025, 2},
                                                 {2048, 2},
                                                 {1048576, 1024},
                                                 // The find data's size field is 32 bits wide.
                                                 {0x100000000ULL + 1025, 2}};
  for (const auto& [bytes, kb] : cases)
    EXPECT_EQ(sizeInKB(bytes), kb) << bytes;
}

TEST(AddFilesRules, AttributesAndDrawing) {
  // Letters come in R, H, S, A order from bits 0x01, 0x02, 0x04 and 0x20; 0x10 adds no letter.
  EXPECT_EQ(attributeLetters(0), QString());
  EXPECT_EQ(attributeLetters(0x01 | 0x02 | 0x04 | 0x20), QString("RHSA"));
  EXPECT_EQ(attributeLetters(0x20 | 0x02), QString("HA"));
  EXPECT_EQ(attributeLetters(0x10), QString());

  // For colour, system (0x04) wins over read-only (0x01), and colour is applied only in column 0.
  // Hidden (0x02) strikes out every column, 3 and 4 included.
  struct Case {
    std::uint32_t attr;
    int column;
    RowColour colour;
    bool strike;
  } cases[] = {
      {0x20, 0, RowColour::Normal, false},       {0x01, 0, RowColour::Grey, false},
      {0x04, 0, RowColour::Highlight, false},    {0x05, 0, RowColour::Highlight, false},
      {0x02, 0, RowColour::Normal, true},        {0x02, 3, RowColour::Normal, true},
      {0x01 | 0x02, 4, RowColour::Normal, true}, {0x04, 1, RowColour::Normal, false},
  };
  for (const Case& c : cases) {
    const DrawState s = drawState(c.attr, c.column);
    EXPECT_EQ(s.colour, c.colour) << c.attr << "/" << c.column;
    EXPECT_EQ(s.strikeOut, c.strike) << c.attr << "/" << c.column;
  }
}

// Only columns 0 and 3 have directional captions; the same flag reads "z - a" for Name but "o - r"
// for Modified, and column 1 gets an empty caption.
TEST(AddFilesRules, SortCaptions) {
  EXPECT_EQ(sortCaption(0, true), QString("Name  z - a"));
  EXPECT_EQ(sortCaption(0, false), QString("Name  a - z"));
  EXPECT_EQ(sortCaption(3, true), QString("Modified  o - r"));
  EXPECT_EQ(sortCaption(3, false), QString("Modified  r - o"));
  EXPECT_EQ(sortCaption(1, true), QString());
  EXPECT_EQ(plainCaption(0), QString("Name"));
  EXPECT_EQ(plainCaption(3), QString("Modified"));
}

// A zero time shows nothing, and exactly midnight shows only the date in the system short format.
// Any other time adds the time after one blank; here the minutes show as "07".
TEST(AddFilesRules, ModifiedTextLeavesOutMidnightAndZero) {
  EXPECT_EQ(modifiedText(0), QString());
  const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
  const QString day = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
  EXPECT_EQ(modifiedText(midnight.toSecsSinceEpoch()), day);
  const QDateTime later(QDate(2024, 3, 5), QTime(14, 7, 9));
  const QString text = modifiedText(later.toSecsSinceEpoch());
  EXPECT_TRUE(text.startsWith(day + " ")) << text.toStdString();
  EXPECT_TRUE(text.contains("07")) << text.toStdString();
}

// The result is the class name of the last ID in a "\::"-joined path, looked up under "CLSID\"; an
// unknown ID gives an empty name.
TEST(AddFilesRules, ClassPathsReadAsTheirLastClassName) {
  const QMap<QString, QString> classes = {{"CLSID\\{A}", "Alpha"}, {"CLSID\\{B}", "Beta"}};
  const auto read = [&](const QString& key) { return classes.value(key); };
  EXPECT_EQ(ResolveClassPath("{A}", read), QString("Alpha"));
  EXPECT_EQ(ResolveClassPath("{A}\\::{B}", read), QString("Beta"));
  EXPECT_EQ(ResolveClassPath("{B}\\::{A}\\::{B}", read), QString("Beta"));
  EXPECT_EQ(ResolveClassPath("{unknown}", read), QString());
}

// Twelve adds to an empty list keep the last ten, oldest first, so /f0 and /f1 drop off.
TEST(AddFilesRules, FolderHistoryKeepsTenWithoutRepeats) {
  kxtest::TempDir dir("kxhist");
  const kx::settings_store::SettingsStore settings{kx::registry::Registry(dir / "registry.sqlite")};
  QStringList history;
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(AddFolderHistory(history, QString("/f%1").arg(i), settings));
  ASSERT_EQ(history.size(), 10);
  EXPECT_EQ(history.first(), QString("/f2"));
  EXPECT_EQ(history.last(), QString("/f11"));

  // A repeat changes nothing, not even the stored values.
  settings.WriteIniToReg(names::HistoryFolder, "3", "changed");
  // A path already listed returns false and writes nothing, which the value "changed" left under
  // entry 3 shows.
  EXPECT_FALSE(AddFolderHistory(history, "/f5", settings));
  EXPECT_EQ(settings.ReadIniFromReg(names::HistoryFolder, "3"), "changed");
  // Paths differing only in letter case are different folders here.
  EXPECT_TRUE(AddFolderHistory(history, "/F5", settings));
  EXPECT_EQ(history.last(), QString("/F5"));

  // A list grown past its size outside the program shrinks from the oldest end.
  QStringList longer;
  for (int i = 0; i < 13; ++i)
    longer << QString("/g%1").arg(i);
  // Thirteen entries plus one new make fourteen; the four oldest go, so /g4 through /new remain.
  EXPECT_TRUE(AddFolderHistory(longer, "/new", settings));
  EXPECT_EQ(longer.size(), 10);
  EXPECT_EQ(longer.first(), QString("/g4"));

  // The stored entries are what the last add wrote, so loading gives back the same list.
  const QStringList loaded = LoadFolderHistory(settings);
  EXPECT_EQ(loaded, longer);
  // On load, the trailing slash of "/with/slash/" is dropped, a lone "/" stays, and an empty value
  // is skipped. That moves entry 3 (/g7) up to third place.
  settings.WriteIniToReg(names::HistoryFolder, "0", "/with/slash/");
  settings.WriteIniToReg(names::HistoryFolder, "1", "/");
  settings.WriteIniToReg(names::HistoryFolder, "2", "");
  const QStringList reloaded = LoadFolderHistory(settings);
  EXPECT_EQ(reloaded.mid(0, 3), QStringList({"/with/slash", "/", "/g7"}));
}
