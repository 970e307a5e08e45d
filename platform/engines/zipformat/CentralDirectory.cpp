/*
 * Reads a zip archive's end record, its optional zip64 end record and its central directory into a
 * Directory of CentralEntry values, then checks local headers and entry layout against that
 * directory. readDirectory finds the end record in the file's tail and lets a zip64 record replace
 * its counts and offsets. It then works out any prefix bytes in front of the archive and parses
 * each central record, filling overflowed fields from zip64 extras and decoding names to UTF-8.
 * readLocalHeader and findOverlaps take the finished Directory, whose prefix and centralOffset
 * bound where entry data may lie. Failures return an Error, and put text in detail when detail is
 * non-null.
 */
#include "platform/engines/zipformat/CentralDirectory.h"

#include "platform/engines/zipformat/Crc.h"
#include "platform/engines/zipformat/Cursor.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"

#include <algorithm>
#include <numeric>
#include <sys/stat.h>

namespace kx::zipformat {

// The return after the switch covers values outside the enumeration.
const char* errorText(Error e) {
  switch (e) {
  case Error::Ok:
    return "no error";
  case Error::NotZip:
    return "not a zip archive (no end of central directory)";
  case Error::Truncated:
    return "the archive is truncated";
  case Error::Format:
    return "the archive's directory is damaged";
  case Error::Unsupported:
    return "multi-part archives are not supported";
  case Error::Io:
    return "the archive could not be read";
  }
  return "unknown error";
}

namespace {

// Lets callers write "return fail(...)" in one step; the text is stored only when a detail string
// was passed.
Error fail(Error e, std::string* detail, std::string text) {
  if (detail)
    *detail = std::move(text);
  return e;
}

// The fields are wide enough for a zip64 end record to overwrite them; offset is where the record
// starts in the file.
struct EndRecord {
  uint64_t offset = 0;
  uint16_t thisDisk = 0, centralDisk = 0;
  uint64_t entriesOnDisk = 0, entries = 0;
  uint64_t centralSize = 0, centralOffset = 0;
  std::string comment;
};

// Scans the tail for the end record. Writers put nothing after the comment, but some tools
// append junk; a record whose comment reaches exactly to the end wins, else the last record
// whose comment fits.
bool findEnd(const Source& src, EndRecord& end, Error& err) {
  uint64_t size = src.size();
  if (size < kEndLen) {
    err = Error::NotZip;
    return false;
  }
  // The record can start no further back than its own length plus the longest comment; a smaller
  // file is read whole.
  uint64_t tailLen = std::min<uint64_t>(size, kEndLen + kMaxCommentLen);
  std::string tail(tailLen, '\0');
  if (!src.readAt(size - tailLen, tail.data(), tailLen)) {
    err = Error::Io;
    return false;
  }
  std::optional<size_t> best;
  // Scans backwards from the last position where a whole record fits, so the first match that fits
  // is the one nearest the end.
  for (size_t i = tailLen - kEndLen + 1; i-- > 0;) {
    if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6)
      continue;
    // Bytes 20 and 21 of the end record hold the comment length.
    Cursor c(tail.data() + i + 20, 2);
    uint16_t commentLen = c.u16();
    // Example: a record at i = 70 in a 100-byte tail, with the format's 22-byte record, wins at
    // once if its comment length is 8. A length of 5 only fits, and is kept unless an earlier
    // signature reaches exactly to the end.
    if (i + kEndLen + commentLen == tailLen) {
      best = i;
      break;
    }
    if (!best && i + kEndLen + commentLen <= tailLen)
      best = i;
  }
  if (!best) {
    err = Error::NotZip;
    return false;
  }
  Cursor c(tail.data() + *best, tailLen - *best);
  c.u32();
  // Turns the index into the tail back into a file offset.
  end.offset = size - tailLen + *best;
  end.thisDisk = c.u16();
  end.centralDisk = c.u16();
  end.entriesOnDisk = c.u16();
  end.entries = c.u16();
  end.centralSize = c.u32();
  end.centralOffset = c.u32();
  uint16_t commentLen = c.u16();
  end.comment = std::string(c.bytes(std::min<size_t>(commentLen, c.remaining())));
  return true;
}

// Applies the zip64 extra of a central record to the fields that overflowed.
bool applyZip64(CentralEntry& e, std::string_view extra) {
  bool needU = e.uncompressedSize == k32Max, needC = e.compressedSize == k32Max,
       needO = e.localHeaderOffset == k32Max, needD = e.diskStart == k16Max;
  if (!needU && !needC && !needO && !needD)
    return true;
  auto block = findExtra(extra, kExtraZip64);
  if (!block)
    return false;
  Cursor c(block->data(), block->size());
  if (needU)
    e.uncompressedSize = c.u64();
  if (needC)
    e.compressedSize = c.u64();
  if (needO)
    e.localHeaderOffset = c.u64();
  if (needD)
    e.diskStart = c.u32();
  // False when the block is shorter than the fields it has to supply.
  return c.ok();
}

std::string decodeName(const CentralEntry& e) {
  // A name flagged as UTF-8 whose bytes are not valid UTF-8 falls back to code page 437.
  if (e.flags & kFlagUtf8)
    return isValidUtf8(e.rawName) ? e.rawName : cp437ToUtf8(e.rawName);
  // The Unicode path block is used only when its CRC matches the raw name, so a block written for
  // an older name is ignored; 5 bytes cover the version and the CRC.
  if (auto up = findExtra(e.extra, kExtraUnicodePath); up && up->size() >= 5) {
    Cursor c(up->data(), up->size());
    uint8_t version = c.u8();
    uint32_t nameCrc = c.u32();
    std::string_view utf8 = c.bytes(c.remaining());
    if (version == 1 && nameCrc == crc32(0, e.rawName.data(), e.rawName.size()) &&
        isValidUtf8(utf8))
      return std::string(utf8);
  }
  if (isAscii(e.rawName))
    return e.rawName;
  // Unix writers store the bytes of the user's locale without setting the UTF-8 flag; today
  // that is UTF-8. DOS and Windows writers use the OEM code page.
  if (!isWindowsLikeHost(e.host()) && isValidUtf8(e.rawName))
    return e.rawName;
  return cp437ToUtf8(e.rawName);
}

} // namespace

// Walks id/length blocks. A length that runs past the data ends the search with nothing, so a
// damaged block also hides every block after it, and fewer than 4 trailing bytes are ignored.
std::optional<std::string_view> findExtra(std::string_view extra, uint16_t id) {
  Cursor c(extra.data(), extra.size());
  while (c.remaining() >= 4) {
    uint16_t blockId = c.u16();
    uint16_t len = c.u16();
    if (len > c.remaining())
      return std::nullopt;
    std::string_view data = c.bytes(len);
    if (blockId == id)
      return data;
  }
  return std::nullopt;
}

std::optional<int64_t> extendedMtime(std::string_view extra) {
  auto block = findExtra(extra, kExtraTimestamp);
  if (!block || block->size() < 5)
    return std::nullopt;
  Cursor c(block->data(), block->size());
  // Bit 0 of the flags says a modification time is present, and that time comes first after the
  // flags.
  uint8_t present = c.u8();
  if (!(present & 1))
    return std::nullopt;
  // Read as signed 32-bit, so times before 1970 stay negative.
  return static_cast<int64_t>(static_cast<int32_t>(c.u32()));
}

// Only Unix and macOS hosts keep a mode in the upper 16 bits of the external attributes; 0 means
// no mode is known.
uint32_t CentralEntry::unixMode() const {
  uint8_t h = host();
  if (h == kHostUnix || h == kHostMacOsx)
    return externalAttr >> 16;
  return 0;
}

// A trailing slash (or a backslash from a Windows-like host), a directory mode, or the DOS
// directory attribute each mark a directory.
bool CentralEntry::isDirectory() const {
  if (!name.empty() && (name.back() == '/' || (isWindowsLikeHost(host()) && name.back() == '\\')))
    return true;
  uint32_t mode = unixMode();
  if (mode && S_ISDIR(mode))
    return true;
  return isWindowsLikeHost(host()) && (externalAttr & kDosAttrDirectory);
}

bool CentralEntry::isSymlink() const {
  uint32_t mode = unixMode();
  return mode && S_ISLNK(mode);
}

// Prefers the extended timestamp, which is exact to the second; the DOS fields have only
// two-second steps.
int64_t CentralEntry::modificationTime() const {
  if (auto t = extendedMtime(extra))
    return *t;
  return dosToUnix(dosDate, dosTime);
}

bool CentralEntry::hasExactTime() const {
  return extendedMtime(extra).has_value();
}

Error readDirectory(const Source& src, Directory& dir, std::string* detail) {
  // Starts empty; after a failure, the Directory may hold the entries read before it.
  dir = Directory{};
  EndRecord end;
  Error err = Error::Ok;
  if (!findEnd(src, end, err))
    return fail(err, detail, errorText(err));
  dir.endOffset = end.offset;
  dir.comment = end.comment;

  // Without zip64, the directory should end right where the end record starts.
  uint64_t centralEnd = end.offset; // where the directory is expected to stop
  if (end.offset >= kZip64LocatorLen) {
    uint8_t loc[kZip64LocatorLen];
    if (src.readAt(end.offset - kZip64LocatorLen, loc, sizeof loc)) {
      Cursor c(loc, sizeof loc);
      // The zip64 locator sits directly before the end record.
      if (c.u32() == kZip64LocatorSignature) {
        c.u32(); // disk of the zip64 end record
        uint64_t declared = c.u64();
        // The record normally sits right before the locator; with a prefix its declared
        // offset is off by the prefix length.
        uint64_t candidates[2] = {declared, end.offset - kZip64LocatorLen - kZip64EndLen};
        for (uint64_t pos : candidates) {
          uint8_t rec[kZip64EndLen];
          // An offset past the end record cannot be right and is skipped.
          if (pos > end.offset || !src.readAt(pos, rec, sizeof rec))
            continue;
          Cursor r(rec, sizeof rec);
          if (r.u32() != kZip64EndSignature)
            continue;
          r.u64(); // record size
          r.u16(); // version made by
          r.u16(); // version needed
          // Clamped to 16 bits; any nonzero disk number is still refused below.
          end.thisDisk = static_cast<uint16_t>(std::min<uint32_t>(r.u32(), k16Max));
          end.centralDisk = static_cast<uint16_t>(std::min<uint32_t>(r.u32(), k16Max));
          end.entriesOnDisk = r.u64();
          end.entries = r.u64();
          end.centralSize = r.u64();
          end.centralOffset = r.u64();
          dir.zip64 = true;
          dir.zip64EndOffset = pos;
          centralEnd = pos;
          break;
        }
      }
    }
  }
  // Only single-part archives are read.
  if (end.thisDisk != 0 || end.centralDisk != 0 || end.entriesOnDisk != end.entries)
    return fail(Error::Unsupported, detail, errorText(Error::Unsupported));
  // Compared by subtraction, so huge declared values cannot wrap a sum around.
  if (end.centralSize > centralEnd || end.centralOffset > centralEnd - end.centralSize)
    return fail(Error::Format, detail,
                "the central directory's declared position lies beyond the end of the file");
  // Example: with centralEnd 1,100, size 200 and declared offset 800, the prefix is 100 and the
  // directory really starts at 900.
  dir.prefix = centralEnd - end.centralSize - end.centralOffset;
  dir.centralOffset = end.centralOffset + dir.prefix;
  dir.centralSize = end.centralSize;
  // Each record takes at least 46 bytes, so the count cannot honestly exceed this; checking
  // it first keeps a lying count from reserving memory.
  if (end.entries > end.centralSize / kCentralHeaderLen)
    return fail(Error::Format, detail,
                "the end record claims more entries than the central directory can hold");

  std::string central(end.centralSize, '\0');
  if (!src.readAt(dir.centralOffset, central.data(), central.size()))
    return fail(Error::Io, detail, errorText(Error::Io));
  dir.entries.reserve(end.entries);
  Cursor c(central.data(), central.size());
  for (uint64_t i = 0;; ++i) {
    if (i >= end.entries) {
      // Old writers let the 16-bit count wrap past 65,535 without zip64 records: keep
      // reading while further records follow.
      if (dir.zip64 || c.remaining() < kCentralHeaderLen)
        break;
      // A copy, so that testing the signature consumes nothing.
      Cursor peek = c;
      if (peek.u32() != kCentralHeaderSignature)
        break;
    }
    CentralEntry e;
    // The record's absolute position in the file.
    e.recordOffset =
        dir.centralOffset + (c.position() - reinterpret_cast<const uint8_t*>(central.data()));
    // A read past the data reports Truncated; a wrong signature reports Format.
    if (c.u32() != kCentralHeaderSignature || !c.ok())
      return fail(c.ok() ? Error::Format : Error::Truncated, detail,
                  "central directory record " + std::to_string(i + 1) + " is damaged");
    e.versionMadeBy = c.u16();
    e.versionNeeded = c.u16();
    e.flags = c.u16();
    e.method = c.u16();
    e.dosTime = c.u16();
    e.dosDate = c.u16();
    e.crc32 = c.u32();
    e.compressedSize = c.u32();
    e.uncompressedSize = c.u32();
    uint16_t nameLen = c.u16(), extraLen = c.u16(), commentLen = c.u16();
    e.diskStart = c.u16();
    e.internalAttr = c.u16();
    e.externalAttr = c.u32();
    e.localHeaderOffset = c.u32();
    // The cursor notes any overrun, so one check after the variable fields covers all three.
    e.rawName = std::string(c.bytes(nameLen));
    e.extra = std::string(c.bytes(extraLen));
    e.comment = std::string(c.bytes(commentLen));
    if (!c.ok())
      return fail(Error::Truncated, detail,
                  "central directory record " + std::to_string(i + 1) + " is truncated");
    // The fixed part plus the three variable parts.
    e.recordLength = kCentralHeaderLen + nameLen + extraLen + commentLen;
    if (!applyZip64(e, e.extra))
      return fail(Error::Format, detail,
                  "central directory record " + std::to_string(i + 1) +
                      " lacks the zip64 sizes it announces");
    e.name = decodeName(e);
    dir.entries.push_back(std::move(e));
  }
  return Error::Ok;
}

Error readLocalHeader(const Source& src, const Directory& dir, const CentralEntry& e,
                      LocalHeader& out, std::string* detail) {
  out = LocalHeader{};
  // Local offsets count from the start of the archive, so the prefix is added before reading.
  uint64_t pos = e.localHeaderOffset + dir.prefix;
  if (e.localHeaderOffset > dir.centralOffset || pos > dir.centralOffset)
    return fail(Error::Format, detail, "local header offset lies outside the archive data");
  uint8_t fixed[kLocalHeaderLen];
  if (!src.readAt(pos, fixed, sizeof fixed))
    return fail(Error::Truncated, detail, "local header is truncated");
  Cursor c(fixed, sizeof fixed);
  if (c.u32() != kLocalHeaderSignature)
    return fail(Error::Format, detail, "local header signature is missing");
  out.versionNeeded = c.u16();
  out.flags = c.u16();
  out.method = c.u16();
  out.dosTime = c.u16();
  out.dosDate = c.u16();
  out.crc32 = c.u32();
  out.compressedSize = c.u32();
  out.uncompressedSize = c.u32();
  uint16_t nameLen = c.u16(), extraLen = c.u16();
  out.headerOffset = pos;
  out.headerLength = kLocalHeaderLen + nameLen + extraLen;
  out.dataOffset = pos + out.headerLength;
  std::string varPart(nameLen + extraLen, '\0');
  if (!src.readAt(pos + kLocalHeaderLen, varPart.data(), varPart.size()))
    return fail(Error::Truncated, detail, "local header is truncated");
  out.rawName = varPart.substr(0, nameLen);
  out.extra = varPart.substr(nameLen);
  // Local zip64 blocks hold only the sizes, uncompressed first; each is read only when its 32-bit
  // field holds the marker and 8 bytes remain.
  if (auto z = findExtra(out.extra, kExtraZip64)) {
    Cursor zc(z->data(), z->size());
    if (out.uncompressedSize == k32Max && zc.remaining() >= 8)
      out.uncompressedSize = zc.u64();
    if (out.compressedSize == k32Max && zc.remaining() >= 8)
      out.compressedSize = zc.u64();
  }
  // The entry's data must end before the central directory starts.
  if (out.dataOffset > dir.centralOffset || e.compressedSize > dir.centralOffset - out.dataOffset)
    return fail(Error::Truncated, detail, "the entry's data runs past the archive data");
  return Error::Ok;
}

// Sorts entries by local header offset and compares only neighbours, so every overlap shows as a
// clash between some adjacent pair. Both members of a clashing pair are marked. Offsets are taken
// as stored, without the prefix.
std::vector<bool> findOverlaps(const Directory& dir) {
  const auto& es = dir.entries;
  std::vector<size_t> order(es.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto byOffset = [&](size_t a, size_t b) {
    return es[a].localHeaderOffset < es[b].localHeaderOffset;
  };
  // Writers almost always lay entries out in directory order; sort only when they did not.
  if (!std::is_sorted(order.begin(), order.end(), byOffset))
    std::sort(order.begin(), order.end(), byOffset);
  std::vector<bool> overlaps(es.size(), false);
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    const CentralEntry& a = es[order[k]];
    const CentralEntry& b = es[order[k + 1]];
    // The data needs at least its header and compressed bytes before the next header.
    uint64_t minEnd = a.localHeaderOffset + kLocalHeaderLen;
    // Example: a at 0 with a 30-byte fixed header and 50 compressed bytes, b at 60: 50 > 60 - 30
    // marks both. The min stops the subtraction from wrapping, and the third test catches the case
    // it hides.
    bool clash = a.localHeaderOffset == b.localHeaderOffset ||
                 a.compressedSize > b.localHeaderOffset - std::min(minEnd, b.localHeaderOffset) ||
                 minEnd > b.localHeaderOffset;
    if (clash) {
      overlaps[order[k]] = true;
      overlaps[order[k + 1]] = true;
    }
  }
  return overlaps;
}

} // namespace kx::zipformat
