/*
 * Writes ZIP records as little-endian bytes: local headers, central headers, end records, data
 * descriptors, and extra fields with one block id removed. A local header put in the zip64 form
 * always carries both sizes in its zip64 extra. A central header's zip64 extra holds only the
 * values that reach the 32-bit limit. The end records add a zip64 end record and locator when the
 * count, offset or size overflows. localHeaderLength must give exactly the size that localHeader
 * writes.
 */
#include "platform/engines/qelzip32/Records.h"

#include "platform/engines/zipformat/Records.h"

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

// Appends to the referenced vector. u16 keeps only the low 16 bits of its argument.
struct Out {
  std::vector<uint8_t>& b;
  void u16(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  }
  void bytes(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

uint32_t clamp32(uint64_t v) {
  // A value equal to k32Max is also written as the marker, in line with appendCentralHeader's ">="
  // tests, so that it then appears in the zip64 extra.
  return v >= zf::k32Max ? zf::k32Max : uint32_t(v);
}

} // namespace

size_t localHeaderLength(const EntryRecord& e, const std::string& localExtra, bool zip64) {
  return zf::kLocalHeaderLen + e.name.size() + localExtra.size() +
         (zip64 ? zf::kZip64LocalExtraLen : 0);
}

std::vector<uint8_t> localHeader(const EntryRecord& e, const std::string& localExtra, bool zip64) {
  std::vector<uint8_t> b;
  b.reserve(localHeaderLength(e, localExtra, zip64));
  Out o{b};
  o.u32(zf::kLocalHeaderSignature);
  o.u16(zip64 ? std::max(e.versionNeeded, zf::kVersionZip64) : e.versionNeeded);
  o.u16(e.flags);
  o.u16(e.method);
  o.u16(e.dosTime);
  o.u16(e.dosDate);
  o.u32(e.crc32);
  // Without zip64 the sizes are cast to 32 bits, keeping only their low bits, so larger sizes need
  // the zip64 form.
  o.u32(zip64 ? zf::k32Max : uint32_t(e.compressedSize));
  o.u32(zip64 ? zf::k32Max : uint32_t(e.uncompressedSize));
  o.u16(uint32_t(e.name.size()));
  o.u16(uint32_t(localExtra.size() + (zip64 ? zf::kZip64LocalExtraLen : 0)));
  o.bytes(e.name);
  if (zip64) {
    o.u16(zf::kExtraZip64);
    // The block's length counts only its data, not its 4-byte id and length.
    o.u16(zf::kZip64LocalExtraLen - 4);
    o.u64(e.uncompressedSize);
    o.u64(e.compressedSize);
  }
  o.bytes(localExtra);
  return b;
}

void appendCentralHeader(std::vector<uint8_t>& out, const EntryRecord& e) {
  std::string z64;
  std::vector<uint8_t> zb;
  Out zo{zb};
  // Fields appear in a fixed order and only when they overflow. For example, a 5 GiB compressed
  // size alone gives an extra of id, length 8 and one u64.
  if (e.uncompressedSize >= zf::k32Max)
    zo.u64(e.uncompressedSize);
  if (e.compressedSize >= zf::k32Max)
    zo.u64(e.compressedSize);
  if (e.localOffset >= zf::k32Max)
    zo.u64(e.localOffset);
  std::string extra;
  if (!zb.empty()) {
    std::vector<uint8_t> hb;
    Out ho{hb};
    ho.u16(zf::kExtraZip64);
    ho.u16(uint32_t(zb.size()));
    extra.assign(hb.begin(), hb.end());
    extra.append(zb.begin(), zb.end());
  }
  extra += e.extra;
  Out o{out};
  o.u32(zf::kCentralHeaderSignature);
  o.u16(e.versionMadeBy);
  // The version needed is raised only when a zip64 extra was written.
  o.u16(zb.empty() ? e.versionNeeded : std::max(e.versionNeeded, zf::kVersionZip64));
  o.u16(e.flags);
  o.u16(e.method);
  o.u16(e.dosTime);
  o.u16(e.dosDate);
  o.u32(e.crc32);
  o.u32(clamp32(e.compressedSize));
  o.u32(clamp32(e.uncompressedSize));
  o.u16(uint32_t(e.name.size()));
  o.u16(uint32_t(extra.size()));
  o.u16(uint32_t(e.comment.size()));
  o.u16(0); // disk
  o.u16(e.internalAttr);
  o.u32(e.externalAttr);
  o.u32(clamp32(e.localOffset));
  o.bytes(e.name);
  o.bytes(extra);
  o.bytes(e.comment);
}

void appendEndRecords(std::vector<uint8_t>& out, uint64_t count, uint64_t cdOffset, uint64_t cdSize,
                      const std::string& comment) {
  Out o{out};
  bool zip64 = count >= zf::k16Max || cdOffset >= zf::k32Max || cdSize >= zf::k32Max;
  if (zip64) {
    // The zip64 end record is written right after the directory, so cdOffset + cdSize is its own
    // position, which the locator records.
    uint64_t endOffset = cdOffset + cdSize;
    o.u32(zf::kZip64EndSignature);
    // The size field leaves out the record's uncounted leading bytes.
    o.u64(zf::kZip64EndLen - zf::kZip64EndUncounted);
    o.u16(zf::kVersionZip64 | zf::kHostUnix << 8);
    o.u16(zf::kVersionZip64);
    o.u32(0);
    o.u32(0);
    o.u64(count);
    o.u64(count);
    o.u64(cdSize);
    o.u64(cdOffset);
    o.u32(zf::kZip64LocatorSignature);
    o.u32(0);
    o.u64(endOffset);
    o.u32(1);
  }
  o.u32(zf::kEndSignature);
  o.u16(0);
  o.u16(0);
  // When the count reaches k16Max, the 16-bit fields hold the marker and readers take the zip64
  // count.
  o.u16(count >= zf::k16Max ? zf::k16Max : uint32_t(count));
  o.u16(count >= zf::k16Max ? zf::k16Max : uint32_t(count));
  o.u32(clamp32(cdSize));
  o.u32(clamp32(cdOffset));
  o.u16(uint32_t(comment.size()));
  o.bytes(comment);
}

std::vector<uint8_t> dataDescriptor(const EntryRecord& e, bool zip64) {
  std::vector<uint8_t> b;
  Out o{b};
  // Always written with its signature. Without zip64 the sizes are cut to 32 bits.
  o.u32(zf::kDataDescriptorSignature);
  o.u32(e.crc32);
  if (zip64) {
    o.u64(e.compressedSize);
    o.u64(e.uncompressedSize);
  } else {
    o.u32(uint32_t(e.compressedSize));
    o.u32(uint32_t(e.uncompressedSize));
  }
  return b;
}

std::string withoutExtra(const std::string& extra, uint16_t id) {
  std::string out;
  size_t i = 0;
  // Walks id/length blocks. Each block other than id is copied whole, and a remainder under 4
  // bytes is dropped. For example, given blocks A (4+16 bytes) and B (4+5 bytes), removing A's id
  // leaves B's 9 bytes.
  while (i + 4 <= extra.size()) {
    uint16_t blockId = uint16_t(uint8_t(extra[i]) | uint8_t(extra[i + 1]) << 8);
    size_t len = size_t(uint8_t(extra[i + 2]) | uint8_t(extra[i + 3]) << 8);
    if (i + 4 + len > extra.size())
      break; // a damaged tail is dropped rather than copied
    if (blockId != id)
      out.append(extra, i, 4 + len);
    i += 4 + len;
  }
  return out;
}

} // namespace kx::zip
