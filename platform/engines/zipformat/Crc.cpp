/*
 * Forwards CRC-32 updates to libdeflate; a running crc continues across calls.
 */
#include "platform/engines/zipformat/Crc.h"

#include <libdeflate.h>

namespace kx::zipformat {

uint32_t crc32(uint32_t crc, const void* data, size_t n) {
  return libdeflate_crc32(crc, data, n);
}

} // namespace kx::zipformat
