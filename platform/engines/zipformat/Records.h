// Record layouts of the ZIP container: signatures, fixed lengths, flag bits, method and
// extra-field ids, versions, host systems, and the few error kinds the readers report.
#pragma once

#include <cstdint>

namespace kx::zipformat {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

inline constexpr uint32_t kLocalHeaderLen = 30;   // + name + extra
inline constexpr uint32_t kCentralHeaderLen = 46; // + name + extra + comment
inline constexpr uint32_t kEndLen = 22;           // + comment
inline constexpr uint32_t kZip64EndLen = 56;      // + extensible data
inline constexpr uint32_t kZip64LocatorLen = 20;
inline constexpr uint32_t kZip64EndUncounted = 12;   // signature and size field, not in its size
inline constexpr uint32_t kDataDescriptorLen = 12;   // CRC and 32-bit sizes; + 4 with a signature
inline constexpr uint32_t kDataDescriptorLen64 = 20; // CRC and 64-bit sizes; + 4 with a signature
inline constexpr uint32_t kZip64LocalExtraLen = 20;  // id, length, both 64-bit sizes
inline constexpr uint32_t kMaxCommentLen = 0xFFFF;
inline constexpr uint32_t kCryptHeaderLen = 12;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDeflateMaximum = 0x0002; // deflate option bits 1-2
inline constexpr uint16_t kFlagDeflateFast = 0x0004;
inline constexpr uint16_t kFlagDeflateSuperFast = 0x0006;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodDeflate64 = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodZstdOld = 20; // early writers used 20 before 93 was assigned
inline constexpr uint16_t kMethodZstd = 93;
inline constexpr uint16_t kMethodXz = 95;
inline constexpr uint16_t kMethodAes = 99; // WinZip AES wrapper; the real method sits in its extra

inline constexpr uint16_t kExtraZip64 = 0x0001;
inline constexpr uint16_t kExtraTimestamp = 0x5455;   // "UT": mtime/atime/ctime, Unix seconds
inline constexpr uint16_t kExtraUnicodePath = 0x7075; // "up": UTF-8 name + CRC of the raw name
inline constexpr uint16_t kExtraUnixUidGid = 0x7875;  // "ux"
inline constexpr uint16_t kExtraAes = 0x9901;

// Version needed to extract (also the low byte of version made by).
inline constexpr uint16_t kVersionStored = 10;
inline constexpr uint16_t kVersionDeflate = 20; // also folders and ZipCrypto
inline constexpr uint16_t kVersionZip64 = 45;

inline constexpr uint8_t kHostMsdos = 0;
inline constexpr uint8_t kHostOs2 = 6;
inline constexpr uint8_t kHostUnix = 3;
inline constexpr uint8_t kHostNtfs = 10;
inline constexpr uint8_t kHostVfat = 14;
inline constexpr uint8_t kHostMacOsx = 19;

inline constexpr uint32_t kDosAttrReadOnly = 0x01;
inline constexpr uint32_t kDosAttrDirectory = 0x10;

inline constexpr uint16_t k16Max = 0xFFFF;
inline constexpr uint32_t k32Max = 0xFFFFFFFF;

// What a reader reports; Ok is 0 so results test as booleans.
enum class Error {
  Ok = 0,
  NotZip,      // no end-of-central-directory record
  Truncated,   // a record runs past the end of the file
  Format,      // a record is inconsistent (bad signature, counts, offsets)
  Unsupported, // multi-disk archives and the like
  Io,          // the file could not be read
};

const char* errorText(Error e);

} // namespace kx::zipformat
