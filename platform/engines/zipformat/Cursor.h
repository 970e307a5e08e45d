// A bounds-checked little-endian cursor over a byte buffer. Every read checks the remaining
// length first; a read past the end yields zeros and leaves the cursor failed for good, so a
// parser can read a whole record and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::zipformat {

class Cursor {
public:
  Cursor() = default;
  Cursor(const void* data, size_t size)
      : next_(static_cast<const uint8_t*>(data)), end_(next_ + size) {}

  bool ok() const { return ok_; }
  size_t remaining() const { return static_cast<size_t>(end_ - next_); }
  const uint8_t* position() const { return next_; }

  bool need(size_t n) {
    if (!ok_ || remaining() < n) {
      ok_ = false;
      next_ = end_;
      return false;
    }
    return true;
  }
  uint8_t u8() {
    if (!need(1))
      return 0;
    return *next_++;
  }
  uint16_t u16() {
    if (!need(2))
      return 0;
    uint16_t v = uint16_t(next_[0] | next_[1] << 8);
    next_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4))
      return 0;
    uint32_t v = uint32_t(next_[0]) | uint32_t(next_[1]) << 8 | uint32_t(next_[2]) << 16 |
                 uint32_t(next_[3]) << 24;
    next_ += 4;
    return v;
  }
  uint64_t u64() {
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | hi << 32;
  }
  // n bytes as a view into the buffer (empty on failure).
  std::string_view bytes(size_t n) {
    if (!need(n))
      return {};
    std::string_view v(reinterpret_cast<const char*>(next_), n);
    next_ += n;
    return v;
  }
  void skip(size_t n) {
    if (need(n))
      next_ += n;
  }

private:
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ok_ = true;
};

} // namespace kx::zipformat
