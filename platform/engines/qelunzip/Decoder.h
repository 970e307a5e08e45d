// Decompressing one entry's data: stored, deflate, Deflate64, bzip2, LZMA, zstd and xz,
// optionally ZipCrypto- or AES-encrypted, checking the CRC and the declared size as it goes. Output
// goes to a sink in order. Small deflate entries are inflated whole with libdeflate; everything
// else streams through fixed-size buffers, so memory stays bounded whatever the headers claim.
#pragma once

#include "platform/engines/zipformat/Source.h"
#include "platform/engines/zipformat/ZipCrypto.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kx::unzip {

class AesKey;

class Sink {
public:
  virtual ~Sink() = default;
  // Takes the next n bytes; false stops decoding with a write error.
  virtual bool write(const uint8_t* data, size_t n) = 0;
};

class NullSink final : public Sink {
public:
  bool write(const uint8_t*, size_t) override { return true; }
};

struct DecodeInput {
  const zipformat::Source* source = nullptr;
  uint64_t dataOffset = 0;     // first byte after the encryption header, if any
  uint64_t compressedSize = 0; // bytes from dataOffset
  uint64_t declaredSize = 0;   // the uncompressed size the directory claims
  uint32_t crc32 = 0;          // the CRC the directory claims
  uint16_t method = 0;
  uint16_t flags = 0;
  std::optional<zipformat::ZipCrypto> crypto; // past the encryption header
  std::shared_ptr<AesKey> aes;                // AES entries: the data lies between salt and code
};

enum class DecodeStatus {
  Ok,
  BadCrc,      // data complete but the CRC differs
  BadData,     // the compressed stream is damaged
  TooLong,     // the stream holds more than the declared size (nothing beyond it is written)
  TooShort,    // the stream ended before the declared size
  Unsupported, // a method this engine does not read
  ReadError,   // the archive could not be read
  WriteError,  // the sink refused
  NoMemory,
  Internal,      // an unexpected error in the engine itself, not in the data
  WrongPassword, // an AES key that does not unlock with the password given
  BadAuth,       // the AES authentication code does not match the data
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  uint64_t produced = 0;
  uint32_t crc32 = 0; // CRC of what was produced
};

bool methodSupported(uint16_t method);
const char* methodName(uint16_t method, uint16_t flags); // listing text, e.g. "Defl:N"

// Entries up to this size (and plausible for their compressed size) are inflated in one go.
inline constexpr uint64_t kWholeBufferLimit = 32u << 20;
// Memory a whole-buffer decode of this entry needs, 0 when it streams.
uint64_t wholeBufferCost(const DecodeInput& in);

DecodeResult decode(DecodeInput in, Sink& sink);

std::string describe(const DecodeResult& r, uint32_t expectedCrc);

} // namespace kx::unzip
