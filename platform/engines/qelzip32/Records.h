// Serialising the records this engine writes: local headers, central headers (with a zip64
// extra block whenever a size or offset does not fit 32 bits) and the end records (zip64 end
// record and locator when the count, size or offset of the directory needs them).
#pragma once

#include "platform/engines/zipformat/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::zip {

struct EntryRecord {
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = kx::zipformat::kVersionDeflate;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localOffset = 0;
  uint16_t internalAttr = 0;
  uint32_t externalAttr = 0;
  std::string name;  // stored bytes
  std::string extra; // central extra without any zip64 block
  std::string comment;
};

// The local header; with zip64 set both sizes go into a zip64 extra block (and the 32-bit
// fields hold 0xFFFFFFFF), so the header's length does not depend on the sizes.
std::vector<uint8_t> localHeader(const EntryRecord& e, const std::string& localExtra, bool zip64);

// Length of localHeader's result.
size_t localHeaderLength(const EntryRecord& e, const std::string& localExtra, bool zip64);

// Appends the central header of e to out.
void appendCentralHeader(std::vector<uint8_t>& out, const EntryRecord& e);

// Appends the end records for count entries whose directory of cdSize bytes starts at cdOffset.
void appendEndRecords(std::vector<uint8_t>& out, uint64_t count, uint64_t cdOffset, uint64_t cdSize,
                      const std::string& comment);

// The data descriptor that follows an entry's data (signature, CRC, sizes; 64-bit sizes with
// zip64).
std::vector<uint8_t> dataDescriptor(const EntryRecord& e, bool zip64);

// Removes every block with the given id from an extra field.
std::string withoutExtra(const std::string& extra, uint16_t id);

} // namespace kx::zip
