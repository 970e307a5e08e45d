// The zip engine through its C interface: what it writes is read back by the peer tools with
// the same names and contents; delete, update, freshen, comment and the other options do
// what the header promises; the same input gives the same bytes whatever the thread count.
#include "ZipTestSupport.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace kxtest;

namespace {

// Iterating a std::map yields its keys in sorted order, so the result is always sorted, and
// comparing two such lists compares the name sets. Comparing a callback's record with it therefore
// also asks for that sorted order.
std::vector<std::string> keysOf(const std::map<std::string, std::string>& m) {
  std::vector<std::string> k;
  for (auto& [name, _] : m)
    k.push_back(name);
  return k;
}

// A small tree: text, random, empty, a multi-chunk file, a name with non-ASCII letters.
struct Tree {
  // The names include subfolders such as "sub/deeper", so writing them relies on writeFile
  // creating the intermediate folders under root.
  explicit Tree(const fs::path& root) : root(root) {
    // The sizes cover four shapes: an empty file (which the adding test expects to be reported as
    // "stored 0%"), one above 64 KiB, one of 5 MiB plus 123 bytes so that its last piece is
    // partial, and a name outside ASCII.
    files = {{"a.txt", textData(5000, 1)},
             {"empty.bin", ""},
             {"sub/random.bin", randomData(70000, 2)},
             {"sub/deeper/big.txt", textData(5 * 1024 * 1024 + 123, 3)},
             {"sub/Grüße.txt", textData(300, 4)}};
    for (auto& [name, data] : files)
      writeFile(root / name, data);
  }
  fs::path root;
  // Keys are paths relative to root with "/" separators. Tests prefix them with the folder name
  // the engine was given, or strip it with substr(2), to compare them with stored names.
  std::map<std::string, std::string> files;
};

} // namespace

// Each case first installs a valid record with level '3' and then offers a changed level-'6'
// record. Reading the level back shows whether the second record took effect. For example, "level
// letter" is refused, so the level still reads '3'. "recursion 2" is accepted, so it reads '6'.
TEST(ZipOptions, RefusesRecordsItCannotUseAndReturnsWhatWasSet) {
  struct Case {
    const char* what;
    void (*change)(ZPOPT&);
    bool accepted;
  };
  // These cases mark the accepted ranges. Level must be a digit character from '0' to '9',
  // recursion may be 2 but not 3, and repair may be 2 but not -1. Asking for both line-end
  // translations at once is refused.
  const Case cases[] = {
      {"level 0", [](ZPOPT& o) { o.level = '0'; }, true},
      {"level 9", [](ZPOPT& o) { o.level = '9'; }, true},
      {"level letter", [](ZPOPT& o) { o.level = 'a'; }, false},
      {"level zero byte", [](ZPOPT& o) { o.level = 0; }, false},
      {"recursion 2", [](ZPOPT& o) { o.recursion = 2; }, true},
      {"recursion 3", [](ZPOPT& o) { o.recursion = 3; }, false},
      {"repair -1", [](ZPOPT& o) { o.repair = -1; }, false},
      {"repair 2", [](ZPOPT& o) { o.repair = 2; }, true},
      {"both line ends", [](ZPOPT& o) { o.crlfToLf = o.lfToCrlf = -1; }, false},
  };
  for (const auto& c : cases) {
    ZPOPT base = clearOptions('3');
    ASSERT_NE(ZpSetOptions(&base), 0);
    ZPOPT o = clearOptions('6');
    c.change(o);
    EXPECT_EQ(ZpSetOptions(&o) != 0, c.accepted) << c.what;
    // A refused record changes nothing.
    EXPECT_EQ(ZpGetOptions().level, c.accepted ? o.level : '3') << c.what;
  }
  // A null record is refused rather than dereferenced into the current options.
  EXPECT_EQ(ZpSetOptions(nullptr), 0);

  // These are arrays rather than literals because the record's text fields are non-const char*.
  // The date is also overwritten after the call, to show that the engine does not read the
  // caller's buffer later.
  char date[] = "12/31/99";
  char root[] = "/some/root";
  ZPOPT o = clearOptions('9');
  o.dateAfter = date;
  o.rootFolder = root;
  o.systemFiles = -1;
  o.repair = 1;
  ASSERT_NE(ZpSetOptions(&o), 0);
  std::strcpy(date, "xxxxxxxx"); // the engine keeps its own copy
  ZPOPT got = ZpGetOptions();
  ASSERT_NE(got.dateAfter, nullptr);
  EXPECT_STREQ(got.dateAfter, "12/31/99");
  EXPECT_STREQ(got.rootFolder, "/some/root");
  // A text field left unset comes back as null, not as an empty string.
  EXPECT_EQ(got.tempFolder, nullptr);
  EXPECT_EQ(got.systemFiles, -1);
  EXPECT_EQ(got.repair, 1);
  EXPECT_EQ(got.level, '9');
}

TEST(ZipVersion, FillsTheRecordOnlyWhenItsLengthIsRight) {
  ZpVersionRecord r;
  std::memset(&r, 0x55, sizeof r);
  r.length = 60;
  ZpVersion(&r);
  EXPECT_EQ(sizeof(ZpVersionRecord), 60u);
  EXPECT_EQ(r.zip.major, 1);
  // strnlen with a limit of 10 keeps the check inside the field even if the version text is not
  // terminated.
  EXPECT_NE(std::string(r.zlibVersion, strnlen(r.zlibVersion, 10)), "");
  ZpVersionRecord small;
  std::memset(&small, 0x55, sizeof small);
  small.length = 20;
  ZpVersion(&small);
  EXPECT_EQ(small.zip.major, 0x55);
}

TEST(ZipAdd, NewArchiveIsReadByEveryPeerWithTheSameNamesAndContents) {
  ScratchDir dir;
  Tree tree(dir / "tree");
  fs::path archive = dir / "new.zip";
  // Stored names are the paths without their leading "/": relative to a root for a check.
  std::string root = dir.path.string();
  // With walkOptions the names given are taken relative to root, so "tree" is stored as "tree/..."
  // instead of an absolute path with its leading "/" removed.
  ZPOPT o = walkOptions(root);
  o.noFolderEntries = -1;
  RunResult r = runZip(o, archive, {"tree"});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  // Every callback of this run must have arrived on the thread that called the engine, even though
  // workers may compress.
  EXPECT_TRUE(r.allOnCallingThread);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_NE(r.lines[0].find("zip warning:"), std::string::npos);
  EXPECT_NE(r.lines[0].find("not found or empty"), std::string::npos);
  EXPECT_TRUE(contains(r.lines, "  adding: tree/a.txt (deflated "));
  EXPECT_TRUE(contains(r.lines, "  adding: tree/empty.bin (stored 0%)"));

  auto got = pythonContents(archive);
  std::map<std::string, std::string> want;
  for (auto& [name, data] : tree.files)
    want["tree/" + name] = data;
  // The peer's view of the archive must hold exactly the tree's five names under "tree/". No
  // folder entries appear because noFolderEntries is set.
  EXPECT_EQ(keysOf(got), keysOf(want));
  for (auto& [name, data] : want)
    EXPECT_TRUE(got[name] == data) << name;
  expectPeersAccept(archive);
  // The service callback saw every entry, in the archive's order.
  EXPECT_EQ(r.serviced, keysOf(got));
}

// With junkFolders each file is stored under its bare name, so "big.txt" is a key. The entry count
// must then equal the tree's file count, with no folder entries. Level '0' stores every entry, so
// no line may mention "deflated".
TEST(ZipAdd, LevelsStoredAndDeflatedAllRoundTrip) {
  ScratchDir dir;
  Tree tree(dir / "t");
  for (char level : {'0', '1', '6', '9'}) {
    fs::path archive = dir / (std::string("l") + level + ".zip");
    ZPOPT o = clearOptions(level);
    o.recursion = 1;
    o.junkFolders = -1;
    RunResult r = runZip(o, archive, {(dir / "t").string()});
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    auto got = pythonContents(archive);
    EXPECT_TRUE(got["big.txt"] == tree.files["sub/deeper/big.txt"]) << level;
    EXPECT_TRUE(got["random.bin"] == tree.files["sub/random.bin"]) << level;
    EXPECT_EQ(got.size(), tree.files.size()) << level;
    EXPECT_EQ(contains(r.lines, "deflated"), level != '0') << r.text();
  }
}

TEST(ZipAdd, SameBytesWhateverTheThreadCount) {
  ScratchDir dir;
  Tree tree(dir / "t");
  writeFile(dir / "t/huge.txt", textData(9 * 1024 * 1024 + 7, 9));
  std::string previous;
  // The variable starts unset and is then set for each pass. The guard restores its earlier state
  // when the test ends.
  EnvGuard threadCount("KESTRIX_ZIP_THREADS", nullptr);
  for (const char* threads : {"1", "2", "5"}) {
    threadCount.set(threads);
    fs::path archive = dir / (std::string("n") + threads + ".zip");
    ZPOPT o = clearOptions('6');
    o.recursion = 1;
    RunResult r = runZip(o, archive, {(dir / "t").string()});
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    std::string bytes = readFile(archive);
    // On the first pass previous is empty, so only the second and third archives are compared byte
    // for byte with the one before them.
    EXPECT_TRUE(previous.empty() || bytes == previous) << threads << " threads: other bytes";
    previous = bytes;
  }
  EXPECT_EQ(pythonContents(dir / "n5.zip").size(), tree.files.size() + 4); // + folders, huge
}

// The steps run in order on one archive, and each starts from what the step before it left. For
// example, in the first step a.txt gets time 1400000000, which is older than the stored
// 1500000000, so update keeps "first a". The last step stores a time of 1000000000 and still
// replaces the entry, because without update or freshen times are not compared.
TEST(ZipAdd, SameNameReplacesAndUpdateFreshenFollowTimes) {
  ScratchDir dir;
  fs::path a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  writeFile(a, "first a");
  writeFile(b, "first b");
  setMtime(a, 1500000000);
  setMtime(b, 1500000000);
  fs::path archive = dir / "x.zip";
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, archive, {a.string(), b.string()}).code, ZE_OK);

  struct Step {
    const char* what;
    bool update, freshen;
    std::string newA;
    int64_t mtimeA;
    bool withC;
    std::string wantA;
    bool wantC;
  };
  const Step steps[] = {
      {"update with an older file keeps the entry", true, false, "older a", 1400000000, false,
       "first a", false},
      {"freshen does not add a new file", false, true, "newer a", 1600000000, true, "newer a",
       false},
      {"update adds a new file", true, false, "newer a", 1600000000, true, "newer a", true},
      {"plain add replaces whatever the time", false, false, "oldest a", 1000000000, false,
       "oldest a", true},
  };
  for (const auto& s : steps) {
    writeFile(a, s.newA);
    setMtime(a, s.mtimeA);
    if (s.withC)
      writeFile(c, "c");
    // Starting from o keeps junkFolders, so names stay bare. The flags use -1 for on and 0 for
    // off, as the other options do.
    ZPOPT u = o;
    u.update = s.update ? -1 : 0;
    u.freshen = s.freshen ? -1 : 0;
    std::vector<std::string> names{a.string()};
    if (s.withC)
      names.push_back(c.string());
    RunResult r = runZip(u, archive, names);
    EXPECT_EQ(r.code, ZE_OK) << s.what << "\n" << r.text();
    auto got = pythonContents(archive);
    EXPECT_EQ(got["a.txt"], s.wantA) << s.what;
    EXPECT_EQ(got.count("c.txt") == 1, s.wantC) << s.what;
    // b.txt is never named after the first run, so every step must leave it as it was.
    EXPECT_EQ(got["b.txt"], "first b") << s.what;
  }
  // The replaced entry keeps its place.
  auto got = pythonContents(archive);
  EXPECT_EQ(keysOf(got), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST(ZipDelete, MatchingEntriesGoAndTheOthersStayByteForByte) {
  ScratchDir dir;
  Tree tree(dir / "t");
  writeFile(dir / "t/-x/y", "dash");
  fs::path archive = dir / "d.zip";
  std::string root = dir.path.string();
  ZPOPT o = walkOptions(root);
  o.noFolderEntries = -1;
  // The folder's own name is walked relative to root.
  ASSERT_EQ(runZip(o, archive, {"t"}).code, ZE_OK);
  // Each case starts again from these bytes, so the deletions of one case cannot affect the next.
  std::string before = readFile(archive);

  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> gone;
  };
  // The second case sends a "c:" drive prefix and a backslash, and still removes the stored
  // "t/-x/y". The folder "-x" begins with a dash, so it must be taken as a name and not as an
  // option.
  const Case cases[] = {
      {{"t/a.txt"}, {"t/a.txt"}},
      {{"c:\\t/-x/y"}, {"t/-x/y"}},
      {{"t/sub/*.bin"}, {"t/sub/random.bin"}},
      {{"t/sub/*"}, {"t/sub/random.bin", "t/sub/deeper/big.txt", "t/sub/Grüße.txt"}},
      {{"t/?.txt", "t/empty.bin"}, {"t/a.txt", "t/empty.bin"}},
      {{"t/a.txt", "t/?.txt"}, {"t/a.txt"}}, // the pattern finds only what is gone: no warning
  };
  for (const auto& c : cases) {
    writeFile(archive, before);
    ZPOPT d = clearOptions('6');
    d.deleteEntries = -1;
    RunResult r = runZip(d, archive, c.names);
    ASSERT_EQ(r.code, ZE_OK) << c.names[0] << "\n" << r.text();
    auto got = pythonContents(archive);
    for (auto& name : c.gone) {
      EXPECT_EQ(got.count(name), 0u) << name;
      EXPECT_TRUE(contains(r.lines, "deleting: " + name)) << r.text();
    }
    // The tree's five files plus "t/-x/y" make six entries, and each deleted one lowers the count
    // by one.
    EXPECT_EQ(got.size(), tree.files.size() + 1 - c.gone.size());
    // The service callback is called once per deleted entry and for nothing else.
    EXPECT_EQ(r.serviced.size(), c.gone.size());
    EXPECT_FALSE(contains(r.lines, "zip warning:")) << r.text();
    for (auto& [name, data] : got)
      EXPECT_EQ(data, name == "t/-x/y" ? "dash" : tree.files[name.substr(2)]) << name;
  }

  // A name that matches nothing: a warning, "Nothing to do!", the archive untouched.
  writeFile(archive, before);
  ZPOPT d = clearOptions('6');
  d.deleteEntries = -1;
  RunResult r = runZip(d, archive, {"t/nothing.txt"});
  // A name that matches nothing ends in ZE_NONE rather than ZE_OK, and the archive must stay byte
  // for byte the same.
  EXPECT_EQ(r.code, ZE_NONE);
  EXPECT_TRUE(contains(r.lines, "zip warning: name not matched: t/nothing.txt")) << r.text();
  EXPECT_TRUE(contains(r.lines, "zip error: Nothing to do!")) << r.text();
  EXPECT_TRUE(readFile(archive) == before);
}

// Names with pattern characters and backslashes, escaped, delete only the entry they name.
TEST(ZipDelete, EscapedNamesDeleteExactlyOneEntry) {
  ScratchDir dir;
  fs::path archive = dir / "names.zip";
  // The names pass through C++, shell and Python quoting. The C++ text "d/b\\\\s" becomes the
  // Python literal "d/b\\s", which stores the entry d/b\s, a name with one backslash.
  ASSERT_EQ(shell("python3 -c 'import sys,zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                  "  for n in [\"a?.txt\", \"ab.txt\", \"*x\", \"yx\", \"d/b\\\\s\", \"d/bs\"]: "
                  "z.writestr(n, n)' " +
                  quote(archive.string()))
                .status,
            0);
  std::string before = readFile(archive);
  struct Case {
    std::string sent;
    std::string gone;
  };
  // Each sent name escapes its pattern character with a backslash. For example, "d/b\\\\s" reaches
  // the engine as d/b\\s, and the doubled backslash matches only the one in d/b\s, not "d/bs".
  const Case cases[] = {
      {"a\\?.txt", "a?.txt"},
      {"\\*x", "*x"},
      {"d/b\\\\s", "d/b\\s"},
  };
  for (const auto& c : cases) {
    writeFile(archive, before);
    ZPOPT d = clearOptions('6');
    d.deleteEntries = -1;
    RunResult r = runZip(d, archive, {c.sent});
    ASSERT_EQ(r.code, ZE_OK) << c.sent << "\n" << r.text();
    auto got = pythonContents(archive);
    // Six entries were written, and exactly one must go.
    EXPECT_EQ(got.size(), 5u) << c.sent;
    EXPECT_EQ(got.count(c.gone), 0u) << c.sent;
    EXPECT_EQ(r.serviced, std::vector<std::string>{c.gone});
  }
  // Unescaped, the same text is a pattern.
  writeFile(archive, before);
  ZPOPT d = clearOptions('6');
  d.deleteEntries = -1;
  // Unescaped, "?" matches one character, so both "a?.txt" and "ab.txt" go and four entries
  // remain.
  ASSERT_EQ(runZip(d, archive, {"a?.txt"}).code, ZE_OK);
  EXPECT_EQ(pythonContents(archive).size(), 4u);
}

TEST(ZipComment, CallbackSeesTheOldCommentAndItsBufferBecomesTheNewOne) {
  ScratchDir dir;
  writeFile(dir / "f.txt", "file");
  fs::path archive = dir / "c.zip";
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, archive, {(dir / "f.txt").string()}).code, ZE_OK);

  ZPOPT c = clearOptions('6');
  c.comment = -1;
  RunSetup set;
  set.comment = "first comment\r\nline two";
  // The archive was made without a comment, so the callback must see an empty old comment. The
  // buffer's new text then becomes the archive comment.
  RunResult r = runZip(c, archive, {}, &set);
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  EXPECT_EQ(set.commentSeen, "");
  EXPECT_NE(shell("unzip -z " + quote(archive.string())).output.find("line two"),
            std::string::npos);

  // Leaving the buffer as it is keeps the comment and rewrites nothing.
  std::string before = readFile(archive);
  RunSetup keep;
  keep.keepComment = true;
  r = runZip(c, archive, {}, &keep);
  EXPECT_EQ(r.code, ZE_OK) << r.text();
  EXPECT_EQ(keep.commentSeen, "first comment\r\nline two");
  // Keeping the comment must not rewrite the archive at all, so its bytes are compared whole.
  EXPECT_TRUE(readFile(archive) == before);

  // An empty comment, then one longer than the format holds: cut at 65,535 bytes.
  RunSetup empty;
  // A default RunSetup gives an empty comment, which clears the old one. The next run, which keeps
  // the comment, confirms that it reads back as empty.
  ASSERT_EQ(runZip(c, archive, {}, &empty).code, ZE_OK);
  RunSetup again;
  again.keepComment = true;
  runZip(c, archive, {}, &again);
  EXPECT_EQ(again.commentSeen, "");
  RunSetup longOne;
  longOne.comment = std::string(65535, 'c');
  ASSERT_EQ(runZip(c, archive, {}, &longOne).code, ZE_OK);
  std::string bytes = readFile(archive);
  // The ZIP end record ends with a two-byte comment length followed by the comment. So with a
  // 65535-byte comment at the end, the two bytes before it must be 0xFFFF in little-endian order.
  EXPECT_EQ(bytes.substr(bytes.size() - 65535 - 2, 2), "\xFF\xFF");
  EXPECT_EQ(pythonContents(archive)["f.txt"], "file");
  expectPeersAccept(archive);
}

TEST(ZipOptionsTable, EachOptionChangesWhatIsStored) {
  struct Case {
    const char* what;
    void (*set)(ZPOPT&);
    std::vector<std::string> want; // stored names, sorted
  };
  // Each case changes one field of the same walk over "w". two.TXT is dated 2001, while one.txt
  // and .hidden carry the time they were written. So "only files before the date" keeps just
  // two.TXT, and "no files before the date" keeps just one.txt. Folder entries stay in both. The
  // two cases also write the date in two forms.
  const Case cases[] = {
      {"defaults: folder entries, no hidden files",
       [](ZPOPT&) {},
       {"w/", "w/one.txt", "w/sub/", "w/sub/two.TXT"}},
      {"system files brings hidden ones",
       [](ZPOPT& o) { o.systemFiles = -1; },
       {"w/", "w/.hidden", "w/one.txt", "w/sub/", "w/sub/two.TXT"}},
      {"no folder entries",
       [](ZPOPT& o) { o.noFolderEntries = -1; },
       {"w/one.txt", "w/sub/two.TXT"}},
      {"junk folders", [](ZPOPT& o) { o.junkFolders = -1; }, {"one.txt", "two.TXT"}},
      {"no recursion: only the folder entry", [](ZPOPT& o) { o.recursion = 0; }, {"w/"}},
      {"dos names",
       [](ZPOPT& o) { o.dosNames = -1; },
       {"W/", "W/ONE.TXT", "W/SUB/", "W/SUB/TWO.TXT"}},
      {"only files before the date",
       [](ZPOPT& o) {
         // The array is static so that the pointer stored in the record still points at live
         // memory when runZip reads it after the lambda returns.
         static char d[] = "2010-01-01";
         o.dateAfter = d;
         o.includeBeforeDate = -1;
       },
       {"w/", "w/sub/", "w/sub/two.TXT"}},
      {"no files before the date",
       [](ZPOPT& o) {
         static char d[] = "01/01/10";
         o.dateAfter = d;
         o.excludeBeforeDate = -1;
       },
       {"w/", "w/one.txt", "w/sub/"}},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder and archive, so no case sees another's output.
    ScratchDir dir;
    writeFile(dir / "w/one.txt", "one");
    writeFile(dir / "w/sub/two.TXT", "two");
    writeFile(dir / "w/.hidden", "hidden");
    setMtime(dir / "w/sub/two.TXT", 1000000000); // 2001
    std::string root = dir.path.string();
    ZPOPT o = walkOptions(root);
    c.set(o);
    RunResult r = runZip(o, dir / "o.zip", {"w"});
    ASSERT_EQ(r.code, ZE_OK) << c.what << "\n" << r.text();
    // Python prints the archive's names sorted, one per line, to match the sorted want lists.
    Command l = shell("python3 -c 'import sys,zipfile; [print(n) for n in "
                      "sorted(zipfile.ZipFile(sys.argv[1]).namelist())]' " +
                      quote((dir / "o.zip").string()));
    std::vector<std::string> names;
    std::istringstream in(l.output);
    for (std::string line; std::getline(in, line);)
      names.push_back(line);
    EXPECT_EQ(names, c.want) << c.what;
  }
}

TEST(ZipOptionsTable, MoveDeletesSourcesOnlyAfterTheArchiveIsWritten) {
  ScratchDir dir;
  writeFile(dir / "m/one.txt", "one");
  writeFile(dir / "m/two.txt", "two");
  ZPOPT o = clearOptions('6');
  o.move = -1;
  o.recursion = 1;
  RunResult r = runZip(o, dir / "m.zip", {(dir / "m").string()});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  EXPECT_FALSE(fs::exists(dir / "m"));
  auto got = pythonContents(dir / "m.zip");
  // The three entries are the folder entry and its two files. The folder itself must be gone from
  // the disk.
  EXPECT_EQ(got.size(), 3u);

  // A failed run deletes nothing.
  writeFile(dir / "n/one.txt", "one");
  RunSetup stop;
  // Setting stopAtService to 0 makes this run end as aborted (ZE_ABORT). The source file must
  // still exist afterwards, since nothing was fully written.
  stop.stopAtService = 0;
  r = runZip(o, dir / "n.zip", {(dir / "n/one.txt").string()}, &stop);
  EXPECT_EQ(r.code, ZE_ABORT);
  EXPECT_TRUE(fs::exists(dir / "n/one.txt"));
}

TEST(ZipOptionsTable, LineEndsAreTranslatedInTextFilesOnly) {
  ScratchDir dir;
  std::string text = "one\ntwo\r\nthree\n";
  // The NUL byte marks this file as binary, so its "\n" and "\r\n" must be stored unchanged in
  // both modes.
  std::string binary = std::string("bin\n\0\r\n", 7);
  std::string big;
  // The file has 300000 lines alternating "row\n" and "line\r\n", about 1.5 MB, so line ends fall
  // on chunk edges.
  for (int i = 0; i < 300000; ++i)
    big += i % 2 ? "line\r\n" : "row\n";
  writeFile(dir / "t.txt", text);
  writeFile(dir / "b.bin", binary);
  writeFile(dir / "big.txt", big); // several chunks: line ends at chunk edges too
  // This drops a "\r" only when a "\n" follows it, so a lone "\r" is kept. For example, "two\r\n"
  // becomes "two\n".
  auto expectLf = [](std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
      if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
        out += s[i];
    return out;
  };
  // This adds a "\r" only before a bare "\n". For example, "one\n" becomes "one\r\n", while
  // "two\r\n" stays as it is.
  auto expectCrLf = [](std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
        out += '\r';
      out += s[i];
    }
    return out;
  };
  for (int mode = 0; mode < 2; ++mode) {
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    (mode == 0 ? o.crlfToLf : o.lfToCrlf) = -1;
    fs::path archive = dir / (mode == 0 ? "lf.zip" : "crlf.zip");
    RunResult r =
        runZip(o, archive,
               {(dir / "t.txt").string(), (dir / "b.bin").string(), (dir / "big.txt").string()});
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    auto got = pythonContents(archive);
    EXPECT_EQ(got["t.txt"], mode == 0 ? expectLf(text) : expectCrLf(text));
    EXPECT_TRUE(got["big.txt"] == (mode == 0 ? expectLf(big) : expectCrLf(big))) << mode;
    EXPECT_EQ(got["b.bin"], binary);
  }
}

TEST(ZipEncrypt, EncryptedEntriesOpenWithThePasswordInEveryPeer) {
  ScratchDir dir;
  writeFile(dir / "s/small.txt", textData(4000, 7));
  writeFile(dir / "s/big.txt", textData(3 * 1024 * 1024, 8));
  ZPOPT o = clearOptions('6');
  o.encrypt = -1;
  o.junkFolders = -1;
  o.recursion = 1;
  RunSetup set;
  set.password = "s3cret";
  // The files are read back with the same password through Python and the peers. unzip with a
  // wrong password must then fail its test.
  RunResult r = runZip(o, dir / "e.zip", {(dir / "s").string()}, &set);
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  auto got = pythonContents(dir / "e.zip", "s3cret");
  EXPECT_EQ(got["small.txt"], textData(4000, 7));
  EXPECT_TRUE(got["big.txt"] == textData(3 * 1024 * 1024, 8));
  expectPeersAccept(dir / "e.zip", "s3cret");
  EXPECT_NE(shell("unzip -t -P wrong " + quote((dir / "e.zip").string())).status, 0);

  // No password given: nothing is written.
  RunSetup none;
  // Encryption without a password is a parameter error (ZE_PARMS), caught before any archive file
  // is created.
  r = runZip(o, dir / "f.zip", {(dir / "s").string()}, &none);
  EXPECT_EQ(r.code, ZE_PARMS);
  EXPECT_TRUE(contains(r.lines, "zip error:"));
  EXPECT_FALSE(fs::exists(dir / "f.zip"));
}

TEST(ZipRepair, RebuildsTheDirectoryFromTheEntriesThatCheckOut) {
  ScratchDir dir;
  writeFile(dir / "r/one.txt", textData(20000, 11));
  writeFile(dir / "r/two.txt", textData(30000, 12));
  writeFile(dir / "r/three.txt", textData(40000, 13));
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  o.recursion = 1;
  fs::path archive = dir / "r.zip";
  ASSERT_EQ(runZip(o, archive, {(dir / "r").string()}).code, ZE_OK);
  std::string good = readFile(archive);
  // Cut the directory off, and damage the middle of the second entry's data (the walk adds
  // one.txt, three.txt, two.txt in name order).
  size_t cd = good.find("PK\x01\x02");
  ASSERT_NE(cd, std::string::npos);
  std::string damaged = good.substr(0, cd);
  size_t second = damaged.find("PK\x03\x04", 4);
  size_t third = damaged.find("PK\x03\x04", second + 4);
  damaged[(second + third) / 2] ^= 0x55;
  writeFile(archive, damaged);

  ZPOPT plain = clearOptions('6');
  plain.comment = -1;
  RunSetup keep;
  keep.keepComment = true;
  // Without repair the damaged file is refused and left exactly as it was.
  RunResult r = runZip(plain, archive, {}, &keep);
  EXPECT_NE(r.code, ZE_OK);
  EXPECT_TRUE(readFile(archive) == damaged);

  // Both repair modes must keep the two entries whose data still checks, drop three.txt with a
  // warning, and leave an archive that every peer opens.
  for (int mode : {1, 2}) {
    writeFile(archive, damaged);
    ZPOPT rep = plain;
    rep.repair = mode;
    RunSetup k;
    k.keepComment = true;
    r = runZip(rep, archive, {}, &k);
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    EXPECT_TRUE(contains(r.lines, "kept: one.txt")) << r.text();
    EXPECT_TRUE(contains(r.lines, "zip warning: dropped damaged entry three.txt")) << r.text();
    auto got = pythonContents(archive);
    EXPECT_EQ(keysOf(got), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_TRUE(got["two.txt"] == textData(30000, 12));
    expectPeersAccept(archive);
  }
}

TEST(ZipInterop, AddingToAndDeletingFromPeerArchivesKeepsTheirEntries) {
  struct Peer {
    const char* name;
    const char* make; // run in the folder holding in/, writes peer.zip
  };
  // Each peer builds the archive from the same "in" folder, so the engine must edit records
  // written by other tools.
  const Peer peers[] = {
      {"zip", "zip -q -r peer.zip in"},
      {"7zz", "7zz a -tzip -bd peer.zip in > /dev/null"},
      {"bsdtar", "bsdtar --format zip -cf peer.zip in"},
      {"python", "python3 -m zipfile -c peer.zip in"},
  };
  for (const auto& p : peers) {
    ScratchDir dir;
    writeFile(dir / "in/keep.txt", textData(10000, 21));
    writeFile(dir / "in/drop.bin", randomData(5000, 22));
    writeFile(dir / "in/deep/keep2.txt", textData(2000, 23));
    Command c = shell("cd " + quote(dir.path.string()) + " && " + p.make);
    ASSERT_EQ(c.status, 0) << p.name << ": " << c.output;
    fs::path archive = dir / "peer.zip";
    auto before = pythonContents(archive);
    std::string original = readFile(archive);

    ZPOPT d = clearOptions('6');
    d.deleteEntries = -1;
    RunResult r = runZip(d, archive, {"in/drop.bin"});
    ASSERT_EQ(r.code, ZE_OK) << p.name << "\n" << r.text();
    writeFile(dir / "added.txt", "added");
    ZPOPT a = clearOptions('6');
    a.junkFolders = -1;
    r = runZip(a, archive, {(dir / "added.txt").string()});
    ASSERT_EQ(r.code, ZE_OK) << p.name << "\n" << r.text();

    auto after = pythonContents(archive);
    // The expected result is the peer's own contents with drop.bin removed and added.txt added.
    // Every other entry must read back unchanged.
    before.erase("in/drop.bin");
    before["added.txt"] = "added";
    EXPECT_EQ(after, before) << p.name;
    expectPeersAccept(archive);
    // The kept entries' local records are the peer's own bytes.
    std::string now = readFile(archive);
    // The name's first occurrence is in its local header. The 30 bytes before it are that header's
    // fixed part, then come the 11-character name and 40 bytes after it. Finding this run in the
    // new file shows the local record was copied verbatim.
    size_t at = original.find("in/keep.txt");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(now.find(original.substr(at - 30, 30 + 11 + 40)), std::string::npos) << p.name;
  }
}

TEST(ZipDelete, DeletingEveryEntryLeavesAnEmptyArchive) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "a");
  writeFile(dir / "b.txt", "b");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, dir / "e.zip", {(dir / "a.txt").string(), (dir / "b.txt").string()}).code,
            ZE_OK);
  ZPOPT d = clearOptions('6');
  d.deleteEntries = -1;
  RunResult r = runZip(d, dir / "e.zip", {"*"});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  EXPECT_TRUE(pythonContents(dir / "e.zip").empty());
  // An end-of-central-directory record with no comment is 22 bytes, so the file holds nothing
  // else.
  EXPECT_EQ(fs::file_size(dir / "e.zip"), 22u); // the end record alone
}

TEST(ZipAdd, SelfExtractorPrefixIsKeptOrDropped) {
  ScratchDir dir;
  writeFile(dir / "one.txt", textData(3000, 61));
  writeFile(dir / "two.txt", "two");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, dir / "plain.zip", {(dir / "one.txt").string()}).code, ZE_OK);
  // A stub of 30,208 bytes in front, as a self-extractor builder would put it.
  std::string stub = randomData(30208, 62);
  for (bool junk : {false, true}) {
    fs::path sfx = dir / (junk ? "junked.exe" : "sfx.exe");
    writeFile(sfx, stub + readFile(dir / "plain.zip"));
    ZPOPT a = o;
    a.junkSfx = junk ? -1 : 0;
    RunResult r = runZip(a, sfx, {(dir / "two.txt").string()});
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    std::string bytes = readFile(sfx);
    EXPECT_EQ(bytes.substr(0, stub.size()) == stub, !junk);
    auto got = pythonContents(sfx);
    EXPECT_EQ(got["one.txt"], textData(3000, 61));
    EXPECT_EQ(got["two.txt"], "two");
    // unzip's own test must accept the result in both cases, which checks the stored offsets
    // against the prefix that remains.
    Command u = shell("unzip -t -qq " + quote(sfx.string()));
    EXPECT_EQ(u.status, 0) << u.output;
  }
}

TEST(ZipAdd, ArchiveBehindASymbolicLinkIsUpdatedWhereItLies) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "a");
  writeFile(dir / "b.txt", "b");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  fs::create_directories(dir / "real");
  ASSERT_EQ(runZip(o, dir / "real/x.zip", {(dir / "a.txt").string()}).code, ZE_OK);
  fs::create_symlink(dir / "real/x.zip", dir / "link.zip");
  RunResult r = runZip(o, dir / "link.zip", {(dir / "b.txt").string()});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  // The link must survive as a link, and the target must gain the second entry. Only x.zip may
  // remain in "real", so no scratch file is left beside it.
  EXPECT_TRUE(fs::is_symlink(dir / "link.zip"));
  EXPECT_EQ(pythonContents(dir / "real/x.zip").size(), 2u);
  EXPECT_EQ(listFolder(dir / "real"), std::vector<std::string>{"x.zip"});
}

TEST(ZipAdd, NamesThatMatchNothingAreWarnedAbout) {
  ScratchDir dir;
  writeFile(dir / "here.txt", "here");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  struct Case {
    std::vector<std::string> names;
    int code;
    bool created;
  };
  // Cases: one existing name and one missing name still succeed with a warning. Only a missing
  // name, or no names, ends in ZE_NONE with no archive created.
  const Case cases[] = {
      {{(dir / "here.txt").string(), (dir / "gone.txt").string()}, ZE_OK, true},
      {{(dir / "gone.txt").string()}, ZE_NONE, false},
      {{}, ZE_NONE, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path archive = dir / ("w" + std::to_string(n++) + ".zip");
    RunResult r = runZip(o, archive, c.names);
    EXPECT_EQ(r.code, c.code) << r.text();
    EXPECT_EQ(fs::exists(archive), c.created) << r.text();
    bool warned =
        contains(r.lines, "zip warning: name not matched: " + (dir / "gone.txt").string());
    // The warning is expected exactly when the last name sent is the missing one. That holds for
    // the first two cases, while the empty list gives no warning.
    EXPECT_EQ(warned, c.names.size() > 0 && c.names.back().find("gone") != std::string::npos);
    EXPECT_EQ(contains(r.lines, "zip error: Nothing to do!"), c.code == ZE_NONE) << r.text();
  }
}

TEST(ZipAdd, UpdateWithNothingNewerLeavesTheArchiveAsItIs) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "a");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, dir / "u.zip", {(dir / "a.txt").string()}).code, ZE_OK);
  std::string before = readFile(dir / "u.zip");
  struct stat st0;
  ::stat((dir / "u.zip").c_str(), &st0);
  o.update = -1;
  RunResult r = runZip(o, dir / "u.zip", {(dir / "a.txt").string()});
  EXPECT_EQ(r.code, ZE_OK) << r.text();
  struct stat st1;
  ::stat((dir / "u.zip").c_str(), &st1);
  EXPECT_TRUE(readFile(dir / "u.zip") == before);
  // The same inode shows the archive was not replaced by a newly written file, as well as keeping
  // the same bytes.
  EXPECT_EQ(st0.st_ino, st1.st_ino); // not even rewritten
}

namespace {
// The value starts at -1, so an untouched result is told apart from any code the nested call
// returns.
int nestedResult = -1;
int callAgain(const char*, uint64_t) {
  char name[] = "/nonexistent/x.zip";
  // The nested run names no files and an archive that cannot exist. So whatever it returns comes
  // from the engine's handling of a call made during a run.
  ZCL cmd{0, name, nullptr};
  nestedResult = ZpArchive(cmd);
  return 0;
}
} // namespace

TEST(ZipAdd, ACallbackCannotStartAnotherRun) {
  ScratchDir dir;
  writeFile(dir / "a.txt", "a");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_NE(ZpSetOptions(&o), 0);
  // callAgain fills the record's fourth slot and tries to start a second run from inside the
  // first. The nested call must get ZE_LOGIC, and the outer run must still finish with its one
  // entry.
  ZIPUSERFUNCTIONS cb{nullptr, nullptr, nullptr, callAgain};
  ZpInit(&cb);
  std::string archive = (dir / "n.zip").string(), name = (dir / "a.txt").string();
  char* names[] = {name.data()};
  ZCL cmd{1, archive.data(), names};
  EXPECT_EQ(ZpArchive(cmd), ZE_OK);
  EXPECT_EQ(nestedResult, ZE_LOGIC);
  EXPECT_EQ(pythonContents(dir / "n.zip").size(), 1u);
}

TEST(ZipRepair, ManyFalseStartsAreGivenUpOnInsteadOfSearchedForever) {
  // A chain of local headers, each one's "data" a stored deflate block holding the next
  // header, and after them 16 MiB of stored blocks: inflating from any header runs to the end
  // of the file, and none of them checks out. Searching it all would inflate 16 MiB three
  // thousand times; the repair gives up with a clear error and leaves the file alone.
  ScratchDir dir;
  auto u16 = [](std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  };
  // Each header is exactly 31 bytes: the 4-byte signature, 26 bytes of fields (including name
  // length 1 and extra length 0), and the name "a". Flag 0x0008 says the sizes follow the data, so
  // no header gives its length.
  auto header = [&] {
    std::string h("PK\x03\x04", 4);
    u16(h, 20);
    u16(h, 0x0008); // sizes follow the data
    u16(h, 8);      // deflated
    h += std::string(16, '\0');
    u16(h, 1);
    u16(h, 0);
    return h + "a";
  };
  std::string file;
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // A byte of 0x00 starts a stored block that is not final. LEN is 31 and NLEN is its
      // complement, so the block's content is exactly the next header.
      file += char(0x00); // a stored block holding the next header
      u16(file, 31);
      u16(file, 0xFFFF ^ 31);
    }
    file += header();
  }
  std::string filler = randomData(65535, 72);
  // Here 256 stored blocks of 65535 bytes give about 16 MiB. NLEN of 0 is the complement of 65535.
  for (int i = 0; i < 256; ++i) {
    file += char(0x00);
    u16(file, 65535);
    u16(file, 0);
    file += filler;
  }
  // A byte of 0x01 starts the final stored block, with LEN 0 and NLEN 0xFFFF, so inflating from
  // any header runs to this end.
  file += char(0x01); // the final, empty block
  u16(file, 0);
  u16(file, 0xFFFF);
  writeFile(dir / "chain.zip", file);
  ZPOPT o = clearOptions('6');
  o.repair = 2;
  o.comment = -1;
  RunSetup keep;
  keep.keepComment = true;
  RunResult r = runZip(o, dir / "chain.zip", {}, &keep);
  // The repair must give up with ZE_FORM and the "too many damaged entries" line, and leave every
  // byte of the file as it was.
  EXPECT_EQ(r.code, ZE_FORM);
  EXPECT_TRUE(contains(r.lines, "too many damaged entries")) << r.lines.size();
  EXPECT_TRUE(readFile(dir / "chain.zip") == file);
}
