// Builds small archives byte by byte for the cases peers will not make: hostile names,
// links, lying sizes, overlapping entries, unknown methods, DOS-made names.
#pragma once

#include "platform/engines/zipformat/Crc.h"

#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

struct BuildEntry {
  std::string name;
  std::string data;    // uncompressed content
  // Only method 8 is compressed here; stored and any other method write data unchanged unless
  // rawData is set.
  uint16_t method = 8; // 0 stored, 8 deflate (compressed here); others: data as given
  std::string rawData; // when not empty: the stored bytes, used as they are
  uint8_t host = 3;    // Unix
  uint32_t unixMode = 0100644;
  uint32_t dosAttr = 0;
  uint16_t internalAttr = 0;
  uint16_t flags = 0;
  std::string extra;
  // The same value goes into both headers; the compressed size written is always the real length
  // of the stored bytes.
  int64_t declaredSize = -1; // override of the uncompressed size
  int64_t declaredCrc = -1;
  int64_t offsetOverride = -1;                  // central record points here instead
  // DOS dates pack years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in bits
  // 0 to 4; times hold hours, minutes and seconds divided by two.
  uint16_t dosDate = (43 << 9) | (2 << 5) | 28; // 2023-02-28
  uint16_t dosTime = (13 << 11) | (5 << 5);     // 13:05:00
};

// Writes little-endian, as every zip header field is.
inline void put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// The output is sized to the compressor's bound so the call has room, then trimmed to the length
// actually written.
inline std::string deflateBytes(const std::string& data, int level = 6) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
  size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  out.resize(n);
  return out;
}

// Local headers with their data are appended to out while the matching central records collect in
// central; the directory and the end record follow the last entry.
inline std::string buildZip(const std::vector<BuildEntry>& entries,
                            const std::string& comment = "") {
  std::string out, central;
  std::vector<uint32_t> offsets;
  for (const BuildEntry& e : entries) {
    // When rawData is set it wins over method, so the header may name a method whose stream was
    // built by hand.
    std::string stored = !e.rawData.empty() ? e.rawData
                         : e.method == 8    ? deflateBytes(e.data)
                                            : e.data;
    // The CRC always comes from data, even when rawData supplies the stored bytes.
    uint32_t crc = e.declaredCrc >= 0 ? uint32_t(e.declaredCrc)
                                      : kx::zipformat::crc32(0, e.data.data(), e.data.size());
    uint32_t usize = e.declaredSize >= 0 ? uint32_t(e.declaredSize) : uint32_t(e.data.size());
    uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, crc);
    put32(out, uint32_t(stored.size()));
    put32(out, usize);
    put16(out, uint16_t(e.name.size()));
    put16(out, uint16_t(e.extra.size()));
    out += e.name + e.extra + stored;

    put32(central, 0x02014b50);
    // The host system goes in the high byte of "version made by" and 30 in the low byte.
    put16(central, uint16_t(e.host << 8 | 30));
    put16(central, 20);
    put16(central, e.flags);
    put16(central, e.method);
    put16(central, e.dosTime);
    put16(central, e.dosDate);
    put32(central, crc);
    put32(central, uint32_t(stored.size()));
    put32(central, usize);
    put16(central, uint16_t(e.name.size()));
    put16(central, uint16_t(e.extra.size()));
    // The comment length and the starting disk number are both zero.
    put16(central, 0);
    put16(central, 0);
    put16(central, e.internalAttr);
    // Unix permissions occupy the high 16 bits only for host 3: with mode 0100644, the shifted
    // value is ORed with dosAttr.
    put32(central, (e.host == 3 ? e.unixMode << 16 : 0) | e.dosAttr);
    put32(central, e.offsetOverride >= 0 ? uint32_t(e.offsetOverride) : offset);
    central += e.name + e.extra;
  }
  // The directory starts right after the last entry's data, which is the size of out at this
  // point.
  uint32_t centralOffset = uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  // There is one disk, so the disk numbers are zero and the entry count is written twice, once for
  // this disk and once for the whole archive.
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(entries.size()));
  put16(out, uint16_t(entries.size()));
  put32(out, uint32_t(central.size()));
  put32(out, centralOffset);
  put16(out, uint16_t(comment.size()));
  out += comment;
  return out;
}

} // namespace kxtest
