// The engine under conditions a careful caller or a hostile archive creates: callbacks that
// throw while workers decode, headers that lie about the size in ways that leave scratch memory
// unwritten, names that look like patterns, and local headers or data descriptors that
// disagree with the central directory.
#include "UnzipHarness.h"
#include "ZipBuilder.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>

using namespace kxtest;

namespace {

class UnzipRobust : public ::testing::Test {
protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = t.path / name;
    writeFile(p, bytes);
    return p;
  }
  TempDir t;
  fs::path out() const { return t.path / "out"; }
};

// Data that deflates, but not to nothing, so workers have real decoding to do.
std::string noisyText(int seed, size_t size) {
  std::string s;
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += "word" + std::to_string(x >> 22) + (x & 0x100 ? "\n" : " ");
  }
  s.resize(size);
  return s;
}

// What a throwing print callback raises, and how many lines it lets through first.
struct Thrower {
  int linesBeforeThrow = 0;
  bool badAlloc = false;
  int seen = 0;
};
Thrower*& thrower() {
  static Thrower* t = nullptr;
  return t;
}

TEST_F(UnzipRobust, ACallbackThatThrowsEndsTheRunCleanlyWithItsOwnCode) {
  std::vector<BuildEntry> entries;
  for (int i = 0; i < 400; ++i)
    entries.push_back({.name = "f" + std::to_string(i) + ".txt", .data = noisyText(i, 30000)});
  fs::path zip = write("many.zip", buildZip(entries));
  EnvGuard threads("KESTRIX_UNZIP_THREADS", "4");
  struct Case {
    const char* what;
    Thrower thrower;
    int result;
  } cases[] = {
      {"any exception is an internal error", {.linesBeforeThrow = 5}, UZ_ERR_INTERNAL},
      {"out of memory stays out of memory",
       {.linesBeforeThrow = 5, .badAlloc = true},
       UZ_ERR_MEMORY},
  };
  for (Case& c : cases) {
    for (Mode mode : {Mode::Extract, Mode::Test}) {
      fs::remove_all(out());
      thrower() = &c.thrower;
      c.thrower.seen = 0;
      USERFUNCTIONS f{};
      f.print = [](char*, unsigned long len) {
        Thrower& th = *thrower();
        if (th.seen++ == th.linesBeforeThrow) {
          if (th.badAlloc)
            throw std::bad_alloc();
          throw std::runtime_error("the caller gave up");
        }
        return int(len);
      };
      DCL d{};
      d.test = mode == Mode::Test;
      d.keepFolders = 1;
      std::string a = zip.string(), o = out().string();
      d.archivePath = a.data();
      d.targetFolder = o.data();
      // Workers are still decoding the batches queued behind the line that throws.
      EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, &f), c.result) << c.what;
    }
  }
  thrower() = nullptr;
  // The engine is not left in a state that refuses or spoils the next run.
  fs::remove_all(out());
  Recorder r;
  EXPECT_EQ(unzip(zip, out(), r), UZ_OK) << r.all();
  EXPECT_EQ(readFile(out() / "f399.txt"), noisyText(399, 30000));
}

// A raw deflate stream of one stored block holding `data`.
std::string storedBlock(const std::string& data) {
  std::string s(1, '\x01'); // final block, stored
  put16(s, uint32_t(data.size()));
  put16(s, uint32_t(~data.size() & 0xFFFF));
  return s + data;
}

TEST_F(UnzipRobust, AnEntryLongerThanDeclaredPassesNoStaleBytesOn) {
  // The stored block does not fit the declared size, so the decoder refuses it before
  // writing anything into the buffer the secret entry was just inflated into.
  const std::string secret(1000, 's');
  fs::path zip = write("liar.zip", buildZip({{.name = "secret.txt", .data = secret},
                                             {.name = "liar.txt",
                                              .data = std::string(200, 'x'),
                                              .rawData = storedBlock(std::string(200, 'x')),
                                              .declaredSize = 100}}));
  Recorder printed;
  EXPECT_EQ(unzip(zip, out(), printed, {.toPrint = true, .include = {}}), UZ_ERR_CRC)
      << printed.all();
  // The secret entry's content comes once, as one piece; nothing of it follows.
  size_t pieces = 0;
  for (const std::string& line : printed.lines)
    pieces += !line.empty() && line.find_first_not_of('s') == std::string::npos;
  EXPECT_EQ(pieces, 1u) << printed.all();
  EXPECT_TRUE(printed.printed(secret));
  EXPECT_TRUE(printed.printed("liar.txt: data is longer than its declared size")) << printed.all();

  for (Mode mode : {Mode::Extract, Mode::Test}) {
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, {.mode = mode, .overwrite = true, .include = {}}), UZ_ERR_CRC)
        << r.all();
  }
  EXPECT_EQ(readFile(out() / "secret.txt"), secret);
  EXPECT_FALSE(fs::exists(out() / "liar.txt"));
}

TEST_F(UnzipRobust, EscapedIncludeAndExcludeNamesMatchOneEntryExactly) {
  // "*", "?" and "[" are ordinary in Linux names, and a Unix name may hold a backslash.
  const std::vector<std::string> names = {"a?.txt", "ab.txt",      "a*.txt",    "a[1].txt",
                                          "a1.txt", "back\\slash", "backxslash"};
  std::vector<BuildEntry> entries;
  for (const std::string& n : names)
    entries.push_back({.name = n, .data = "content of " + n});
  fs::path zip = write("patterns.zip", buildZip(entries));
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<std::string> extracted;
  } cases[] = {
      {{"a\\?.txt"}, {}, {"a?.txt"}},
      {{"a\\*.txt"}, {}, {"a*.txt"}},
      {{"a\\[1].txt"}, {}, {"a[1].txt"}},
      {{"back\\\\slash"}, {}, {"back\\slash"}},
      {{"a?.txt"}, {}, {"a*.txt", "a1.txt", "a?.txt", "ab.txt"}}, // unescaped: a pattern
      {{"a*"}, {"a\\?.txt", "a\\*.txt"}, {"a1.txt", "a[1].txt", "ab.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    std::vector<std::string> inc = c.include, exc = c.exclude;
    std::vector<char*> incp, excp;
    for (auto& n : inc)
      incp.push_back(n.data());
    for (auto& n : exc)
      excp.push_back(n.data());
    DCL d{};
    d.keepFolders = 1;
    std::string a = zip.string(), o = out().string();
    d.archivePath = a.data();
    d.targetFolder = o.data();
    Recorder r;
    USERFUNCTIONS f = callbacksFor(r);
    EXPECT_EQ(Wiz_SingleEntryUnzip(int(incp.size()), incp.data(), int(excp.size()),
                                   excp.empty() ? nullptr : excp.data(), &d, &f),
              UZ_OK)
        << c.include[0] << "\n"
        << r.all();
    std::vector<std::string> found;
    if (fs::exists(out()))
      for (auto& e : fs::directory_iterator(out()))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.extracted) << c.include[0];
    for (const std::string& n : found)
      EXPECT_EQ(readFile(out() / n), "content of " + n);
  }
}

// Writes an archive with python's zipfile, streamed (data descriptors, zip64 ones on request)
// or not, then changes one field of good.txt's local header or data descriptor.
const char* const kCraft = R"(import io, struct, sys, zipfile
path, layout, change = sys.argv[1:4]
class Stream:  # no seek or tell: zipfile writes data descriptors
    def __init__(self): self.data = bytearray()
    def write(self, b): self.data += b; return len(b)
    def flush(self): pass
out = io.BytesIO() if layout == 'plain' else Stream()
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('good.txt', 'w', force_zip64=(layout == 'zip64')) as f:
        f.write(b'good content\n' * 100)
    z.writestr('other.txt', b'other content\n')
data = bytearray(out.getvalue() if layout == 'plain' else out.data)
info = zipfile.ZipFile(io.BytesIO(bytes(data))).getinfo('good.txt')
at = info.header_offset
n, m = struct.unpack('<HH', data[at + 26:at + 30])
desc = at + 30 + n + m + info.compress_size
if data[desc:desc + 4] == b'PK\x07\x08': desc += 4
wide = 8 if layout == 'zip64' else 4
spots = {'name': at + 30, 'encryption': at + 6, 'method': at + 8, 'crc': at + 14,
         'csize': at + 18, 'usize': at + 22,
         'dcrc': desc, 'dcsize': desc + 4, 'dusize': desc + 4 + wide}
if change == 'method': data[at + 8] = 0
elif change != 'none': data[spots[change]] ^= 1
open(path, 'wb').write(data)
)";

TEST_F(UnzipRobust, LocalHeadersAndDescriptorsThatDisagreeAreDamageToATest) {
  struct Case {
    const char* layout;
    const char* change;
    const char* complaint; // empty: the archive is sound
  } cases[] = {
      {"plain", "none", ""},
      {"stream", "none", ""},
      {"zip64", "none", ""},
      {"plain", "name", "local header disagrees with the central directory (name)"},
      {"plain", "method", "local header disagrees with the central directory (method)"},
      {"plain", "encryption", "local header disagrees with the central directory (encryption)"},
      {"plain", "crc", "local header disagrees with the central directory (CRC)"},
      {"plain", "csize", "local header disagrees with the central directory (compressed size)"},
      {"plain", "usize", "local header disagrees with the central directory (size)"},
      {"stream", "dcrc", "data descriptor disagrees with the central directory (CRC)"},
      {"stream", "dcsize", "data descriptor disagrees with the central directory (sizes)"},
      {"zip64", "dusize", "data descriptor disagrees with the central directory (sizes)"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.layout) + " " + c.change;
    fs::path zip = t.path / "crafted.zip";
    ASSERT_EQ(
        sh("python3 -c " + quote(kCraft) + " " + quote(zip) + " " + c.layout + " " + c.change), 0)
        << what;
    const bool damaged = *c.complaint != '\0';
    Recorder test;
    EXPECT_EQ(unzip(zip, out(), test, {.mode = Mode::Test, .include = {}}),
              damaged ? UZ_ERR_CRC : UZ_OK)
        << what << "\n"
        << test.all();
    if (damaged) {
      auto at = std::find(test.lines.begin(), test.lines.end(), "    testing: good.txt");
      ASSERT_NE(at, test.lines.end()) << what << "\n" << test.all();
      ASSERT_NE(at + 1, test.lines.end());
      EXPECT_EQ(at[1], c.complaint) << what;
      EXPECT_TRUE(test.printed("1 of 2 entries")) << what << "\n" << test.all();
    }
    // Extraction goes by the central record: the central name, method and sizes.
    fs::remove_all(out());
    Recorder ex;
    EXPECT_EQ(unzip(zip, out(), ex), damaged ? UZ_WARNING : UZ_OK) << what << "\n" << ex.all();
    std::string expected;
    for (int i = 0; i < 100; ++i)
      expected += "good content\n";
    EXPECT_EQ(readFile(out() / "good.txt"), expected) << what;
    EXPECT_EQ(readFile(out() / "other.txt"), "other content\n") << what;
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 2) << what;
  }
}

} // namespace
