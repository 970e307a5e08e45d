#include "platform/engines/zipformat/HeaderAgreement.h"

#include "platform/engines/zipformat/Cursor.h"
#include "platform/engines/zipformat/Records.h"

#include <algorithm>

namespace kx::zipformat {

namespace {
constexpr size_t kLongestDescriptor = 4 + 4 + 8 + 8; // signature, CRC, two 8-byte sizes
} // namespace

std::string localHeaderDisagreement(const CentralEntry& e, const LocalHeader& lh) {
  if (lh.rawName != e.rawName)
    return "name";
  if (lh.method != e.method)
    return "method";
  if ((lh.flags ^ e.flags) & kFlagEncrypted)
    return "encryption";
  if (lh.flags & kFlagDataDescriptor)
    return {};
  if (lh.crc32 != e.crc32)
    return "CRC";
  if (lh.compressedSize != e.compressedSize)
    return "compressed size";
  if (lh.uncompressedSize != e.uncompressedSize)
    return "size";
  return {};
}

std::string descriptorDisagreement(const Source& src, const Directory& dir, const CentralEntry& e,
                                   const LocalHeader& lh) {
  if (!(lh.flags & kFlagDataDescriptor))
    return {};
  // readLocalHeader made sure the data ends before the central directory.
  const uint64_t pos = lh.dataOffset + e.compressedSize;
  const size_t n =
      static_cast<size_t>(std::min<uint64_t>(kLongestDescriptor, dir.centralOffset - pos));
  uint8_t bytes[kLongestDescriptor] = {};
  if (n < 12 || !src.readAt(pos, bytes, n))
    return {};
  Cursor start(bytes, n);
  const uint32_t first = start.u32();
  if (first == kLocalHeaderSignature || first == kCentralHeaderSignature)
    return {};
  bool crcAgrees = false;
  // The signature is optional, and the sizes are 8 bytes wide in zip64 entries; a writer's
  // choice is not recorded anywhere else, so any layout that agrees will do.
  for (size_t skip : {size_t(4), size_t(0)}) {
    if (skip == 4 && first != kDataDescriptorSignature)
      continue;
    for (bool wide : {false, true}) {
      Cursor c(bytes + skip, n - skip);
      const uint32_t crc = c.u32();
      const uint64_t packed = wide ? c.u64() : c.u32();
      const uint64_t size = wide ? c.u64() : c.u32();
      if (!c.ok() || crc != e.crc32)
        continue;
      crcAgrees = true;
      if (packed == e.compressedSize && size == e.uncompressedSize)
        return {};
    }
  }
  return crcAgrees ? "sizes" : "CRC";
}

} // namespace kx::zipformat
