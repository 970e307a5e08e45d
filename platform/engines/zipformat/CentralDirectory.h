// Reading an archive's table of contents: the end records (zip64 included), the archive
// comment, bytes prepended before the archive (self-extractor stubs), every central-directory
// entry with its names decoded to UTF-8, and an entry's local header.
//
// Nothing here trusts a declared count or size: the entry count is checked against the
// directory's size before anything is reserved, and the directory against the file.
#pragma once

#include "platform/engines/zipformat/Records.h"
#include "platform/engines/zipformat/Source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::zipformat {

struct CentralEntry {
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;    // zip64 extra applied
  uint64_t uncompressedSize = 0;  // zip64 extra applied
  uint64_t localHeaderOffset = 0; // as declared (add Directory::prefix for the file position)
  uint32_t diskStart = 0;
  uint16_t internalAttr = 0;
  uint32_t externalAttr = 0;
  std::string rawName;       // the stored bytes
  std::string name;          // decoded to UTF-8 (flag bit 11, the Unicode path extra, or CP437)
  std::string extra;         // the central extra field, raw
  std::string comment;       // the entry comment, raw
  uint64_t recordOffset = 0; // file position of this central record
  uint32_t recordLength = 0; // 46 + name + extra + comment

  uint8_t host() const { return uint8_t(versionMadeBy >> 8); }
  bool encrypted() const { return (flags & kFlagEncrypted) != 0; }
  // Unix permission and type bits when the writer recorded them (Unix hosts), else 0.
  uint32_t unixMode() const;
  bool isDirectory() const;
  bool isSymlink() const;
  // Modification time in Unix seconds: the extended timestamp when present, else the DOS
  // stamp read as local time (-1 when that is not a valid date).
  int64_t modificationTime() const;
  bool hasExactTime() const; // the extended timestamp is present
  // The byte the decrypted ZipCrypto header must end with.
  uint8_t cryptCheckByte() const {
    return (flags & kFlagDataDescriptor) ? uint8_t(dosTime >> 8) : uint8_t(crc32 >> 24);
  }
};

struct Directory {
  std::vector<CentralEntry> entries;
  std::string comment;        // archive comment, raw bytes
  uint64_t prefix = 0;        // bytes before the archive proper (added to every offset)
  uint64_t centralOffset = 0; // file position of the first central record
  uint64_t centralSize = 0;
  uint64_t endOffset = 0;      // file position of the end record
  uint64_t zip64EndOffset = 0; // file position of the zip64 end record (0 when none)
  bool zip64 = false;
};

// Reads the whole table of contents. On failure returns the kind and, in detail, a sentence
// for the user; dir is then unspecified.
Error readDirectory(const Source& src, Directory& dir, std::string* detail = nullptr);

struct LocalHeader {
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  std::string rawName;
  std::string extra;
  uint64_t headerOffset = 0; // file position of the signature
  uint64_t headerLength = 0; // 30 + name + extra
  uint64_t dataOffset = 0;   // file position of the (possibly encrypted) data
};

// Reads the local header of entry e and checks that the entry's data lies inside the file,
// before the central directory.
Error readLocalHeader(const Source& src, const Directory& dir, const CentralEntry& e,
                      LocalHeader& out, std::string* detail = nullptr);

// Looks up one extra-field block by id; the view points into extra.
std::optional<std::string_view> findExtra(std::string_view extra, uint16_t id);

// The modification time of an extended-timestamp block (local or central form).
std::optional<int64_t> extendedMtime(std::string_view extra);

// Marks entries whose data would overlap another entry's local header (several central
// records sharing data, the trick of overlap bombs). Returns one flag per entry, in order.
std::vector<bool> findOverlaps(const Directory& dir);

} // namespace kx::zipformat
