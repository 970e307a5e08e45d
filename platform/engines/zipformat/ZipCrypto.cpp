/*
 * The keys start from fixed values and absorb each password byte. Every data byte is XORed with a
 * byte derived from the third key, and then all keys absorb the plaintext byte, so encrypt and
 * decrypt advance the state identically. The 12-byte header passes through the same stream first,
 * which leaves the state positioned at the entry's data.
 */
#include "platform/engines/zipformat/ZipCrypto.h"

#include "platform/engines/zipformat/Records.h"

#include <array>

namespace kx::zipformat {

namespace {

// Builds the byte-at-a-time lookup table at compile time; crcStep indexes it with the low byte of
// crc XOR input.
constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeTable();

inline uint32_t crcStep(uint32_t crc, uint8_t b) {
  return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char ch : password)
    update(static_cast<uint8_t>(ch));
}

void ZipCrypto::update(uint8_t plain) {
  keys_[0] = crcStep(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = crcStep(keys_[2], uint8_t(keys_[1] >> 24));
}

void ZipCrypto::decrypt(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t plain = data[i] ^ streamByte();
    update(plain);
    data[i] = plain;
  }
}

void ZipCrypto::encrypt(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t plain = data[i];
    data[i] = plain ^ streamByte();
    update(plain);
  }
}

bool ZipCrypto::decryptHeader(uint8_t* header12, uint8_t checkByte) {
  // All 12 bytes advance the state even when the check fails, so after a false result this object
  // no longer matches the data's start.
  decrypt(header12, kCryptHeaderLen);
  return header12[kCryptHeaderLen - 1] == checkByte;
}

void ZipCrypto::makeHeader(uint8_t* header12, const uint8_t* random11, uint8_t checkByte) {
  for (size_t i = 0; i < kCryptHeaderLen - 1; ++i)
    header12[i] = random11[i];
  header12[kCryptHeaderLen - 1] = checkByte;
  encrypt(header12, kCryptHeaderLen);
}

} // namespace kx::zipformat
