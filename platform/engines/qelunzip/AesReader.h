// Entries encrypted with the WinZip AES scheme: method 99, the real method in the 0x9901
// extra field, and before the data a salt (8, 12 or 16 bytes) and a 2-byte password
// verifier; after it a 10-byte HMAC-SHA1 code over the encrypted bytes. Keys come from the
// password by PBKDF2-HMAC-SHA1 (1000 rounds); the data is AES in counter mode with a
// little-endian counter. All cryptography is OpenSSL's libcrypto.
#pragma once

#include "platform/engines/qelunzip/Decoder.h"
#include "platform/engines/zipformat/CentralDirectory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::unzip {

inline constexpr size_t kAesVerifierLen = 2;
inline constexpr size_t kAesMacLen = 10;

// What the 0x9901 extra field says.
struct AesExtra {
  uint16_t version = 0; // 1: AE-1, the CRC is kept and checked; 2: AE-2, the CRC is zero
  uint8_t strength = 0; // 1, 2, 3 for 128, 192, 256-bit keys
  uint16_t method = 0;  // compression method of the data inside
  size_t keyLen() const { return 8 + 8 * size_t(strength); }
  size_t saltLen() const { return 4 + 4 * size_t(strength); }
  size_t headerLen() const { return saltLen() + kAesVerifierLen; } // before the data
};

// The extra field's values; nothing when it is missing or holds values no writer uses.
std::optional<AesExtra> aesExtra(std::string_view extra);

// The method as the listing shows it: "AES-256" and the like for AES entries.
const char* listedMethod(const zipformat::CentralEntry& e);

// One entry's key material: the salt and verifier read from the archive, and the password to
// try. Deriving the keys is deliberately slow (1000 rounds), so it waits until unlock(),
// which the worker decoding the entry calls unless the calling thread already did.
class AesKey {
public:
  AesKey(const AesExtra& extra, const uint8_t* salt, const uint8_t* verifier, std::string password);

  // Derives the keys (once) and checks the verifier: false when the password is wrong. A
  // wrong password passes with a chance of 1 in 65,536; the authentication code catches it.
  bool unlock();

  const AesExtra& extra() const { return extra_; }
  const std::string& password() const { return password_; }
  const uint8_t* cipherKey() const { return keys_; }
  const uint8_t* macKey() const { return keys_ + extra_.keyLen(); }

private:
  AesExtra extra_;
  uint8_t salt_[16] = {};
  uint8_t verifier_[kAesVerifierLen] = {};
  std::string password_;
  std::optional<bool> unlocked_;
  uint8_t keys_[2 * 32 + kAesVerifierLen] = {};
};

// Decodes an entry whose DecodeInput carries an AesKey: dataOffset and compressedSize cover
// the encrypted data alone (after the verifier, before the authentication code). Status
// WrongPassword when the key does not unlock, BadAuth when the code does not match (after
// the data went to the sink: the caller discards it). AE-2 entries skip the CRC check.
DecodeResult decodeAes(DecodeInput in, Sink& sink);

} // namespace kx::unzip
