// Calls that name single entries reuse the directory an earlier call read: they still extract
// exactly what they name, see a rewritten archive at once, and leave patterns, missing names and
// listings to the full run.
#include "UnzipHarness.h"

#include <gtest/gtest.h>

using namespace kxtest;

namespace {

// An archive of `files` (name, content) made by zip in `dir`.
fs::path makeArchive(const fs::path& dir, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path src = dir / ("src-" + name);
  fs::remove_all(src);
  std::string names;
  for (const auto& [file, content] : files) {
    writeFile(src / file, content);
    names += " " + quote(file);
  }
  const fs::path zip = dir / name;
  fs::remove(zip);
  EXPECT_EQ(sh("cd " + quote(src.string()) + " && zip -q " + quote(zip.string()) + names), 0);
  return zip;
}

TEST(DirectoryCache, NamedEntriesComeFromTheRightArchiveState) {
  TempDir t;
  fs::path zip = makeArchive(t.path, "a.zip", {{"x.txt", "one"}, {"d/y.txt", "why"}, {"z", "z"}});
  Options only;
  only.overwrite = true;
  for (const char* name : {"x.txt", "d/y.txt", "x.txt"}) {
    Recorder rec;
    only.include = {name};
    EXPECT_EQ(unzip(zip, t.path / "out", rec, only), UZ_OK) << rec.all();
    EXPECT_EQ(rec.numMembers, 1u) << name;
  }
  EXPECT_EQ(readFile(t.path / "out/d/y.txt"), "why");
  EXPECT_FALSE(fs::exists(t.path / "out/z"));

  // Rewritten in place with the same size and modification time: the new content is taken.
  const auto stamp = fs::last_write_time(zip);
  const fs::path other =
      makeArchive(t.path, "b.zip", {{"x.txt", "two"}, {"d/y.txt", "why"}, {"z", "z"}});
  ASSERT_EQ(fs::file_size(other), fs::file_size(zip));
  writeFile(zip, readFile(other));
  fs::last_write_time(zip, stamp);
  Recorder rec;
  only.include = {"x.txt"};
  EXPECT_EQ(unzip(zip, t.path / "out", rec, only), UZ_OK) << rec.all();
  EXPECT_EQ(readFile(t.path / "out/x.txt"), "two");
}

TEST(DirectoryCache, PatternsMissingNamesAndListingsStillSeeTheWholeArchive) {
  TempDir t;
  const fs::path zip = makeArchive(t.path, "a.zip", {{"x.txt", "x"}, {"y.txt", "y"}, {"z", "z"}});
  Options only;
  only.overwrite = true;
  only.include = {"x.txt"};
  Recorder first;
  ASSERT_EQ(unzip(zip, t.path / "o1", first, only), UZ_OK);

  Recorder pattern;
  only.include = {"*.txt"};
  EXPECT_EQ(unzip(zip, t.path / "o2", pattern, only), UZ_OK) << pattern.all();
  EXPECT_EQ(pattern.numMembers, 2u);

  // Escaped pattern characters name one entry, as in a full run.
  const fs::path odd = makeArchive(t.path, "odd.zip", {{"a?.txt", "q"}, {"ab.txt", "b"}});
  for (const char* name : {"ab.txt", "a\\?.txt"}) {
    Recorder rec;
    only.include = {name};
    EXPECT_EQ(unzip(odd, t.path / "o4", rec, only), UZ_OK) << rec.all();
    EXPECT_EQ(rec.numMembers, 1u) << name;
  }
  EXPECT_EQ(readFile(t.path / "o4/a?.txt"), "q");

  Recorder missing;
  only.include = {"x.txt", "nothing.txt"};
  EXPECT_NE(unzip(zip, t.path / "o3", missing, only), UZ_OK);
  EXPECT_TRUE(missing.printed("nothing.txt")) << missing.all();
  EXPECT_TRUE(fs::exists(t.path / "o3/x.txt"));

  Recorder list;
  Options listing;
  listing.mode = Mode::List;
  listing.include = {"x.txt"};
  EXPECT_EQ(unzip(zip, t.path, list, listing), UZ_OK);
  ASSERT_EQ(list.entries.size(), 1u);
  Recorder all;
  listing.include.clear();
  EXPECT_EQ(unzip(zip, t.path, all, listing), UZ_OK);
  EXPECT_EQ(all.entries.size(), 3u);
}

} // namespace
