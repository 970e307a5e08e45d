// CRC-32 as ZIP uses it (libdeflate's fast implementation underneath).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx::zipformat {

// Continues crc over n bytes; start with 0.
uint32_t crc32(uint32_t crc, const void* data, size_t n);

} // namespace kx::zipformat
