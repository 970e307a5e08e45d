// The parts behind the interface: name rules, chunked deflate that concatenates into one
// valid stream, the records' zip64 switch, and the temporary archive file.
#include "ZipTestSupport.h"

#include "platform/engines/qelzip32/ArchiveFile.h"
#include "platform/engines/qelzip32/DeflateChunks.h"
#include "platform/engines/qelzip32/NameRules.h"
#include "platform/engines/qelzip32/Records.h"
#include "platform/engines/qelzip32/RunError.h"
#include "platform/engines/zipformat/CentralDirectory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kxtest;
using namespace kx::zip;

// Declared with C linkage so the unmangled name matches the function it calls; the test passes
// only when that function returns 1.
extern "C" int kxZip32HeaderIsC99(void);

TEST(Zip32Header, CompilesAsC99WithTheRecordLayout) {
  // The layout itself is checked at compile time in Zip32HeaderCheck.c.
  EXPECT_EQ(kxZip32HeaderIsC99(), 1);
}

// The cases show the rules: leading and repeated slashes and "." parts vanish, ".." removes the
// part before it or is dropped at the front, junk keeps only the last part, "/" gives an empty
// name, and a backslash is an ordinary character.
TEST(NameRules, StoredNames) {
  struct Case {
    const char* path;
    bool junk;
    const char* want;
  };
  const Case cases[] = {
      {"/home/user/a.txt", false, "home/user/a.txt"},
      {"//x///y/./z", false, "x/y/z"},
      {"./rel/f", false, "rel/f"},
      {"../../etc/passwd", false, "etc/passwd"},
      {"/a/b/../c", false, "a/c"},
      {"/a/b/c.txt", true, "c.txt"},
      {"/", false, ""},
      {"back\\slash", false, "back\\slash"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storedNameOf(c.path, c.junk), c.want) << c.path;
}

// Only a letter drive prefix such as "c:\" is stripped ("1:\x" stays whole), as is a leading
// slash.
TEST(NameRules, DeleteNames) {
  EXPECT_EQ(deleteNameOf("c:\\-x/y"), "-x/y");
  EXPECT_EQ(deleteNameOf("/abs/name"), "abs/name");
  EXPECT_EQ(deleteNameOf("plain/name.txt"), "plain/name.txt");
  EXPECT_EQ(deleteNameOf("1:\\x"), "1:\\x");
  // An escaping backslash at the front belongs to the name.
  EXPECT_EQ(deleteNameOf("\\*x"), "\\*x");
  // "c:\\\x" loses only the three-character prefix "c:\", so the two remaining backslashes stay in
  // the name.
  EXPECT_EQ(deleteNameOf("c:\\\\\\x"), "\\\\x");

  struct Case {
    const char* name;
    bool pattern;
    const char* exact;
  };
  // Unescaped ?, * or [ make a pattern. A backslash escapes the next character and unescapedName
  // drops it. In "\\*" the escaped backslash leaves the star live, so it is a pattern. A lone
  // trailing backslash stays as it is.
  const Case cases[] = {
      {"a?.txt", true, ""},          {"a\\?.txt", false, "a?.txt"},
      {"d/\\*\\[x", false, "d/*[x"}, {"back\\\\slash", false, "back\\slash"},
      {"\\\\*", true, ""},           {"end\\", false, "end\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPattern(c.name), c.pattern) << c.name;
    // unescapedName is checked only for names that are not patterns.
    if (!c.pattern) {
      EXPECT_EQ(unescapedName(c.name), c.exact) << c.name;
    }
  }
}

// Each part is upper-cased, with spaces and every dot but the last turned to underscores, and is
// cut to 8 characters plus a 3-character extension: "long folder name" gives "LONG_FOL", and
// ".profile" gives "_PROFILE".
TEST(NameRules, DosNamesAndDates) {
  EXPECT_EQ(dosNameOf("long folder name/readme.markdown"), "LONG_FOL/README.MAR");
  EXPECT_EQ(dosNameOf("a.b.c"), "A_B.C");
  EXPECT_EQ(dosNameOf(".profile"), "_PROFILE");
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"12/31/99", true},   {"01/02/2010", true}, {"01022010", true},
                        {"2010-01-02", true}, {"13/01/10", false},  {"2010-02-30", false},
                        {"", false},          {"yesterday", false}};
  for (const auto& c : cases)
    EXPECT_EQ(parseDate(c.text).has_value(), c.valid) << c.text;
  // Different spellings of one day must give equal values, so the result is a date and not the
  // text.
  EXPECT_EQ(parseDate("01/02/2010"), parseDate("2010-01-02"));
  EXPECT_EQ(parseDate("01022010"), parseDate("2010-01-02"));
}

namespace {
// Inflates a raw stream (negative window bits, no zlib header) until inflate stops returning Z_OK.
// ended is true only at the stream end with no input left over, so trailing bytes after the final
// block or a cut-off stream both fail the test.
std::string inflateAll(const std::vector<uint8_t>& stream, bool& ended) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out;
  std::vector<uint8_t> in = stream;
  z.next_in = in.data();
  z.avail_in = unsigned(in.size());
  char buf[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  ended = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}
} // namespace

// Every chunk but the last goes through deflateMiddle and the last through deflateWhole. The
// pieces, simply appended, must inflate as one stream to the exact input: 700000 text bytes make 6
// middle pieces and 1 whole one.
TEST(DeflateChunks, MiddleChunksJoinIntoOneStream) {
  struct Case {
    const char* what;
    std::string data;
  };
  std::string mixed = textData(300000, 5) + randomData(200000, 6) + std::string(100000, '\0');
  const Case cases[] = {
      {"text", textData(700000, 1)},        {"random", randomData(300000, 2)},
      {"zeros", std::string(500000, '\0')}, {"mixed", mixed},
      {"one byte chunks", "abc"},
  };
  for (const auto& c : cases) {
    for (int level : {1, 6, 9}) {
      // Inputs under 10 bytes use 1-byte chunks, so "abc" gives two middle pieces and a final one.
      size_t chunk = c.data.size() < 10 ? 1 : 100000;
      std::vector<uint8_t> stream;
      for (size_t pos = 0; pos < c.data.size(); pos += chunk) {
        size_t n = std::min(chunk, c.data.size() - pos);
        auto p = reinterpret_cast<const uint8_t*>(c.data.data() + pos);
        auto piece =
            pos + n < c.data.size() ? deflateMiddle(p, n, level) : deflateWhole(p, n, level);
        stream.insert(stream.end(), piece.begin(), piece.end());
      }
      bool ended = false;
      EXPECT_TRUE(inflateAll(stream, ended) == c.data) << c.what << " level " << level;
      EXPECT_TRUE(ended) << c.what << " level " << level;
    }
  }
}

// After a full raw deflate, the final block must end in the last byte of the stream, and the bit
// at headerBit must be 1: that is the BFINAL bit of a deflate block header. Bits are counted from
// the low end of each byte.
TEST(DeflateChunks, FinalBlockIsFoundInEveryBlockKind) {
  // zlib makes a stored stream at level 0 and fixed-code blocks for tiny inputs.
  for (int level : {0, 1, 9}) {
    for (std::string data : {std::string("a"), textData(100000, 3)}) {
      // compressBound plus a margin lets a single Z_FINISH call finish the stream.
      std::vector<uint8_t> out(compressBound(uLong(data.size())) + 64);
      z_stream z{};
      deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(data.data());
      z.avail_in = unsigned(data.size());
      z.next_out = out.data();
      z.avail_out = unsigned(out.size());
      ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      out.resize(z.total_out);
      deflateEnd(&z);
      FinalBlock fb;
      ASSERT_TRUE(locateFinalBlock(out.data(), out.size(), fb)) << level;
      // For example, an endBit of 803 rounds up to (803+7)/8 = 101 bytes.
      EXPECT_EQ((fb.endBit + 7) / 8, out.size()) << level;
      EXPECT_EQ(out[fb.headerBit / 8] >> (fb.headerBit % 8) & 1, 1) << level;
    }
  }
  // Damaged streams are refused, never read out of bounds.
  std::vector<uint8_t> junk = {0x07, 0xFF, 0xFF, 0x12};
  FinalBlock fb;
  EXPECT_FALSE(locateFinalBlock(junk.data(), junk.size(), fb));
  // A zero length must be refused as well.
  EXPECT_FALSE(locateFinalBlock(junk.data(), 0, fb));
}

// A size of 2^32 does not fit in 32 bits. An offset of 0xFFFFFFFF equals the 32-bit all-ones value
// and still needs the zip64 field. A count of 70000 exceeds the 16-bit entry count.
TEST(Records, Zip64AppearsExactlyWhenSomethingDoesNotFit32Bits) {
  struct Case {
    uint64_t usize, csize, offset, count;
    bool zip64Entry, zip64End;
  };
  const Case cases[] = {
      {10, 5, 0, 1, false, false},
      {0x100000000ull, 5000, 0, 1, true, false},
      {10, 5, 0xFFFFFFFFull, 1, true, true},
      {10, 5, 0, 70000, false, true},
  };
  for (const auto& c : cases) {
    EntryRecord e;
    e.name = "x";
    e.uncompressedSize = c.usize;
    e.compressedSize = c.csize;
    e.localOffset = c.offset;
    std::vector<uint8_t> cd;
    appendCentralHeader(cd, e);
    // 46 is the fixed central header and 1 is the name "x"; any further byte is the zip64 extra
    // field.
    bool hasZip64 = cd.size() > 46 + 1;
    EXPECT_EQ(hasZip64, c.zip64Entry);
    // Read back through the shared reader: the values come out as written.
    uint64_t cdOffset = 0;
    std::vector<uint8_t> all = cd;
    for (uint64_t i = 1; i < c.count; ++i)
      appendCentralHeader(all, e);
    // all holds only headers here, so its size is the directory size, which starts at offset 0.
    appendEndRecords(all, c.count, cdOffset, all.size(), "");
    bool zip64End = false;
    // "PK\6\6" is the signature of the zip64 end of central directory record.
    for (size_t i = 0; i + 4 <= all.size(); ++i)
      zip64End |= all[i] == 'P' && all[i + 1] == 'K' && all[i + 2] == 6 && all[i + 3] == 6;
    EXPECT_EQ(zip64End, c.count >= 0xFFFF) << c.count;
    kx::zipformat::MemorySource src(all.data(), all.size());
    kx::zipformat::Directory dir;
    std::string why;
    ASSERT_EQ(kx::zipformat::readDirectory(src, dir, &why), kx::zipformat::Error::Ok) << why;
    // For 70000 entries the reader must take the count from the zip64 end record.
    ASSERT_EQ(dir.entries.size(), c.count);
    EXPECT_EQ(dir.entries[0].uncompressedSize, c.usize);
    EXPECT_EQ(dir.entries[0].compressedSize, c.csize);
    EXPECT_EQ(dir.entries[0].localHeaderOffset, c.offset);
  }
}

// Without commit, the destructor must leave the target's bytes and the folder listing unchanged.
TEST(ArchiveFileTest, CommitReplacesAndAbandonLeavesNothing) {
  ScratchDir dir;
  fs::path target = dir / "a.zip";
  writeFile(target, "old");
  {
    ArchiveFile f(target.string());
    f.write("new bytes", 9);
    f.patch(0, "N", 1);
    // Abandoned: never committed.
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"a.zip"});
  {
    ArchiveFile f(target.string());
    // 3 << 20 is 3145728 bytes.
    std::vector<uint8_t> big(3 << 20, 'x');
    f.write(big);
    f.patch(1, "YZ", 2); // already flushed to the file
    f.write("tail", 4);
    // Cuts the last two bytes of "tail", which leaves 3145728 + 2 bytes ending in "ta".
    f.truncate(f.position() - 2);
    f.commit(0640);
  }
  std::string got = readFile(target);
  EXPECT_EQ(got.size(), (3u << 20) + 2);
  EXPECT_EQ(got.substr(0, 4), "xYZx");
  EXPECT_EQ(got.substr(got.size() - 2), "ta");
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"a.zip"});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A folder that cannot take a file is a clear error.
  EXPECT_THROW(ArchiveFile((dir / "missing/x.zip").string()), RunError);
}
