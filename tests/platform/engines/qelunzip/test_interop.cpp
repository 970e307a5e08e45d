// Archives made by zip, 7zz, bsdtar and python's zipfile list through our engine with the
// names, sizes and CRCs python's zipfile reports, and extract to the exact source files.
#include "UnzipHarness.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <map>

using namespace kxtest;

namespace {

// A small tree with text, binary, empty, deep and non-ASCII names.
std::map<std::string, std::string> sourceTree() {
  // Keys are paths relative to the source folder and values the exact bytes; the same map is
  // written to disk and later compared whole with what extraction produced.
  std::map<std::string, std::string> files;
  std::string text;
  // 800 numbered lines give a text file of tens of kilobytes that compresses well, unlike the
  // noise file beside it.
  for (int i = 0; i < 800; ++i)
    text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
  files["readme.txt"] = text;
  std::string bin = noiseBytes(12345, 70000);
  files["bin/random.bin"] = bin;
  files["bin/empty.dat"] = "";
  files["deep/a/b/c.txt"] = "deep file\n";
  files["gr\xC3\xBC\xC3\x9F/na\xC3\xAFve.txt"] = "utf-8 name\n";
  return files;
}

// One line of python's listing: the name, the uncompressed size and the CRC-32 as python reports
// them.
struct PeerEntry {
  std::string name;
  uint64_t size;
  unsigned long crc;
};

// What python's zipfile sees in the archive.
std::vector<PeerEntry> peerListing(const fs::path& zip) {
  // The listing goes to a file beside the archive, named after it with .list appended, and is read
  // back whole.
  fs::path out = zip.string() + ".list";
  int rc = sh("python3 -c \"import sys, zipfile\n"
              "def name(i):\n"
              // python reads names without the UTF-8 flag as CP437; Unix writers store
              // UTF-8 there, which is what the bytes say once re-encoded.
              "  if i.flag_bits & 0x800 or i.create_system != 3: return i.filename\n"
              "  try: return i.filename.encode('cp437').decode('utf-8')\n"
              "  except UnicodeError: return i.filename\n"
              "for i in zipfile.ZipFile(sys.argv[1]).infolist(): "
              "print(name(i), i.file_size, i.CRC, sep='\\t')\" " +
              quote(zip) + " > " + quote(out));
  // ASSERT_* cannot be used in a function that returns a value, so a failed python run is only
  // recorded here and the listing may come back short or empty.
  EXPECT_EQ(rc, 0);
  std::vector<PeerEntry> entries;
  std::istringstream in(readFile(out));
  std::string line;
  while (std::getline(in, line)) {
    // The name is everything before the first tab and the CRC everything after the last, so for
    // "a.txt\t5\t123" t1 is 5, t2 is 7 and the size is the one character between them.
    auto t1 = line.find('\t'), t2 = line.rfind('\t');
    entries.push_back({line.substr(0, t1), std::stoull(line.substr(t1 + 1, t2 - t1 - 1)),
                       std::stoul(line.substr(t2 + 1))});
  }
  return entries;
}

// One peer writer: the label used in messages and test names, the shell command that builds the
// archive, and the password it used, or nullptr when it is unencrypted.
struct Case {
  const char* name;
  const char* command; // run in the source folder; writes $OUT
  const char* password;
};

// The python cases walk the tree sorted, so entry order is fixed; the last one picks [ZIP_BZIP2,
// ZIP_LZMA][n % 2], so the first file (n = 1) gets LZMA, the second BZIP2, and so on alternating.
const Case kCases[] = {
    {"zip deflate", "zip -q -r \"$OUT\" .", nullptr},
    {"zip stored", "zip -q -0 -r \"$OUT\" .", nullptr},
    {"zip ZipCrypto", "zip -q -r -P secret \"$OUT\" .", "secret"},
    {"7zz deflate", "7zz a -bd -bso0 -tzip -mm=Deflate \"$OUT\" .", nullptr},
    {"7zz stored", "7zz a -bd -bso0 -tzip -mm=Copy \"$OUT\" .", nullptr},
    {"7zz bzip2", "7zz a -bd -bso0 -tzip -mm=BZip2 \"$OUT\" .", nullptr},
    {"7zz lzma", "7zz a -bd -bso0 -tzip -mm=LZMA \"$OUT\" .", nullptr},
    {"7zz ZipCrypto", "7zz a -bd -bso0 -tzip -mem=ZipCrypto -psecret \"$OUT\" .", "secret"},
    {"bsdtar", "bsdtar --format zip -cf \"$OUT\" *", nullptr},
    {"python deflate zip64",
     "python3 -c \"import os, sys, zipfile\n"
     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
     "for root, dirs, files in sorted(os.walk('.')):\n"
     "  for f in sorted(files):\n"
     "    p = os.path.join(root, f)[2:]\n"
     "    with open(p, 'rb') as src, z.open(p, 'w', force_zip64=True) as dst: "
     "dst.write(src.read())\n"
     "z.close()\" \"$OUT\"",
     nullptr},
    {"python bzip2 and lzma",
     "python3 -c \"import os, sys, zipfile\n"
     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
     "n = 0\n"
     "for root, dirs, files in sorted(os.walk('.')):\n"
     "  for f in sorted(files):\n"
     "    n += 1\n"
     "    z.write(os.path.join(root, f), compress_type=[zipfile.ZIP_BZIP2, "
     "zipfile.ZIP_LZMA][n % 2])\n"
     "z.close()\" \"$OUT\"",
     nullptr},
};

class Interop : public ::testing::TestWithParam<Case> {};

TEST_P(Interop, ListsAndExtractsWhatThePeerWrote) {
  const Case& c = GetParam();
  TempDir t;
  fs::path src = t.path / "src", zip = t.path / "peer.zip", out = t.path / "out";
  auto files = sourceTree();
  for (const auto& [name, data] : files)
    writeFile(src / name, data);
  // OUT is set as a shell variable before the command, so each command's "$OUT" names the archive;
  // the command runs inside src, so stored names are relative to it.
  ASSERT_EQ(sh("cd " + quote(src) + " && OUT=" + quote(zip) + " && " + c.command), 0) << c.name;

  std::vector<PeerEntry> peer = peerListing(zip);
  ASSERT_FALSE(peer.empty());
  Recorder list;
  // Listing passes no selection, so every entry is reported, and results are matched to python's
  // by position: the engine must list in the order python's infolist gives.
  ASSERT_EQ(unzip(zip, out, list, {.mode = Mode::List, .include = {}}), UZ_OK) << list.all();
  ASSERT_EQ(list.entries.size(), peer.size()) << c.name;
  for (size_t i = 0; i < peer.size(); ++i) {
    EXPECT_EQ(list.entries[i].name, peer[i].name) << c.name;
    EXPECT_EQ(list.entries[i].size, peer[i].size) << peer[i].name;
    EXPECT_EQ(list.entries[i].crc, peer[i].crc) << peer[i].name;
    // Only entries with data must be flagged as encrypted; empty entries are not checked.
    if (c.password && peer[i].size > 0) {
      EXPECT_EQ(list.entries[i].encrypted, 1) << peer[i].name;
    }
  }

  // Extraction and test run once with KESTRIX_UNZIP_THREADS at 1 and once at 3, both set through
  // the same guard.
  EnvGuard threadCount("KESTRIX_UNZIP_THREADS", nullptr);
  for (const char* threads : {"1", "3"}) {
    threadCount.set(threads);
    // Each pass starts from an absent target, so nothing extracted before meets the overwrite
    // rules.
    fs::remove_all(out);
    Recorder ex;
    if (c.password)
      ex.passwords = {c.password};
    EXPECT_EQ(unzip(zip, out, ex), UZ_OK) << c.name << "\n" << ex.all();
    if (c.password) { // asked once, then remembered
      EXPECT_EQ(ex.passwordAsks.size(), 1u) << c.name;
    }
    // Map equality demands the same set of paths and byte-identical contents, including the empty
    // file and the non-ASCII name.
    EXPECT_EQ(filesIn(out), files) << c.name;

    Recorder test;
    if (c.password)
      test.passwords = {c.password};
    EXPECT_EQ(unzip(zip, out, test, {.mode = Mode::Test, .include = {}}), UZ_OK)
        << c.name << test.all();
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "7zz ZipCrypto" becomes 7zz_ZipCrypto; the cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Peers, Interop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

// Edge archives from peers: empty, folders only, a comment, many entries with zip64 end
// records, an entry large enough to stream.
TEST(InteropEdges, EmptyFolderOnlyCommentAndManyEntries) {
  TempDir t;
  fs::path out = t.path / "out";

  fs::path empty = t.path / "empty.zip";
  // A ZipFile opened for writing and closed at once gives an archive with no entries.
  ASSERT_EQ(
      sh("python3 -c \"import zipfile; zipfile.ZipFile('" + empty.string() + "', 'w').close()\""),
      0);
  Recorder r1;
  EXPECT_EQ(unzip(empty, out, r1, {.mode = Mode::List, .include = {}}), UZ_OK) << r1.all();
  EXPECT_TRUE(r1.entries.empty());
  Recorder r1x;
  // Extracting the empty archive must succeed as well, not only listing it.
  EXPECT_EQ(unzip(empty, out, r1x), UZ_OK) << r1x.all();

  fs::path dirs = t.path / "dirs.zip";
  fs::create_directories(t.path / "tree/a/b");
  fs::create_directories(t.path / "tree/c");
  // The tree holds only folders, so the archive has folder entries and nothing else, and
  // extraction must create them.
  ASSERT_EQ(sh("cd " + quote(t.path / "tree") + " && zip -q -r " + quote(dirs) + " ."), 0);
  Recorder r2;
  EXPECT_EQ(unzip(dirs, out, r2), UZ_OK) << r2.all();
  EXPECT_TRUE(fs::is_directory(out / "a/b"));
  EXPECT_TRUE(fs::is_directory(out / "c"));

  fs::path commented = t.path / "comment.zip";
  ASSERT_EQ(sh("python3 -c \"import zipfile\nz = zipfile.ZipFile('" + commented.string() +
               "', 'w')\nz.writestr('x', 'y')\nz.comment = b'first line\\r\\nsecond line'\n"
               "z.close()\""),
            0);
  Recorder r3;
  EXPECT_EQ(unzip(commented, out, r3, {.mode = Mode::Comment, .include = {}}), UZ_OK);
  // The CRLF in the comment splits it into exactly two printed lines, with no carriage return left
  // on the first.
  EXPECT_EQ(r3.lines, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_FALSE(fs::exists(out / "x")); // showing the comment extracts nothing
  Recorder r4;
  EXPECT_EQ(unzip(empty, out, r4, {.mode = Mode::Comment, .include = {}}), UZ_OK);
  EXPECT_TRUE(r4.lines.empty());

  fs::path many = t.path / "many.zip";
  ASSERT_EQ(sh("python3 -c \"import zipfile\nz = zipfile.ZipFile('" + many.string() +
               "', 'w')\nfor i in range(70000): z.writestr('d%d/f%d' % (i % 7, i), str(i))\n"
               "z.close()\""),
            0);
  Recorder r5;
  EXPECT_EQ(unzip(many, out, r5, {.mode = Mode::List, .include = {}}), UZ_OK);
  ASSERT_EQ(r5.entries.size(), 70000u);
  // Names are d(i % 7)/f(i): the last, i = 69999, gives 69999 % 7 = 6, hence d6/f69999, which
  // shows the listing reached the end.
  EXPECT_EQ(r5.entries.back().name, "d6/f69999");
  Recorder r6;
  // Extraction goes to out/many, apart from the files the earlier archives left in out.
  EXPECT_EQ(unzip(many, out / "many", r6, {.quiet = 2, .include = {}}), UZ_OK) << r6.all();
  EXPECT_EQ(readFile(out / "many/d6/f69999"), "69999");

  // 40 MB of text from zlib: past the whole-buffer limit, so it streams, through either
  // back-end.
  fs::path big = t.path / "big.zip";
  ASSERT_EQ(sh("python3 -c \"import zipfile\nz = zipfile.ZipFile('" + big.string() +
               "', 'w', zipfile.ZIP_DEFLATED)\n"
               "z.writestr('big.txt', ''.join('row %d of many\\n' % i for i in range(2500000)))\n"
               "z.close()\""),
            0);
  // KESTRIX_INFLATE picks the inflate back-end; each pass sets it through a guard declared inside
  // the loop.
  for (const char* backEnd : {"zlib", "isal"}) {
    EnvGuard inflate("KESTRIX_INFLATE", backEnd);
    Recorder r7;
    EXPECT_EQ(unzip(big, out, r7, {.mode = Mode::Test, .include = {}}), UZ_OK) << backEnd << "\n"
                                                                               << r7.all();
    // The test pass writes nothing, but the previous back-end's extraction did; removing big.txt
    // lets this pass create it rather than meet an existing file.
    fs::remove(out / "big.txt");
    Recorder r8;
    EXPECT_EQ(unzip(big, out, r8), UZ_OK) << backEnd << "\n" << r8.all();
    // The extracted size must equal the size python records for the archive's single entry.
    EXPECT_EQ(fs::file_size(out / "big.txt"), peerListing(big)[0].size) << backEnd;
  }
}

} // namespace
