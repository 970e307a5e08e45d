// AES-encrypted entries and Deflate64 through the engine's C interface: archives made by 7zz
// and by a python writer list with the scheme's name, extract to the exact source files and
// test clean; wrong passwords, damaged data, a damaged verifier and a cut salt leave nothing
// on disk and say why; hand-built Deflate64 streams reach the codes deflate does not have;
// a Deflate64 entry larger than 64 MiB streams in flat memory.
#include "UnzipHarness.h"
#include "ZipBuilder.h"

#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxtest;

namespace {

std::map<std::string, std::string> sourceTree() {
  std::map<std::string, std::string> files;
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
  files["a.txt"] = text;
  std::string bin = noiseBytes(777, 70000);
  files["bin/random.bin"] = bin;
  files["empty"] = "";
  files["tiny.txt"] = "tiny";
  files["deep/x/y.txt"] = text.substr(0, 5000);
  return files;
}

fs::path makeTree(const fs::path& dir) {
  for (const auto& [name, data] : sourceTree())
    writeFile(dir / name, data);
  return dir;
}

std::string aesWriter() {
  return "python3 " + quote(KX_SOURCE_DIR "/tests/platform/engines/qelunzip/make_aes_zip.py");
}

// Where an entry's stored bytes start in the archive.
uint64_t dataOffsetOf(const fs::path& zip, const std::string& name) {
  using namespace kx::zipformat;
  FileSource src;
  Directory dir;
  EXPECT_TRUE(src.open(zip.string()));
  EXPECT_EQ(readDirectory(src, dir), Error::Ok);
  for (const CentralEntry& e : dir.entries) {
    LocalHeader lh;
    if (e.name == name && readLocalHeader(src, dir, e, lh) == Error::Ok)
      return lh.dataOffset;
  }
  ADD_FAILURE() << name << " not in " << zip;
  return 0;
}

void flipByte(const fs::path& zip, uint64_t offset) {
  std::string bytes = readFile(zip);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] = char(bytes[offset] ^ 0x5A);
  writeFile(zip, bytes);
}

struct Case {
  const char* name;
  const char* command; // run in the source folder; writes $OUT
  std::vector<std::string> passwords;
  size_t asks; // password questions expected in one extraction
  struct Listed {
    std::string name, method;
    char encrypted;
  };
  std::vector<Listed> listed; // how some entries list
};

const Case kCases[] = {
    {"7zz AES-128",
     "7zz a -bd -bso0 -tzip -mem=AES128 -psecret \"$OUT\" .",
     {"secret"},
     1,
     {{"a.txt", "AES-128", 1}, {"empty", "AES-128", 1}}},
    {"7zz AES-192",
     "7zz a -bd -bso0 -tzip -mem=AES192 -psecret \"$OUT\" .",
     {"secret"},
     1,
     {{"a.txt", "AES-192", 1}, {"bin/random.bin", "AES-192", 1}}},
    {"7zz AES-256",
     "7zz a -bd -bso0 -tzip -mem=AES256 -psecret \"$OUT\" .",
     {"secret"},
     1,
     {{"a.txt", "AES-256", 1}, {"deep/x/y.txt", "AES-256", 1}}},
    {"7zz Deflate64",
     "7zz a -bd -bso0 -tzip -mm=Deflate64 \"$OUT\" .",
     {},
     0,
     {{"a.txt", "Deflate64", 0}, {"deep/x/y.txt", "Deflate64", 0}}},
    {"7zz Deflate64 in AES-256",
     "7zz a -bd -bso0 -tzip -mm=Deflate64 -mem=AES256 -psecret \"$OUT\" .",
     {"secret"},
     1,
     {{"a.txt", "AES-256", 1}}},
    {"7zz Deflate64 with traditional encryption",
     "7zz a -bd -bso0 -tzip -mm=Deflate64 -mem=ZipCrypto -psecret \"$OUT\" .",
     {"secret"},
     1,
     {{"a.txt", "Deflate64", 1}}},
    {"python AE-1 and AE-2",
     "$AESZIP \"$OUT\" secret a.txt:1:1:8 bin/random.bin:2:1:0 empty:3:1:0 tiny.txt:3:2:0 "
     "deep/x/y.txt:3:2:8",
     {"secret"},
     1,
     {{"a.txt", "AES-128", 1}, {"bin/random.bin", "AES-192", 1}, {"empty", "AES-256", 1}}},
    // Traditional, AES with the same password, plain, and AES with a password of its own:
    // the remembered password opens the first three, the last one is asked for.
    {"mixed schemes",
     "zip -q -P secret \"$OUT\" a.txt && 7zz a -bd -bso0 -tzip -mem=AES256 -psecret \"$OUT\" "
     "bin && zip -q \"$OUT\" empty tiny.txt && 7zz a -bd -bso0 -tzip -mem=AES128 -pother "
     "\"$OUT\" deep",
     {"secret", "other"},
     2,
     {{"a.txt", "Defl:N", 1},
      {"bin/random.bin", "AES-256", 1},
      {"tiny.txt", "Stored", 0},
      {"deep/x/y.txt", "AES-128", 1}}},
};

class AesAndDeflate64 : public ::testing::TestWithParam<Case> {};

TEST_P(AesAndDeflate64, ListsExtractsAndTests) {
  const Case& c = GetParam();
  TempDir t;
  fs::path src = makeTree(t.path / "src"), zip = t.path / "in.zip", out = t.path / "out";
  ASSERT_EQ(sh("cd " + quote(src) + " && OUT=" + quote(zip) + " AESZIP=" + quote(aesWriter()) +
               " && eval \"" + std::string(c.command) + "\""),
            0)
      << c.name;

  Recorder list;
  ASSERT_EQ(unzip(zip, out, list, {.mode = Mode::List, .include = {}}), UZ_OK) << list.all();
  for (const auto& [name, method, encrypted] : c.listed) {
    auto it = std::find_if(list.entries.begin(), list.entries.end(),
                           [&](const ListedEntry& e) { return e.name == name; });
    ASSERT_NE(it, list.entries.end()) << name;
    EXPECT_EQ(it->method, method) << name;
    EXPECT_EQ(it->encrypted, encrypted) << name;
  }

  Recorder info; // the one-line-per-entry listing names them the same way
  ASSERT_EQ(unzip(zip, out, info, {.mode = Mode::ZipInfo, .include = {}}), UZ_OK) << info.all();
  for (const auto& [name, method, encrypted] : c.listed) {
    auto line = std::find_if(info.lines.begin(), info.lines.end(), [&](const std::string& l) {
      return l.size() > name.size() &&
             l.compare(l.size() - name.size() - 1, name.npos, " " + name) == 0;
    });
    ASSERT_NE(line, info.lines.end()) << name << "\n" << info.all();
    EXPECT_NE(line->find((encrypted ? "X " : "x ") + method), std::string::npos) << *line;
  }

  Recorder shown; // extraction to the print callback
  shown.passwords = c.passwords;
  EXPECT_EQ(unzip(zip, out, shown, {.toPrint = true, .quiet = 2, .include = {"a.txt"}}), UZ_OK);
  std::string printed;
  for (const std::string& piece : shown.lines)
    printed += piece;
  EXPECT_EQ(printed, sourceTree()["a.txt"]) << c.name;

  for (int threads : {1, 3}) {
    EnvGuard env("KESTRIX_UNZIP_THREADS", std::to_string(threads).c_str());
    fs::remove_all(out);
    Recorder ex;
    ex.passwords = c.passwords;
    EXPECT_EQ(unzip(zip, out, ex), UZ_OK) << c.name << "\n" << ex.all();
    EXPECT_EQ(ex.passwordAsks.size(), c.asks) << c.name;
    EXPECT_EQ(filesIn(out), sourceTree()) << c.name;

    Recorder test;
    test.passwords = c.passwords;
    EXPECT_EQ(unzip(zip, out, test, {.mode = Mode::Test, .include = {}}), UZ_OK) << c.name << "\n"
                                                                                 << test.all();
  }
  if (c.passwords.size() == 1) { // what we read, the peer reads too
    EXPECT_EQ(sh("7zz t -bd -bso0 -bse0 -p" + c.passwords[0] + " " + quote(zip)), 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, AesAndDeflate64, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

// Each fault spoils one entry: that entry is reported, nothing of it stays on disk, and the
// others still extract.
struct Fault {
  const char* name;
  const char* command; // makes $OUT in the source folder
  const char* victim;  // the entry that must fail
  int64_t flipAt;      // byte flipped, counted from the victim's data start; -1 none
  std::vector<std::string> passwords;
  const char* line; // printed for the victim
  int result;
};

const Fault kFaults[] = {
    {"wrong password",
     "7zz a -bd -bso0 -tzip -mem=AES256 -psecret \"$OUT\" tiny.txt",
     "tiny.txt",
     -1,
     {"wrong"},
     "skipping: tiny.txt  incorrect password",
     UZ_ERR_PASSWORD},
    {"no password",
     "7zz a -bd -bso0 -tzip -mem=AES256 -psecret \"$OUT\" tiny.txt",
     "tiny.txt",
     -1,
     {},
     "skipping: tiny.txt  incorrect password",
     UZ_ERR_PASSWORD},
    {"flipped data byte",
     "7zz a -bd -bso0 -tzip -mem=AES256 -psecret \"$OUT\" tiny.txt a.txt",
     "a.txt",
     16 + 2 + 300,
     {"secret"},
     "a.txt: authentication failed",
     UZ_ERR_CRC},
    {"flipped stored data byte",
     "$AESZIP \"$OUT\" secret tiny.txt:1:1:0 bin/random.bin:1:1:0",
     "bin/random.bin",
     8 + 2 + 5000,
     {"secret"},
     "bin/random.bin: authentication failed",
     UZ_ERR_CRC},
    {"flipped code byte",
     "$AESZIP \"$OUT\" secret tiny.txt:3:2:0 empty:3:2:0",
     "empty",
     16 + 2 + 3,
     {"secret"},
     "empty: authentication failed",
     UZ_ERR_CRC},
    // The verifier is all the password is checked against: a damaged one looks like a wrong
    // password, asked once more, then skipped.
    {"flipped verifier byte",
     "7zz a -bd -bso0 -tzip -mem=AES128 -psecret \"$OUT\" tiny.txt a.txt",
     "a.txt",
     8 + 1,
     {"secret", "secret"},
     "skipping: a.txt  incorrect password",
     UZ_ERR_PASSWORD},
    {"truncated salt",
     "$AESZIP \"$OUT\" secret tiny.txt:3:1:0 a.txt:3:1:8:short",
     "a.txt",
     -1,
     {"secret"},
     "a.txt: encryption header is missing",
     UZ_ERR_CRC},
    {"AE-1 with a wrong CRC",
     "$AESZIP \"$OUT\" secret tiny.txt:2:1:0 a.txt:2:1:8:badcrc",
     "a.txt",
     -1,
     {"secret"},
     "a.txt: bad CRC",
     UZ_ERR_CRC},
};

class AesFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(AesFaults, VictimReportedAndNotWritten) {
  const Fault& f = GetParam();
  TempDir t;
  fs::path src = makeTree(t.path / "src"), zip = t.path / "in.zip";
  ASSERT_EQ(sh("cd " + quote(src) + " && OUT=" + quote(zip) + " AESZIP=" + quote(aesWriter()) +
               " && eval \"" + std::string(f.command) + "\""),
            0)
      << f.name;
  if (f.flipAt >= 0)
    flipByte(zip, dataOffsetOf(zip, f.victim) + uint64_t(f.flipAt));

  for (int threads : {1, 3}) {
    EnvGuard env("KESTRIX_UNZIP_THREADS", std::to_string(threads).c_str());
    fs::path out = t.path / ("out" + std::to_string(threads));
    Recorder ex;
    ex.passwords = f.passwords;
    EXPECT_EQ(unzip(zip, out, ex), f.result) << f.name << "\n" << ex.all();
    EXPECT_TRUE(ex.printed(f.line)) << f.name << "\n" << ex.all();
    auto found = filesIn(out);
    EXPECT_FALSE(found.count(f.victim)) << f.name;
    for (const auto& [name, data] : found) // whatever was written is whole
      EXPECT_EQ(data, sourceTree()[name]) << f.name << ": " << name;
    EXPECT_LE(found.size(), 1u) << f.name;
    for (const auto& entry : fs::recursive_directory_iterator(out)) // no temporary leftovers
      EXPECT_FALSE(entry.path().filename().string().rfind(".kx-unzip", 0) == 0) << entry.path();

    Recorder test;
    test.passwords = f.passwords;
    EXPECT_EQ(unzip(zip, out, test, {.mode = Mode::Test, .include = {}}), f.result) << f.name;
    EXPECT_TRUE(test.printed(f.victim)) << f.name << "\n" << test.all();
    EXPECT_FALSE(test.printed("No errors")) << f.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, AesFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

// Deflate64 streams written bit by bit, for the codes deflate does not have: length code
// 285 with 16 extra bits, distance codes 30 and 31 reaching up to 64 KiB back.
class BitWriter {
public:
  void bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      bit((value >> i) & 1);
  }
  void code(uint32_t c, unsigned len) { // Huffman codes go most significant bit first
    for (unsigned i = len; i-- > 0;)
      bit((c >> i) & 1);
  }
  void align() {
    while (used_)
      bit(0);
  }
  void byte(uint8_t b) { bits(b, 8); }
  std::string out;

private:
  void bit(unsigned b) {
    if (used_ == 0)
      out += '\0';
    out.back() = char(out.back() | (b << used_));
    used_ = (used_ + 1) & 7;
  }
  unsigned used_ = 0;
};

struct Match {
  uint32_t lengthExtra; // with code 285: length = 3 + extra
  unsigned distCode;    // 30 or 31
  uint32_t distExtra;   // 14 bits
};

// A stored block of `history` bytes, then a fixed-code block of the given matches.
std::pair<std::string, std::string> deflate64Stream(const std::string& history,
                                                    const std::vector<Match>& matches) {
  BitWriter w;
  w.bits(0, 1);
  w.bits(0, 2); // stored
  w.align();
  w.bits(uint32_t(history.size()), 16);
  w.bits(uint32_t(~history.size() & 0xFFFF), 16);
  for (char ch : history)
    w.byte(uint8_t(ch));
  w.bits(1, 1);
  w.bits(1, 2); // fixed codes
  std::string plain = history;
  for (const Match& m : matches) {
    w.code(0xC0 + (285 - 280), 8);
    w.bits(m.lengthExtra, 16);
    w.code(m.distCode, 5);
    w.bits(m.distExtra, 14);
    size_t length = 3 + m.lengthExtra;
    size_t distance = (m.distCode == 30 ? 32769 : 49153) + m.distExtra;
    for (size_t i = 0; i < length; ++i)
      plain += plain[plain.size() - distance];
  }
  w.code(0, 7); // end of block
  return {w.out, plain};
}

TEST(Deflate64Streams, LongLengthsAndFarDistances) {
  std::string history = noiseBytes(42, 60000);
  auto [good, plain] = deflate64Stream(history, {{65535, 30, 0}, {1000, 31, 16383}, {0, 30, 5}});
  ASSERT_EQ(plain.size(), 60000u + 65538 + 1003 + 3);
  auto [far, farPlain] = deflate64Stream(history.substr(0, 40000), {{10, 31, 0}});
  std::string cut = good.substr(0, good.size() - 3);

  struct Stream {
    const char* name;
    std::string packed, plain;
    int result;
    const char* line;
    int64_t declaredSize = -1; // a lie in the header, when set
  } streams[] = {
      {"good", good, plain, UZ_OK, "inflating: d64"},
      {"cut short", cut, plain, UZ_ERR_CRC, "data ends before its declared size"},
      {"distance before the start", far, farPlain, UZ_ERR_CRC, "compressed data is damaged"},
      {"more than declared (bomb)", good, plain, UZ_ERR_CRC, "longer than its declared size", 1000},
  };
  for (const Stream& s : streams) {
    TempDir t;
    fs::path zip = t.path / "d64.zip";
    writeFile(zip, buildZip({{.name = "d64",
                              .data = s.plain,
                              .method = 9,
                              .rawData = s.packed,
                              .declaredSize = s.declaredSize}}));
    Recorder r;
    EXPECT_EQ(unzip(zip, t.path / "out", r), s.result) << s.name << "\n" << r.all();
    EXPECT_TRUE(r.printed(s.line)) << s.name << "\n" << r.all();
    if (s.result == UZ_OK) {
      EXPECT_EQ(readFile(t.path / "out/d64"), s.plain);
    } else {
      EXPECT_FALSE(fs::exists(t.path / "out/d64")) << s.name;
    }
  }
}

// Peak resident memory of a child that extracts the archive, in KiB, over what the child
// started with.
long extractionGrowth(const fs::path& zip, const fs::path& out) {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  const long startKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
  pid_t pid = fork();
  if (pid == 0) {
    Recorder r;
    _exit(unzip(zip, out, r, {.quiet = 2, .include = {}}) == UZ_OK ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss - startKb;
}

TEST(Deflate64Large, EntryOver64MiBStreamsInFlatMemory) {
  TempDir t;
  fs::path src = t.path / "src", zip = t.path / "big.zip", out = t.path / "out";
  // Random blocks repeated 40 and 60 KB apart: only a 64 KiB window finds those matches.
  ASSERT_EQ(sh("mkdir -p " + quote(src) +
               " && python3 -c \"import random, sys\n"
               "r = random.Random(5)\n"
               "with open(sys.argv[1], 'wb') as f:\n"
               "  for i in range(500):\n"
               "    n = 40000 if i % 2 else 60000\n"
               "    b = r.randbytes(n)\n"
               "    f.write(b * 3)\" " +
               quote(src / "big.bin") + " && cd " + quote(src) +
               " && 7zz a -bd -bso0 -tzip -mm=Deflate64 -mx=1 " + quote(zip) + " big.bin"),
            0);
  uint64_t size = fs::file_size(src / "big.bin");
  ASSERT_GT(size, 64u << 20);
  EXPECT_LT(fs::file_size(zip), size / 2); // the far matches were found and used
  Recorder list;
  ASSERT_EQ(unzip(zip, out, list, {.mode = Mode::List, .include = {}}), UZ_OK);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].method, "Deflate64");

  long growthKb = extractionGrowth(zip, out);
  EXPECT_LT(growthKb, 32 * 1024) << "peak memory grew by " << growthKb << " KiB";
  EXPECT_EQ(fs::file_size(out / "big.bin"), size);
  EXPECT_TRUE(readFile(out / "big.bin") == readFile(src / "big.bin"));
}

} // namespace

// AES entries too large to decode in one piece are read, authenticated and decrypted ahead
// of the codec: whole data, a flipped byte deep inside, and data the codec leaves unread (a
// deflate stream padded to 40 MiB) that still has to pass the authentication code.
TEST(AesLarge, ReadAheadKeepsAuthentication) {
  TempDir t;
  fs::path src = t.path / "src";
  ASSERT_EQ(sh("mkdir -p " + quote(src) + " && head -c 41943040 /dev/urandom > " +
               quote(src / "big.bin") + " && printf 'small text\\n' > " + quote(src / "a.txt")),
            0);
  const std::string big = readFile(src / "big.bin");
  fs::path stored = t.path / "stored.zip", flipped = t.path / "flipped.zip",
           padded = t.path / "padded.zip";
  ASSERT_EQ(sh("cd " + quote(src) + " && 7zz a -bd -bso0 -tzip -mm=Copy -mem=AES256 -psecret " +
               quote(stored) + " big.bin a.txt && " + aesWriter() + " " + quote(padded) +
               " secret a.txt:3:1:8:padded"),
            0);
  fs::copy_file(stored, flipped);
  flipByte(flipped, dataOffsetOf(flipped, "big.bin") + (20u << 20));

  struct Run {
    fs::path zip;
    int result;
    std::map<std::string, std::string> files;
    const char* line;
  } runs[] = {
      {stored, UZ_OK, {{"big.bin", big}, {"a.txt", "small text\n"}}, "extracting: big.bin"},
      {flipped, UZ_ERR_CRC, {{"a.txt", "small text\n"}}, "big.bin: authentication failed"},
      {padded, UZ_OK, {{"a.txt", "small text\n"}}, "inflating: a.txt"},
  };
  for (const Run& r : runs) {
    fs::path out = t.path / ("out-" + r.zip.stem().string());
    Recorder ex;
    ex.passwords = {"secret"};
    EXPECT_EQ(unzip(r.zip, out, ex), r.result) << r.zip << "\n" << ex.all();
    EXPECT_TRUE(ex.printed(r.line)) << r.zip << "\n" << ex.all();
    EXPECT_TRUE(filesIn(out) == r.files) << r.zip;
    Recorder test;
    test.passwords = {"secret"};
    EXPECT_EQ(unzip(r.zip, out, test, {.mode = Mode::Test, .include = {}}), r.result) << r.zip;
  }
}
