// History lists on a real registry file: additions with the path rule, the capacity, the write
// order and the reading that closes up gaps.

#include "settings_store/HistoryList.h"
#include "settings_store/RegistryNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kx::settings_store;

// Each case copies its list, adds one path and checks both the return value and the list. Matching
// is case-sensitive. An over-long list is first cut to its capacity, then the oldest entry is
// dropped and the new path is appended. For example, with {"/a/","/b/","/c/","/d/"} and capacity
// 3, the cut leaves {"/a/","/b/","/c/"}, so "/d/" is not found; "/a/" is dropped and "/d/" is
// appended.
TEST(HistoryList, AddTable) {
  const struct {
    const char* what;
    History before;
    std::string path;
    int capacity;
    bool added;
    History after;
  } cases[] = {
      {"empty list", {}, "/a/", 3, true, {"/a/"}},
      {"appended last", {"/a/", "/b/"}, "/c/", 3, true, {"/a/", "/b/", "/c/"}},
      {"same path keeps its place", {"/a/", "/b/", "/c/"}, "/a/", 3, false, {"/a/", "/b/", "/c/"}},
      {"case differs: another folder here", {"/a/"}, "/A/", 3, true, {"/a/", "/A/"}},
      {"full list drops the oldest", {"/a/", "/b/", "/c/"}, "/d/", 3, true, {"/b/", "/c/", "/d/"}},
      {"over-long list cut first",
       {"/a/", "/b/", "/c/", "/d/"},
       "/e/",
       3,
       true,
       {"/b/", "/c/", "/e/"}},
      {"entry beyond capacity is not a match",
       {"/a/", "/b/", "/c/", "/d/"},
       "/d/",
       3,
       true,
       {"/b/", "/c/", "/d/"}},
  };
  for (const auto& c : cases) {
    History list = c.before;
    EXPECT_EQ(AddToHistory(list, c.path, c.capacity), c.added) << c.what;
    EXPECT_EQ(list, c.after) << c.what;
  }
}

TEST(HistoryList, WrittenFromTheLastDownAndReadBackClosingGaps) {
  kxtest::TempDir dir;
  const SettingsStore store(kx::registry::Registry(dir / "reg.sqlite"));
  History eleven;
  // Eleven additions leave ten entries, with "/f0/" dropped, so this capacity is 10.
  for (int n = 0; n < 11; ++n)
    AddToHistory(eleven, "/f" + std::to_string(n) + "/", names::HistoryDirCapacity);
  ASSERT_EQ(eleven.size(), 10u);
  EXPECT_EQ(eleven.front(), "/f1/");
  WriteHistory(store, names::HistoryDir, eleven);
  // Entry n is stored under the name "n": "0" holds "/f1/" and "9" holds "/f10/".
  for (int n = 0; n < 10; ++n)
    EXPECT_EQ(store.ReadIniFromReg(names::HistoryDir, std::to_string(n)),
              "/f" + std::to_string(n + 1) + "/");
  EXPECT_EQ(ReadHistory(store, names::HistoryDir, names::HistoryDirCapacity), eleven);

  // Only "1" stored: a one-entry list; values past the capacity are not read.
  store.WriteIniToReg(names::HistoryUnzipFiles, "1", "/x.zip");
  // Nothing is stored under "0", and the read closes that gap so "/x.zip" comes first.
  store.WriteIniToReg(names::HistoryUnzipFiles, "3", "/y.zip");
  EXPECT_EQ(ReadHistory(store, names::HistoryUnzipFiles, names::HistoryUnzipFilesCapacity),
            History{"/x.zip"});
}
