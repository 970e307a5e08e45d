// Proves the format core reads what real writers produce (python's zipfile, zip) and refuses
// damaged tables without over-allocating: names, prefixes, zip64, comments, ZipCrypto, DOS
// times and name sanitising.
#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Crc.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/ZipCrypto.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace kx::zipformat;
using namespace kxtest;
using namespace std::literals;

namespace {

// Runs a python snippet that writes an archive to argv[1].
void python(const std::string& script, const fs::path& out) {
  // The script is saved beside the archive with the imports put in front, then run with the
  // archive path as its only argument, so each snippet reads its output path from sys.argv[1].
  fs::path py = out.string() + ".py";
  writeFile(py, "import sys, zipfile\n" + script);
  const std::string cmd = "python3 " + quote(py) + " " + quote(out);
  ASSERT_EQ(sh(cmd), 0) << cmd;
}

// The bytes are read in memory through a MemorySource, so every table test works on a string
// rather than a file, and the string must outlive the call.
Error readBytes(const std::string& bytes, Directory& dir) {
  MemorySource src(bytes.data(), bytes.size());
  return readDirectory(src, dir);
}

} // namespace

TEST(ZipFormat, Crc32MatchesTheStandardCheckValue) {
  // 0xCBF43926 is the standard CRC-32 check value for the nine digits.
  EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
  // Passing the result for "1234" as the start value and continuing with "56789" gives the same
  // value, so crc32 can be chained over pieces.
  EXPECT_EQ(crc32(crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(ZipFormat, DosTimesRoundTripInLocalTime) {
  // DOS times carry no zone and go through local time, so pinning TZ to UTC and calling tzset
  // makes the Unix seconds in the table exact.
  EnvGuard tz("TZ", "UTC");
  tzset();
  struct Case {
    int64_t seconds;
    int64_t expect;                       // after the two-second rounding
  } cases[] = {{315532800, 315532800},    // 1980-01-01 00:00:00
               {1700000001, 1700000002},  // odd seconds round up
               {0, 315532800},            // before 1980 clamps
               {4354819198, 4354819198}}; // 2107-12-31 23:59:58
  for (const Case& c : cases) {
    uint16_t d, t;
    // Each value goes to a DOS date and time and back; DOS keeps seconds in two-second steps, so
    // 1700000001 comes back as 1700000002.
    unixToDos(c.seconds, d, t);
    EXPECT_EQ(dosToUnix(d, t), c.expect) << c.seconds;
  }
  EXPECT_EQ(dosToUnix(0, 0), -1); // month 0 is not a date
  // Fields packed by hand: the date holds years since 1980 from bit 9, the month from bit 5 and
  // the day below, so 43, 2 and 29 give 2023-02-29, which decodeDos unpacks without checking the
  // calendar; the time holds hours from bit 11, minutes from bit 5 and halved seconds, so 7 gives
  // 14.
  DosDateTime dt =
      decodeDos(uint16_t((43 << 9) | (2 << 5) | 29), uint16_t((13 << 11) | (5 << 5) | 7));
  EXPECT_EQ(dt.year, 2023);
  EXPECT_EQ(dt.month, 2);
  EXPECT_EQ(dt.day, 29);
  EXPECT_EQ(dt.hour, 13);
  EXPECT_EQ(dt.minute, 5);
  EXPECT_EQ(dt.second, 14);
}

TEST(ZipFormat, SanitizedNamesNeverLeaveTheTarget) {
  struct Case {
    std::string_view stored;
    bool backslash;
    const char* path;
    bool stripped;
  } cases[] = {
      {"a/b/c.txt", false, "a/b/c.txt", false},
      {"/etc/passwd", false, "etc/passwd", true},
      {"../../x", false, "x", true},
      {"a/../../b", false, "a/b", true},
      {"C:\\win\\sys.ini", true, "win/sys.ini", true},
      {"c:/x", false, "x", true},
      {"\\\\server\\share\\f", true, "server/share/f", true},
      {"\\leading", false, "leading", true},
      {"dir\\name.txt", false, "dir\\name.txt", false}, // a Unix name may hold "\"
      {"dir\\..\\..\\up", true, "dir/up", true},
      {"./a//b/./c", false, "a/b/c", false},
      {"..", false, "", true},
      {"ok\0/../../evil"sv, false, "ok", false},
  };
  for (const Case& c : cases) {
    // Drive letters, leading separators and ".." parts are dropped and set stripped; "." parts and
    // doubled separators are dropped without it; backslashes count as separators only when the
    // flag is set, and the name ends at an embedded NUL.
    SafeName s = sanitizeName(c.stored, c.backslash);
    EXPECT_EQ(s.path, c.path) << c.stored;
    EXPECT_EQ(s.stripped, c.stripped) << c.stored;
  }
  // A trailing separator marks a folder entry.
  EXPECT_TRUE(sanitizeName("folder/", false).isDirectory);
}

TEST(ZipFormat, NameDecoding) {
  EXPECT_EQ(cp437ToUtf8("\x81\x84\x94 \xE1"), "\xC3\xBC\xC3\xA4\xC3\xB6 \xC3\x9F"); // üäö ß
  EXPECT_TRUE(isValidUtf8("gr\xC3\xBC\xC3\x9F"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // overlong "/"
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // surrogate
  // The code-page 437 bytes from above do not pass as UTF-8.
  EXPECT_FALSE(isValidUtf8("\x81\x84"));
}

TEST(ZipFormat, ZipCryptoRoundTripsAndChecksTheHeader) {
  // The eleven fixed bytes and the check byte 0xA5 make the 12-byte encryption header, keeping the
  // test repeatable.
  const uint8_t random11[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::string plain = "The quick brown fox jumps over the lazy dog";
  uint8_t header[12];
  // A ZipCrypto object carries key state that changes as bytes pass through it, so encryption and
  // decryption each start from a fresh object.
  ZipCrypto enc("secret");
  enc.makeHeader(header, random11, 0xA5);
  std::string data = plain;
  enc.encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
  EXPECT_NE(data, plain);

  uint8_t h[12];
  // decryptHeader works in place, so a copy is decrypted and the original header is kept for the
  // wrong-password try below.
  std::copy(header, header + 12, h);
  ZipCrypto dec("secret");
  // The header is decrypted before the data: it moves the keys to where the data begins, and its
  // last byte is compared with the check byte.
  ASSERT_TRUE(dec.decryptHeader(h, 0xA5));
  dec.decrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
  EXPECT_EQ(data, plain);

  std::copy(header, header + 12, h);
  // A password differing only in letter case must fail the check.
  ZipCrypto wrong("Secret");
  EXPECT_FALSE(wrong.decryptHeader(h, 0xA5));
}

TEST(ZipFormat, ZipCryptoOpensWhatZipEncrypted) {
  TempDir t("kx_zipformat");
  writeFile(t.path / "f.txt", std::string(5000, 'k') + "tail");
  // zip's -P option sets the password, giving an archive encrypted by another writer.
  ASSERT_EQ(sh("cd " + quote(t.path) + " && zip -q -P pw enc.zip f.txt"), 0);
  std::string bytes = readFile(t.path / "enc.zip");
  MemorySource src(bytes.data(), bytes.size());
  Directory dir;
  ASSERT_EQ(readDirectory(src, dir), Error::Ok);
  ASSERT_EQ(dir.entries.size(), 1u);
  const CentralEntry& e = dir.entries[0];
  ASSERT_TRUE(e.encrypted());
  LocalHeader lh;
  ASSERT_EQ(readLocalHeader(src, dir, e, lh), Error::Ok);
  uint8_t h[12];
  // The first 12 bytes of the entry's data are its encryption header, found through the local
  // header's data offset.
  ASSERT_TRUE(src.readAt(lh.dataOffset, h, 12));
  // A second copy, because decryptHeader overwrites its input; the wrong password is tried on
  // untouched bytes.
  uint8_t h2[12];
  std::copy(h, h + 12, h2);
  EXPECT_TRUE(ZipCrypto("pw").decryptHeader(h, e.cryptCheckByte()));
  EXPECT_FALSE(ZipCrypto("px").decryptHeader(h2, e.cryptCheckByte()));
}

TEST(ZipFormat, ReadsPythonArchivesWithNamesCommentsAndZip64) {
  TempDir t("kx_zipformat");
  fs::path zip = t.path / "a.zip";
  // The archive holds a deflated file, an empty folder entry, a non-ASCII name, a file forced into
  // zip64 form and an archive comment.
  python("z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('plain.txt', 'hello ' * 100)\n"
         "z.writestr('dir/', '')\n"
         "z.writestr('dir/gr\\u00fc\\u00df.txt', 'x')\n"
         "with z.open('big.bin', 'w', force_zip64=True) as f: f.write(b'abc' * 1000)\n"
         "z.comment = b'archive comment'\n"
         "z.close()\n",
         zip);
  std::string bytes = readFile(zip);
  Directory dir;
  ASSERT_EQ(readBytes(bytes, dir), Error::Ok);
  ASSERT_EQ(dir.entries.size(), 4u);
  EXPECT_EQ(dir.comment, "archive comment");
  EXPECT_EQ(dir.prefix, 0u);
  EXPECT_EQ(dir.entries[0].name, "plain.txt");
  // "hello " is six bytes, repeated 100 times.
  EXPECT_EQ(dir.entries[0].uncompressedSize, 600u);
  std::string hello;
  for (int i = 0; i < 100; ++i)
    hello += "hello ";
  EXPECT_EQ(dir.entries[0].crc32, crc32(0, hello.data(), hello.size()));
  EXPECT_TRUE(dir.entries[1].isDirectory());
  EXPECT_EQ(dir.entries[2].name, "dir/gr\xC3\xBC\xC3\x9F.txt");
  EXPECT_EQ(dir.entries[3].uncompressedSize, 3000u);

  // The same archive behind a self-extractor stub: offsets shift by the stub's length.
  std::string stub(30208, 'M');
  Directory shifted;
  // The stored offsets still count from the start of the archive itself, so readDirectory must
  // find the 30208-byte difference and report it as prefix.
  ASSERT_EQ(readBytes(stub + bytes, shifted), Error::Ok);
  EXPECT_EQ(shifted.prefix, stub.size());
  std::string both = stub + bytes;
  MemorySource src(both.data(), both.size());
  for (const CentralEntry& e : shifted.entries) {
    // readLocalHeader must add the prefix to each stored offset; matching raw names prove each
    // local header was found in the right place.
    LocalHeader lh;
    ASSERT_EQ(readLocalHeader(src, shifted, e, lh), Error::Ok) << e.name;
    EXPECT_EQ(lh.rawName, e.rawName);
  }
}

TEST(ZipFormat, ReadsZip64EndRecordsAndCp437Names) {
  TempDir t("kx_zipformat");
  fs::path zip = t.path / "z64.zip";
  // allowZip64 with more than 65,535 entries makes python write zip64 end records.
  python("z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "for i in range(65600): z.writestr('f%d' % i, '')\n"
         "z.close()\n",
         zip);
  Directory dir;
  ASSERT_EQ(readBytes(readFile(zip), dir), Error::Ok);
  // More than 65,535 entries do not fit the classic end record's 16-bit count, so the zip64 flag
  // must be set and all 65600 names read.
  EXPECT_TRUE(dir.zip64);
  ASSERT_EQ(dir.entries.size(), 65600u);
  EXPECT_EQ(dir.entries.back().name, "f65599");

  // A DOS-made name in code page 437, without the UTF-8 flag.
  fs::path dos = t.path / "dos.zip";
  python("z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "i = zipfile.ZipInfo('x')\n"
         "i.create_system = 0\n"
         "z.writestr(i, 'data')\n"
         "z.close()\n"
         "b = bytearray(open(sys.argv[1], 'rb').read())\n"
         "b = b.replace(b'x', b'\\x81', 2)\n" // the local and the central name
         "open(sys.argv[1], 'wb').write(b)\n",
         dos);
  // The same dir is reused; the size check of one proves readDirectory replaces earlier entries
  // rather than adding to them.
  ASSERT_EQ(readBytes(readFile(dos), dir), Error::Ok);
  ASSERT_EQ(dir.entries.size(), 1u);
  // Without the UTF-8 flag the name is read as code page 437, where byte 0x81 becomes the UTF-8
  // form of "ü".
  EXPECT_EQ(dir.entries[0].name, "\xC3\xBC");
}

TEST(ZipFormat, DamagedTablesAreRefused) {
  TempDir t("kx_zipformat");
  fs::path zip = t.path / "g.zip";
  python("z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "z.writestr('a.txt', 'aaaa')\n"
         "z.writestr('b.txt', 'bbbb')\n"
         "z.close()\n",
         zip);
  const std::string good = readFile(zip);
  // The patches below count from these two: end is the end record, searched from the back, and
  // central the first central directory header.
  size_t end = good.rfind("PK\x05\x06");
  size_t central = good.find("PK\x01\x02");
  ASSERT_NE(end, std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
    Error expect;
  };
  // Each case copies the good archive and overwrites bytes in place, keeping its length, so only
  // the patched field is damaged.
  auto patched = [&](size_t at, std::string with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // By the end record's layout the disk number sits at 4, both entry counts from 8 and the
  // directory's offset at 16; so the cases set the counts to 0xFFFF for two real entries, move the
  // directory past the end of the file and claim a second disk.
  Case cases[] = {
      {"empty file", "", Error::NotZip},
      {"no end record", good.substr(0, end), Error::NotZip},
      {"count larger than the directory", patched(end + 8, std::string("\xFF\xFF\xFF\xFF", 4)),
       Error::Format},
      {"directory beyond the file", patched(end + 16, std::string("\xFF\xFF\xFF\x7F", 4)),
       Error::Format},
      {"bad central signature", patched(central, "PK\x01\x09"), Error::Format},
      {"multi-disk", patched(end + 4, std::string("\x01\x00", 2)), Error::Unsupported},
  };
  for (const Case& c : cases) {
    Directory dir;
    EXPECT_EQ(readBytes(c.bytes, dir), c.expect) << c.what;
  }
  // A truncated archive (data cut in the middle) still has its end record missing.
  Directory dir;
  // Cutting ten bytes leaves the end record's signature but shortens the record, which must not
  // pass as a good archive.
  EXPECT_NE(readBytes(good.substr(0, good.size() - 10), dir), Error::Ok);
  // A local header pointing into the central directory is caught when the entry is read.
  Directory ok;
  ASSERT_EQ(readBytes(good, ok), Error::Ok);
  // A compressed size as large as the whole file makes the second entry's data run past the end of
  // the source.
  ok.entries[1].compressedSize = good.size();
  MemorySource src(good.data(), good.size());
  LocalHeader lh;
  EXPECT_EQ(readLocalHeader(src, ok, ok.entries[1], lh), Error::Truncated);
}

TEST(ZipFormat, OverlappingEntriesAreFlagged) {
  Directory dir;
  // Entries get only an offset and a size; with empty names a local header takes its fixed 30
  // bytes, so an entry spans offset + 30 + size.
  auto add = [&](uint64_t off, uint64_t size) {
    CentralEntry e;
    e.localHeaderOffset = off;
    e.compressedSize = size;
    dir.entries.push_back(e);
  };
  add(0, 10);   // ends by 40
  add(50, 100); // overlaps the next header at 100
  add(100, 5);
  add(200, 5);
  add(200, 5); // shares its header with the one before
  // Both sides of an overlap are flagged: the entry at 100 is marked though its own span ends at
  // 135, and both entries sharing the header at 200 are marked.
  std::vector<bool> expect = {false, true, true, true, true};
  EXPECT_EQ(findOverlaps(dir), expect);
}
