// The engine's behaviour through its C interface on archives built here and by zip: listing
// fields, passwords, overwrite rules, name selection, test output, restored metadata, and the
// safety rules (hostile names, links, lying sizes, overlaps, damage, unknown methods).
#include "UnzipHarness.h"
#include "ZipBuilder.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zstd.h>

using namespace kxtest;

namespace {

// Each test gets its own temporary folder and runs with TZ=UTC and LC_ALL=C.UTF-8; the guards are
// members, so they are set during construction, before SetUp calls tzset to make the C library
// reread TZ.
class Unzip : public ::testing::Test {
protected:
  void SetUp() override { tzset(); }
  // Times and date orders read the same on every machine.
  EnvGuard tz_{"TZ", "UTC"};
  EnvGuard locale_{"LC_ALL", "C.UTF-8"};
  // Writes bytes to a file of that name inside the temporary folder and returns its path; the
  // tests use it mostly for archives.
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = t.path / name;
    writeFile(p, bytes);
    return p;
  }
  TempDir t;
  // The extraction target; tests remove it between cases and some check that it was never created.
  fs::path out() const { return t.path / "out"; }
};

// Builds a 9-byte extra field: a 16-bit id, a 16-bit length of 5 covering what follows, a flags
// byte of 1, then the time as 32-bit seconds.
std::string extTime(uint32_t seconds) {
  std::string e;
  put16(e, 0x5455);
  put16(e, 5);
  e += char(1);
  put32(e, seconds);
  return e;
}

// Sets both access and modification time to when, with no nanoseconds; the result of utimensat is
// not checked.
void setMtime(const fs::path& p, time_t when) {
  struct timespec ts[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

TEST_F(Unzip, ListingReportsEveryFieldInDirectoryOrder) {
  std::string text(1000, 'a');
  // Four entries cover compressible data, data that grows when compressed, an entry whose time
  // comes from the extra field, and a folder.
  fs::path zip = write("l.zip", buildZip({
                                    {.name = "docs/readme.TXT", .data = text},
                                    {.name = "grow.bin", .data = "x"},
                                    {.name = "stamped",
                                     .data = "",
                                     .method = 0,
                                     .extra = extTime(1700000000)}, // 2023-11-14 22:13 UTC
                                    {.name = "docs/", .data = "", .method = 0},
                                }));
  Recorder r;
  ASSERT_EQ(unzip(zip, out(), r, {.mode = Mode::List, .include = {}}), UZ_OK) << r.all();
  ASSERT_EQ(r.entries.size(), 4u);
  const ListedEntry& a = r.entries[0];
  EXPECT_EQ(a.name, "docs/readme.TXT");
  EXPECT_EQ(a.size, 1000u);
  // The factor is the saving in percent, rounded half up: with packed at 15, (985 * 100 + 500) /
  // 1000 = 99000 / 1000 = 99.
  EXPECT_EQ(a.factor, unsigned((1000 - a.packed) * 100 + 500) / 1000);
  EXPECT_GE(a.factor, 98u);
  // C.UTF-8's short date is month/day/two-digit year.
  EXPECT_EQ(std::vector<unsigned>({a.f1, a.f2, a.f3, a.hour, a.minute}),
            std::vector<unsigned>({2, 28, 23, 13, 5}));
  EXPECT_EQ(a.method, "Defl:N");
  EXPECT_EQ(a.crc, kx::zipformat::crc32(0, text.data(), text.size()));
  EXPECT_EQ(a.encrypted, 0);
  EXPECT_LT(r.entries[1].size, r.entries[1].packed); // grew: the program shows a minus sign
  // For an entry that grew, the factor is the growth in percent of its one-byte size: packed at 3
  // gives (3 - 1) * 100 = 200.
  EXPECT_EQ(r.entries[1].factor, unsigned(r.entries[1].packed - 1) * 100);
  const ListedEntry& s = r.entries[2];
  // This entry's time comes from its extra field, read in UTC, not from the DOS stamp the first
  // entry shows.
  EXPECT_EQ(std::vector<unsigned>({s.f1, s.f2, s.f3, s.hour, s.minute}),
            std::vector<unsigned>({11, 14, 23, 22, 13}));
  EXPECT_EQ(s.method, "Stored");
  EXPECT_EQ(r.entries[3].name, "docs/");
  uint64_t packed = 0;
  for (const ListedEntry& e : r.entries)
    packed += e.packed;
  EXPECT_EQ(r.numMembers, 4u);
  // Totals sum the uncompressed sizes, 1000 + 1 + 0 + 0 = 1001, and the packed sizes of all four
  // entries.
  EXPECT_EQ(r.totalSize, 1001u);
  EXPECT_EQ(r.totalSizeComp, packed);
  EXPECT_FALSE(fs::exists(out())); // listing writes nothing
  // Listing hands entries to the recorder as records, not as printed lines.
  EXPECT_TRUE(r.lines.empty());
}

TEST_F(Unzip, PasswordsAreAskedRememberedAndWrongOnesSkipTheEntry) {
  fs::path src = t.path / "src";
  for (const char* n : {"a.txt", "b.txt", "c.txt"})
    writeFile(src / n, std::string("content of ") + n);
  fs::path zip = t.path / "p.zip";
  // The traditional scheme checks a password against one byte, so about one archive in 85 lets
  // "wrong" through for some entry (it then fails its CRC instead): make archives until "wrong"
  // is refused for all three, so the cases below see the same archive shape on every run.
  bool wrongRefusedEverywhere = false;
  // At most 20 archives are built; each run of zip makes the archive anew, and the system unzip
  // probes it with "wrong" in test mode.
  for (int attempt = 0; attempt < 20 && !wrongRefusedEverywhere; ++attempt) {
    fs::remove(zip);
    ASSERT_EQ(sh("cd " + quote(src) + " && zip -q -P right " + quote(zip) + " a.txt b.txt c.txt"),
              0);
    const std::string report = shell("unzip -P wrong -t " + quote(zip.string())).output;
    size_t refused = 0;
    // Counts every "skipping:" in the report; ++at steps past a match so the next find starts
    // after it.
    for (size_t at = 0; (at = report.find("skipping:", at)) != std::string::npos; ++at)
      ++refused;
    wrongRefusedEverywhere = refused == 3;
  }
  // If none of the twenty archives refused "wrong" everywhere, the test stops here.
  ASSERT_TRUE(wrongRefusedEverywhere);
  // answers feed the password prompts in order, asks is how many prompts must happen, and
  // skipLines how many skipping lines name an incorrect password.
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    int result;
    std::vector<std::string> written;
    size_t asks;
    size_t skipLines;
  } cases[] = {
      {"right password", {"right"}, UZ_OK, {"a.txt", "b.txt", "c.txt"}, 1, 0},
      {"wrong password", {"wrong", "wrong", "wrong"}, UZ_ERR_PASSWORD, {}, 3, 3},
      {"no password", {}, UZ_ERR_PASSWORD, {}, 3, 3},
      {"wrong, then right", {"wrong", "right"}, UZ_ERR_PASSWORD, {"b.txt", "c.txt"}, 2, 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    Recorder r;
    r.passwords = c.answers;
    EXPECT_EQ(unzip(zip, out(), r), c.result) << c.what << r.all();
    EXPECT_EQ(r.passwordAsks.size(), c.asks) << c.what;
    size_t skips = 0;
    for (const auto& l : r.lines)
      if (l.find("skipping:") != std::string::npos &&
          l.find("incorrect password") != std::string::npos)
        ++skips;
    EXPECT_EQ(skips, c.skipLines) << c.what;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
      bool expected = std::find(c.written.begin(), c.written.end(), n) != c.written.end();
      EXPECT_EQ(fs::exists(out() / n), expected) << c.what << ": " << n; // never an empty file
      if (expected) {
        EXPECT_EQ(readFile(out() / n), std::string("content of ") + n);
      }
    }
  }
  Recorder test;
  test.passwords = {"wrong"};
  // Test mode treats a wrong password as an error, the same way extraction does.
  EXPECT_EQ(unzip(zip, out(), test, {.mode = Mode::Test, .include = {}}), UZ_ERR_PASSWORD);
}

TEST_F(Unzip, ExistingFilesFollowTheOverwriteRules) {
  // The entry is from 2023-02-28; the file on disk is older (2020) or newer (2025).
  fs::path zip = write("o.zip", buildZip({{.name = "f.txt", .data = "new"}}));
  // The two times lie on either side of the entry's time, so one case finds the file on disk older
  // and the other newer.
  const time_t older = 1580000000, newer = 1740000000;
  // expect is nullptr when no file may exist afterwards; answer is the recorder's reply to a
  // replace prompt. By default only an older file is asked about; update replaces older files
  // silently; freshen never creates a missing one.
  struct Case {
    const char* what;
    bool exists;
    time_t mtime;
    Options o;
    int answer;
    const char* expect; // content afterwards, nullptr = no file
    size_t asks;
  } cases[] = {
      {"default, file newer: kept", true, newer, {}, 1, "old", 0},
      {"default, file older: asked, yes", true, older, {}, 1, "new", 1},
      {"default, file older: asked, no", true, older, {}, 0, "old", 1},
      {"overwrite all", true, newer, {.overwrite = true, .include = {}}, 0, "new", 0},
      {"prompt, yes", true, newer, {.prompt = true, .include = {}}, 1, "new", 1},
      {"prompt, no", true, older, {.prompt = true, .include = {}}, 0, "old", 1},
      {"update, older", true, older, {.update = true, .include = {}}, 0, "new", 0},
      {"update, newer", true, newer, {.update = true, .include = {}}, 0, "old", 0},
      {"update, missing", false, 0, {.update = true, .include = {}}, 0, "new", 0},
      {"freshen, missing", false, 0, {.freshen = true, .include = {}}, 0, nullptr, 0},
      {"freshen, older", true, older, {.freshen = true, .include = {}}, 0, "new", 0},
      {"missing", false, 0, {}, 0, "new", 0},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::create_directories(out());
    if (c.exists) {
      writeFile(out() / "f.txt", "old");
      setMtime(out() / "f.txt", c.mtime);
    }
    Recorder r;
    r.replaceAnswer = c.answer;
    int rc = unzip(zip, out(), r, c.o);
    // A kept file may end the run with a warning, so anything up to UZ_WARNING is accepted.
    EXPECT_LE(rc, UZ_WARNING) << c.what << r.all();
    if (c.expect) {
      EXPECT_EQ(readFile(out() / "f.txt"), c.expect) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(out() / "f.txt")) << c.what;
    }
    EXPECT_EQ(r.replaceAsks.size(), c.asks) << c.what;
    // Whenever the entry was written, the file carries the entry's own time, not the time of
    // extraction.
    if (c.expect && std::string(c.expect) == "new") {
      struct stat st;
      ASSERT_EQ(stat((out() / "f.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, 1677589500) << c.what; // the entry's time, restored
    }
    // A kept file is reported with a skipping line, except in update mode, which passes it over
    // silently.
    if (c.exists && std::string(c.expect ? c.expect : "") == "old" && !c.o.update) {
      EXPECT_TRUE(r.printed("skipping: f.txt")) << c.what;
    }
    // No temporary file is left beside the result.
    size_t files = 0;
    // Exactly one regular file, or none for freshen on a missing file, shows that no temporary
    // file remains.
    for (auto& e : fs::directory_iterator(out()))
      files += e.is_regular_file();
    EXPECT_EQ(files, c.expect ? 1u : 0u) << c.what;
  }
}

TEST_F(Unzip, EntriesOfOneNameEndAsAnInOrderExtractionWould) {
  // Two entries write the same file: the second meets the first as an existing file, with
  // the rules of the run, and a damaged second copy never destroys the first. Both sit in
  // the root (already there) and in a folder the run makes itself.
  // Copies right after each other (one batch on one worker) and far apart.
  auto copies = [](const std::string& name, bool lastDamaged) {
    // Two copies side by side, 100 fillers, then a third copy far behind; lastDamaged declares CRC
    // 1 for the third, so its data fails the check.
    std::vector<BuildEntry> entries = {{.name = name, .data = "first"},
                                       {.name = name, .data = "second"}};
    for (int i = 0; i < 100; ++i)
      entries.push_back({.name = "filler/" + std::to_string(i), .data = "x"});
    entries.push_back({.name = name, .data = "third", .declaredCrc = lastDamaged ? 1 : -1});
    return buildZip(entries);
  };
  // The default case replies yes but is never asked: the copies share one time, so each later copy
  // is not newer than the file already written and is skipped with a warning, leaving "first".
  // With the damaged third copy, "second" stays.
  struct Case {
    const char* what;
    std::string name;
    bool damaged;
    Options o;
    int answer;
    int result;
    const char* expect;
  } cases[] = {
      {"overwrite all", "same.txt", false, {.overwrite = true, .include = {}}, 0, UZ_OK, "third"},
      {"overwrite all, new folder",
       "new/same.txt",
       false,
       {.overwrite = true, .include = {}},
       0,
       UZ_OK,
       "third"},
      {"prompt, yes", "new/same.txt", false, {.prompt = true, .include = {}}, 1, UZ_OK, "third"},
      {"prompt, no",
       "new/same.txt",
       false,
       {.prompt = true, .include = {}},
       0,
       UZ_WARNING,
       "first"},
      {"default: the first is as new", "new/same.txt", false, {}, 1, UZ_WARNING, "first"},
      {"damaged last copy",
       "new/same.txt",
       true,
       {.overwrite = true, .include = {}},
       0,
       UZ_ERR_CRC,
       "second"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::path zip = write("copies.zip", copies(c.name, c.damaged));
    Recorder r;
    r.replaceAnswer = c.answer;
    EXPECT_EQ(unzip(zip, out(), r, c.o), c.result) << c.what << "\n" << r.all();
    EXPECT_EQ(readFile(out() / c.name), c.expect) << c.what;
    // A later copy must never fail as if the file had appeared unexpectedly between check and
    // create.
    EXPECT_FALSE(r.printed("File exists")) << c.what << "\n" << r.all();
    // rfind from position 0 is a prefix test: no file or folder starting with .kx-unzip may remain
    // anywhere in the target.
    for (auto& e : fs::recursive_directory_iterator(out()))
      EXPECT_EQ(e.path().filename().string().rfind(".kx-unzip", 0), std::string::npos)
          << c.what << ": " << e.path();
  }
}

TEST_F(Unzip, AFolderOrLinkWhereAFileGoesIsNeverWrittenThrough) {
  // Whether the run looks first (default) or finds out when it creates the file (overwrite
  // all): a folder stays with its contents, a link is replaced by the file and what it
  // pointed to is left alone.
  fs::path zip = write("f.zip", buildZip({{.name = "f.txt", .data = "new"}}));
  fs::path outside = t.path / "outside.txt";
  enum class There { Folder, Link, DanglingLink };
  struct Case {
    const char* what;
    There there;
    Options o;
    int result;
  } cases[] = {
      {"folder, overwrite all", There::Folder, {.overwrite = true, .include = {}}, UZ_ERR_WRITE},
      {"folder, default", There::Folder, {}, UZ_ERR_WRITE},
      {"link, overwrite all", There::Link, {.overwrite = true, .include = {}}, UZ_OK},
      {"dangling link, overwrite all",
       There::DanglingLink,
       {.overwrite = true, .include = {}},
       UZ_OK},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::remove(outside);
    fs::create_directories(out());
    fs::path f = out() / "f.txt";
    if (c.there == There::Folder) {
      fs::create_directories(f);
      writeFile(f / "kept", "kept");
    } else {
      if (c.there == There::Link)
        writeFile(outside, "outside");
      // In the DanglingLink case outside is never written, so the link points at nothing.
      fs::create_symlink(outside, f);
    }
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, c.o), c.result) << c.what << "\n" << r.all();
    if (c.there == There::Folder) {
      EXPECT_TRUE(r.printed("a folder of that name exists")) << c.what << "\n" << r.all();
      EXPECT_EQ(readFile(f / "kept"), "kept") << c.what;
    } else {
      EXPECT_FALSE(fs::is_symlink(f)) << c.what;
      EXPECT_EQ(readFile(f), "new") << c.what;
      // outside exists afterwards only where it existed before; the dangling case shows nothing
      // was created through the link.
      EXPECT_EQ(fs::exists(outside), c.there == There::Link) << c.what;
      if (c.there == There::Link) {
        EXPECT_EQ(readFile(outside), "outside") << c.what;
      }
    }
  }
}

TEST_F(Unzip, SelectionByNameAndFolderJunking) {
  fs::path zip = write("s.zip", buildZip({
                                    {.name = "Docs/Read Me.txt", .data = "1"},
                                    {.name = "docs/b.txt", .data = "2"},
                                    {.name = "src/main.c", .data = "3"},
                                }));
  // Names are matched whole; in the wildcard case '*' also crosses '/', so "Docs/Read Me.txt"
  // matches "*.t?t". keepFolders false drops folders from written paths, and a pattern matching
  // nothing gives UZ_WARNING while the matched entry is still written.
  struct Case {
    const char* what;
    Options o;
    int result;
    std::vector<std::string> files;
  } cases[] = {
      {"exact", {.include = {"docs/b.txt"}}, UZ_OK, {"docs/b.txt"}},
      {"exact is case-sensitive", {.include = {"DOCS/B.TXT"}}, UZ_ERR_NO_MATCH, {}},
      {"case-insensitive",
       {.caseInsensitive = true, .include = {"DOCS/B.TXT"}},
       UZ_OK,
       {"docs/b.txt"}},
      {"wildcards", {.include = {"*.t?t"}}, UZ_OK, {"Docs/Read Me.txt", "docs/b.txt"}},
      {"junk folders", {.keepFolders = false, .include = {"src/*"}}, UZ_OK, {"main.c"}},
      {"one matches, one not", {.include = {"src/main.c", "nothing"}}, UZ_WARNING, {"src/main.c"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, c.o), c.result) << c.what << r.all();
    std::vector<std::string> found;
    // A run that selects nothing may not create the target, so it is walked only when present.
    if (fs::exists(out()))
      for (auto& e : fs::recursive_directory_iterator(out()))
        if (e.is_regular_file())
          found.push_back(fs::relative(e.path(), out()).string());
    // Sorted, so the comparison does not depend on directory iteration order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.files) << c.what;
    EXPECT_EQ(r.numMembers, c.files.size()) << c.what; // the summary counts what was selected
  }
}

TEST_F(Unzip, SmallerOptionsDoWhatTheySay) {
  fs::path zip = write("c.zip", buildZip({{.name = "my docs/read me.txt", .data = "hello"},
                                          {.name = "b.bin", .data = "bb", .method = 0}}));
  // toPrint sends contents to the print callback instead of the disk, and ZipInfo mode prints a
  // listing, so both leave no files.
  struct Case {
    const char* what;
    Options o;
    std::vector<std::string> files;
    std::vector<std::string> lineParts; // each must appear in some printed line
  } cases[] = {
      {"spaces to underscores",
       {.spaceToUnderscore = true, .include = {}},
       {"b.bin", "my_docs/read_me.txt"},
       {}},
      {"contents to the print callback", {.toPrint = true, .include = {}}, {}, {"hello", "bb"}},
      {"zipinfo listing",
       {.mode = Mode::ZipInfo, .include = {}},
       {},
       {"my docs/read me.txt", "Defl:N", "2 entries"}},
      {"quiet 2 prints nothing on success",
       {.quiet = 2, .include = {}},
       {"b.bin", "my docs/read me.txt"},
       {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, c.o), UZ_OK) << c.what << r.all();
    std::vector<std::string> found;
    if (fs::exists(out()))
      for (auto& e : fs::recursive_directory_iterator(out()))
        if (e.is_regular_file())
          found.push_back(fs::relative(e.path(), out()).string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.files) << c.what;
    for (const std::string& part : c.lineParts)
      EXPECT_TRUE(r.printed(part)) << c.what << ": " << part << "\n" << r.all();
    // Quiet level 2 must leave the print callback unused on a successful run.
    if (c.o.quiet == 2) {
      EXPECT_TRUE(r.lines.empty()) << r.all();
    }
  }
}

TEST_F(Unzip, TestPrintsNameThenResultAndFindsDamage) {
  std::vector<BuildEntry> entries = {
      {.name = "good.txt", .data = std::string(5000, 'g')},
      {.name = "bad.txt", .data = "payload", .declaredCrc = 0x1234},
      {.name = "dir/", .data = "", .method = 0},
      {.name = "odd", .data = "?", .method = 77}, // refused on the calling thread
  };
  // Enough entries behind it that workers are still busy when the odd one is refused.
  for (int i = 0; i < 300; ++i)
    entries.push_back({.name = "more" + std::to_string(i), .data = std::string(3000, 'm')});
  entries.push_back({.name = "also-good", .data = "x", .method = 0});
  fs::path zip = write("t.zip", buildZip(entries));
  std::vector<std::string> first;
  EnvGuard threadCount("KESTRIX_UNZIP_THREADS", nullptr);
  for (const char* threads : {"1", "4"}) {
    threadCount.set(threads);
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, {.mode = Mode::Test, .include = {}}), UZ_ERR_CRC);
    // One first line; a testing and a result line each for good.txt, bad.txt and dir/; one
    // skipping line for odd; two lines each for the 300 more entries and also-good; one summary: 1
    // + 6 + 1 + 602 + 1 = 611.
    ASSERT_EQ(r.lines.size(), 1 + 2 * 3 + 1 + 2 * 301 + 1u) << r.all();
    EXPECT_EQ(r.lines[1], "    testing: good.txt");
    EXPECT_EQ(r.lines[2], "OK");
    EXPECT_EQ(r.lines[3], "    testing: bad.txt");
    EXPECT_NE(r.lines[4].find("bad CRC"), std::string::npos);
    EXPECT_EQ(r.lines[5], "    testing: dir/");
    EXPECT_NE(r.lines[7].find("skipping: odd"), std::string::npos) << r.lines[7];
    EXPECT_EQ(r.lines[8], "    testing: more0");
    EXPECT_EQ(r.lines[r.lines.size() - 3], "    testing: also-good");
    // 305 entries in all, 4 + 300 + 1; the 2 matches the CRC failure and the refused odd entry.
    EXPECT_NE(r.lines.back().find("2 of 305 entries"), std::string::npos) << r.lines.back();
    if (first.empty()) {
      first = r.lines;
    } else {
      EXPECT_EQ(r.lines, first); // the same report, in entry order, whatever the thread count
    }
    // Test mode never creates the target.
    EXPECT_FALSE(fs::exists(out()));
  }
  threadCount.set(nullptr);
  // Extraction of the damaged entry leaves nothing half-written; the rest is extracted.
  Recorder x;
  EXPECT_EQ(unzip(zip, out(), x), UZ_ERR_CRC);
  // Neither the entry that failed its CRC nor the refused one leaves a file.
  EXPECT_FALSE(fs::exists(out() / "bad.txt"));
  EXPECT_FALSE(fs::exists(out() / "odd"));
  EXPECT_EQ(readFile(out() / "also-good"), "x");
}

TEST_F(Unzip, ModesTimesTextAndOtherMethodsAreRestored) {
  // The body is 100 lines of 25 bytes, 2500 in all, so a bound computed for 3000 is enough for
  // zstd at level 3.
  std::string zstd(ZSTD_compressBound(3000), '\0');
  std::string body;
  for (int i = 0; i < 100; ++i)
    body += "zstd and xz payload line\n";
  // Shrinks the buffer to the compressed length ZSTD_compress returns.
  zstd.resize(ZSTD_compress(zstd.data(), zstd.size(), body.data(), body.size(), 3));
  std::string xz(body.size() + 1024, '\0');
  size_t xzLen = 0;
  // Preset 6 with a CRC-64 check; xzLen receives the output length, and the buffer has 1024 bytes
  // of slack over the input.
  ASSERT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                                    reinterpret_cast<uint8_t*>(xz.data()), &xzLen, xz.size()),
            LZMA_OK);
  xz.resize(xzLen);
  // Over the size decoded in one piece: it streams and is written by a thread of its own,
  // with line ends converted across every buffer boundary.
  std::string big, bigUnix;
  // Rows are added until big reaches 40 << 20 = 41943040 bytes; bigUnix gets the same rows ending
  // in bare LF, the expected result after conversion.
  for (int i = 0; big.size() < (40u << 20); ++i) {
    std::string row = "row " + std::to_string(i) + " of a large text";
    big += row + "\r\n";
    bigUnix += row + "\n";
  }
  // run.sh carries mode 0750 and an extra-field time; dos.txt and big.txt are flagged as text by
  // internal attribute 1; z.txt and x.txt hold the zstd frame and the xz stream as raw data under
  // methods 93 and 95; the last name has host 0.
  fs::path zip = write(
      "m.zip",
      buildZip({
          {.name = "run.sh",
           .data = "#!/bin/sh\n",
           .unixMode = 0100750,
           .extra = extTime(1600000000)},
          {.name = "shared.txt", .data = "mode bits the mask would drop\n", .unixMode = 0100666},
          {.name = "dos.txt", .data = "a\r\nb\r\n", .host = 0, .internalAttr = 1},
          {.name = "big.txt", .data = big, .internalAttr = 1},
          {.name = "z.txt", .data = body, .method = 93, .rawData = zstd},
          {.name = "x.txt", .data = body, .method = 95, .rawData = xz},
          {.name = "\x81"
                   "ber.txt",
           .data = "cp437",
           .host = 0},
      }));
  Recorder r;
  ASSERT_EQ(unzip(zip, out(), r, {.textConvert = true, .include = {}}), UZ_OK) << r.all();
  struct stat st;
  ASSERT_EQ(stat((out() / "run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(st.st_mtime, 1600000000);
  ASSERT_EQ(stat((out() / "shared.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  // EXPECT_TRUE on == instead of EXPECT_EQ keeps two 40 MB strings out of any failure message.
  EXPECT_TRUE(readFile(out() / "big.txt") == bigUnix);
  ASSERT_EQ(stat((out() / "dos.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1677589500); // DOS stamp 2023-02-28 13:05:00, read as local time
  EXPECT_EQ(readFile(out() / "dos.txt"), "a\nb\n");
  EXPECT_EQ(readFile(out() / "z.txt"), body);
  EXPECT_EQ(readFile(out() / "x.txt"), body);
  // With host 0 the name is read as CP437 and written as the UTF-8 bytes compared here.
  EXPECT_EQ(readFile(out() / "\xC3\xBC"
                             "ber.txt"),
            "cp437");
}

TEST_F(Unzip, HostileNamesStayInsideTheTarget) {
  fs::path zip = write("h.zip", buildZip({
                                    {.name = "../evil1.txt", .data = "1"},
                                    {.name = "/tmp/evil2.txt", .data = "2"},
                                    {.name = "C:\\win\\evil3.txt", .data = "3", .host = 0},
                                    {.name = "a/../../evil4.txt", .data = "4"},
                                    {.name = "\\evil5.txt", .data = "5"},
                                    {.name = "unix\\name.txt", .data = "6"},
                                }));
  fs::path target = t.path / "deep/target";
  Recorder r;
  // Every hostile name is rewritten rather than refused, so all six files are written and the run
  // ends with a warning.
  EXPECT_EQ(unzip(zip, target, r), UZ_WARNING) << r.all();
  struct Expect {
    const char* path;
    const char* content;
  } expect[] = {{"evil1.txt", "1"},   {"tmp/evil2.txt", "2"}, {"win/evil3.txt", "3"},
                {"a/evil4.txt", "4"}, {"evil5.txt", "5"},     {"unix\\name.txt", "6"}};
  for (const Expect& e : expect)
    EXPECT_EQ(readFile(target / e.path), e.content) << e.path;
  // Nothing appeared outside the target.
  for (auto& e : fs::recursive_directory_iterator(t.path))
    if (e.is_regular_file() && e.path().filename() != "h.zip") {
      // rfind from position 0 is a prefix test: every regular file except the archive must sit
      // under the target.
      EXPECT_EQ(e.path().string().rfind(target.string(), 0), 0u) << e.path();
    }
  size_t warnings = 0;
  for (const auto& l : r.lines)
    warnings += l.find("unsafe parts") != std::string::npos;
  // Five names are rewritten and warned about; the sixth is taken as it is.
  EXPECT_EQ(warnings, 5u);
}

TEST_F(Unzip, LinksAreMadeOnlyWhenTheyStayInside) {
  auto link = [](const char* name, const char* target) {
    // A link entry is stored data holding the target path, with 0120000, the symlink file type, in
    // its mode.
    return BuildEntry{.name = name, .data = target, .method = 0, .unixMode = 0120777};
  };
  fs::path zip = write("k.zip", buildZip({
                                    {.name = "sub/file.txt", .data = "inside"},
                                    link("in", "sub/file.txt"),
                                    link("sub/up-one", "../in"),
                                    link("out", "../outside"),
                                    link("abs", "/etc/passwd"),
                                    link("sub/sneaky", "x/../../.."),
                                    link("sub/too-high", "../../x"),
                                    // written after the link entry, but links come last, so
                                    // this goes into a real folder named "dirlink"
                                    link("dirlink", "../.."),
                                    {.name = "dirlink/f.txt", .data = "real folder"},
                                }));
  Recorder r;
  // Refused links give a warning, not an error. sub/sneaky resolves from sub through x, back to
  // sub, to the root and one level above it; sub/too-high also reaches above the root. Only in and
  // sub/up-one, which resolves to in, stay inside.
  EXPECT_EQ(unzip(zip, out(), r), UZ_WARNING) << r.all();
  EXPECT_EQ(fs::read_symlink(out() / "in"), "sub/file.txt");
  EXPECT_EQ(readFile(out() / "in"), "inside");
  EXPECT_EQ(readFile(out() / "sub/up-one"), "inside");
  for (const char* refused : {"out", "abs", "sub/sneaky", "sub/too-high"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(out() / refused))) << refused;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(out() / "dirlink")));
  EXPECT_EQ(readFile(out() / "dirlink/f.txt"), "real folder");

  // A link already sitting in the target is never written through.
  fs::create_directories(t.path / "elsewhere");
  // pre is a link to a folder outside the target, made before the run starts.
  fs::create_directory_symlink(t.path / "elsewhere", out() / "pre");
  fs::path through =
      write("through.zip",
            buildZip({{.name = "pre/x.txt", .data = "x"}, {.name = "ok.txt", .data = "ok"}}));
  Recorder r2;
  // Writing through pre fails the run with UZ_ERR_WRITE, yet the next entry is still extracted.
  EXPECT_EQ(unzip(through, out(), r2), UZ_ERR_WRITE) << r2.all();
  EXPECT_FALSE(fs::exists(t.path / "elsewhere/x.txt"));
  EXPECT_EQ(readFile(out() / "ok.txt"), "ok");
}

TEST_F(Unzip, LyingSizesOverlapsDamageAndUnknownMethodsAreReported) {
  std::string zeros(4 << 20, '\0');
  // offsetOverride 0 points the second entry at the first entry's local header, so both claim the
  // same bytes.
  std::vector<BuildEntry> overlapping = {{.name = "one", .data = zeros},
                                         {.name = "two", .data = zeros, .offsetOverride = 0},
                                         {.name = "fine.txt", .data = "fine", .method = 0}};
  // A two-entry archive cut in half loses its end records, which the truncated case relies on.
  std::string good = buildZip({{.name = "a.txt", .data = std::string(100000, 'a')},
                               {.name = "b.txt", .data = std::string(100000, 'b')}});
  // line is a fragment that some printed line must contain; survivor is a file that must still be
  // extracted, or nullptr when the whole archive is refused.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* line;     // printed somewhere
    const char* survivor; // a file that must still be extracted
  } cases[] = {
      {"data longer than declared (bomb)",
       buildZip({{.name = "bomb", .data = zeros, .declaredSize = 1000},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_CRC, "longer than its declared size", "fine.txt"},
      {"declared size far beyond the data",
       buildZip({{.name = "liar", .data = "tiny", .declaredSize = 0x7FFFFFFF},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_CRC, "ends before its declared size", "fine.txt"},
      {"stored size mismatch",
       buildZip({{.name = "s", .data = "abc", .method = 0, .declaredSize = 2},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_CRC, "longer than", "fine.txt"},
      {"overlapping entries", buildZip(overlapping), UZ_ERR_CRC, "overlaps another entry",
       "fine.txt"},
      {"unknown method",
       buildZip({{.name = "odd", .data = "zzz", .method = 77},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_UNSUPPORTED, "skipping: odd", "fine.txt"},
      {"AES",
       buildZip({{.name = "aes", .data = "zzz", .method = 99, .flags = 1},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_UNSUPPORTED, "AES", "fine.txt"},
      {"damaged deflate stream",
       buildZip({{.name = "junk", .data = "x", .method = 8, .rawData = "\xff\xff\xff\xff"},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_CRC, "junk", "fine.txt"},
      {"truncated archive", good.substr(0, good.size() / 2), UZ_ERR_ARCHIVE, "error:", nullptr},
      {"not a zip", std::string(1000, 'x'), UZ_ERR_ARCHIVE, "not a zip", nullptr},
      {"local header past the data",
       buildZip({{.name = "far", .data = "x", .offsetOverride = 0x7FFFFFF0},
                 {.name = "fine.txt", .data = "fine", .method = 0}}),
       UZ_ERR_ARCHIVE, "far", "fine.txt"},
  };
  // The bomb declares 4 MiB of zeros as 1000 bytes, the liar declares 4 bytes as 0x7FFFFFFF, and
  // an offset of 0x7FFFFFF0 lies far past the small file. Each bad entry must fail alone while
  // fine.txt is still written.
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::path zip = write("bad.zip", c.bytes);
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r), c.result) << c.what << "\n" << r.all();
    EXPECT_TRUE(r.printed(c.line)) << c.what << "\n" << r.all();
    if (c.survivor) {
      EXPECT_EQ(readFile(out() / c.survivor), "fine") << c.what;
    }
    // Nothing of the failed entries is left, and nothing larger than the real data.
    if (fs::exists(out())) {
      // Only fine.txt may remain as a regular file, so no partial output of a failed entry
      // survives.
      for (auto& e : fs::recursive_directory_iterator(out()))
        if (e.is_regular_file()) {
          EXPECT_EQ(e.path().filename(), "fine.txt") << c.what;
        }
    }
    Recorder test;
    // Test mode must reach the same result code as extraction on each damaged archive.
    EXPECT_EQ(unzip(zip, out(), test, {.mode = Mode::Test, .include = {}}), c.result) << c.what;
  }
}

TEST_F(Unzip, AnEntryCountThatWrappedPast65535IsReadInFull) {
  // Old writers stored the count modulo 65,536 without zip64 records.
  std::vector<BuildEntry> entries;
  // With 65537 entries a 16-bit count wraps to 65537 - 65536 = 1, so the reader must find entries
  // beyond the stored count; the last name, e65536, shows it found them all.
  for (int i = 0; i < 65537; ++i)
    entries.push_back({.name = "e" + std::to_string(i), .data = "", .method = 0});
  fs::path zip = write("wrapped.zip", buildZip(entries));
  Recorder r;
  EXPECT_EQ(unzip(zip, out(), r, {.mode = Mode::List, .include = {}}), UZ_OK) << r.all();
  ASSERT_EQ(r.entries.size(), 65537u);
  EXPECT_EQ(r.entries.back().name, "e65536");
}

TEST_F(Unzip, ServiceCallbackStopsTheRunAndParametersAreChecked) {
  fs::path zip = write("a.zip", buildZip({{.name = "1", .data = "1"},
                                          {.name = "2", .data = "2"},
                                          {.name = "3", .data = "3"}}));
  Recorder r;
  // stopAfter 1 makes the service callback stop the run after the first entry, so only file 1
  // exists.
  r.stopAfter = 1;
  EXPECT_EQ(unzip(zip, out(), r), UZ_ERR_ABORTED);
  EXPECT_TRUE(fs::exists(out() / "1"));
  EXPECT_FALSE(fs::exists(out() / "2"));
  EXPECT_FALSE(fs::exists(out() / "3"));

  // A null DCL is refused with UZ_ERR_PARAM, and so is one with no archive path; a path to a
  // missing file gives UZ_ERR_ARCHIVE instead.
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, nullptr, nullptr), UZ_ERR_PARAM);
  DCL d{};
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, nullptr), UZ_ERR_PARAM);
  std::string missing = (t.path / "missing.zip").string();
  d.archivePath = missing.data();
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, nullptr), UZ_ERR_ARCHIVE);
  // A target that cannot be made (a file is in the way).
  writeFile(t.path / "blocker", "x");
  Recorder w;
  // blocker is a regular file, so the folder blocker/sub cannot be created.
  EXPECT_EQ(unzip(zip, t.path / "blocker/sub", w), UZ_ERR_WRITE) << w.all();

  const UzVersionRecord* v = UzpVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->unzip.major, 2);
  EXPECT_NE(std::string(v->zlibVersion), "");
}

} // namespace
