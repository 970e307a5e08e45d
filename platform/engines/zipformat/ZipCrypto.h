// Traditional PKWARE encryption ("ZipCrypto"): the three-key stream cipher, the 12-byte
// encryption header, and both directions. Weak by today's standards; kept for archives made
// with it. A ZipCrypto object is one cipher state: not safe to share between threads, cheap
// to copy (copy it to decrypt several streams from the same start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::zipformat {

class ZipCrypto {
public:
  // Keys initialised from the password bytes.
  explicit ZipCrypto(std::string_view password);

  // Decrypts the 12-byte header in place; true when its last byte equals checkByte (the high
  // byte of the CRC, or of the DOS time when a data descriptor follows the data). A wrong
  // password passes this test with a chance of 1 in 256; the CRC catches the rest.
  bool decryptHeader(uint8_t* header12, uint8_t checkByte);

  void decrypt(uint8_t* data, size_t n);
  void encrypt(uint8_t* data, size_t n);

  // Fills header12 with the encryption header for an entry: eleven bytes from random11
  // (the caller's randomness) and checkByte, encrypted in place. The state is then ready for
  // encrypt() on the entry's data.
  void makeHeader(uint8_t* header12, const uint8_t* random11, uint8_t checkByte);

private:
  uint8_t streamByte() const {
    uint32_t t = (keys_[2] & 0xFFFF) | 2;
    return uint8_t((t * (t ^ 1)) >> 8);
  }
  void update(uint8_t plain);

  uint32_t keys_[3];
};

} // namespace kx::zipformat
