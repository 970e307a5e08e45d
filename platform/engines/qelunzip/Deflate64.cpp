#include "platform/engines/qelunzip/Deflate64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace kx::unzip {

namespace {

// The bit buffer loads eight bytes at once in the host's order, which must be the stream's.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kWindow = size_t(1) << 16;
constexpr size_t kMaxMatch = 65538;
// Output collects up to this position before it is handed on; the last 64 KiB then move to
// the front as history. The slack lets match copies run in 8-byte steps past their end.
constexpr size_t kFlushAt = kWindow + (size_t(1) << 20);
constexpr size_t kSlack = 64;
constexpr size_t kBufferSize = kFlushAt + kMaxMatch + kSlack;

constexpr unsigned kLitBits = 10; // primary table bits of the literal/length code
constexpr unsigned kDistBits = 8; // of the distance code
constexpr unsigned kPreBits = 7;  // of the code-length code (its codes are at most 7 bits)
constexpr unsigned kMaxCodeLen = 15;
// Primary table plus one subtable per distinct primary prefix of a long code.
constexpr size_t kLitTableSize = (1u << kLitBits) + 288 * (1u << (kMaxCodeLen - kLitBits));
constexpr size_t kDistTableSize = (1u << kDistBits) + 32 * (1u << (kMaxCodeLen - kDistBits));
constexpr size_t kPreTableSize = 1u << kPreBits;

// A table entry: bits 0-4 code length, 5-7 kind, 8-12 extra bits (for a link: the subtable's
// index bits), 16-31 value (literal, length or distance base, subtable offset).
enum Kind : uint32_t { kLiteral, kLength, kEnd, kDistance, kLink, kInvalid };
constexpr uint32_t entry(uint32_t len, uint32_t kind, uint32_t extra, uint32_t value) {
  return len | kind << 5 | extra << 8 | value << 16;
}
constexpr uint32_t lenOf(uint32_t e) {
  return e & 31;
}
constexpr uint32_t kindOf(uint32_t e) {
  return (e >> 5) & 7;
}
constexpr uint32_t extraOf(uint32_t e) {
  return (e >> 8) & 31;
}
constexpr uint32_t valueOf(uint32_t e) {
  return e >> 16;
}
constexpr uint32_t kInvalidEntry = entry(0, kInvalid, 0, 0);

// Length codes 257-285; the last is where Deflate64 differs from deflate (3 + 16 bits).
constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0-31; 30 and 31 reach into the second half of the 64 KiB window.
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                    17,   25,   33,   49,    65,    97,    129,   193,
                                    257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kPreOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                   11, 4,  12, 3, 13, 2, 14, 1, 15};

uint32_t litEntry(unsigned sym, unsigned len) {
  if (sym < 256)
    return entry(len, kLiteral, 0, sym);
  if (sym == 256)
    return entry(len, kEnd, 0, 0);
  if (sym < 286)
    return entry(len, kLength, kLenExtra[sym - 257], kLenBase[sym - 257]);
  return entry(len, kInvalid, 0, 0);
}
uint32_t distEntry(unsigned sym, unsigned len) {
  return entry(len, kDistance, kDistExtra[sym], kDistBase[sym]);
}
uint32_t preEntry(unsigned sym, unsigned len) {
  return entry(len, kLiteral, 0, sym);
}

unsigned reverseBits(unsigned code, unsigned len) {
  unsigned r = 0;
  for (unsigned i = 0; i < len; ++i, code >>= 1)
    r = (r << 1) | (code & 1);
  return r;
}

// Fills a decoding table for the canonical code the lengths describe: codes up to `primary`
// bits resolve in one lookup, longer ones through a subtable. False when the lengths
// over-subscribe the code; an incomplete code is accepted and its unused slots decode as
// invalid, which the decoder reports as damaged data when a stream reaches one.
template <size_t N>
bool buildTable(std::array<uint32_t, N>& table, const uint8_t* lens, unsigned n, unsigned primary,
                uint32_t (*entryFor)(unsigned, unsigned)) {
  unsigned count[kMaxCodeLen + 1] = {};
  for (unsigned i = 0; i < n; ++i)
    ++count[lens[i]];
  count[0] = 0;
  int left = 1;
  unsigned maxLen = 0;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    left = (left << 1) - static_cast<int>(count[len]);
    if (left < 0)
      return false;
    if (count[len])
      maxLen = len;
  }
  unsigned next[kMaxCodeLen + 2] = {};
  for (unsigned len = 1, code = 0; len <= kMaxCodeLen; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  const unsigned primarySize = 1u << primary;
  const unsigned subBits = maxLen > primary ? maxLen - primary : 0;
  std::fill_n(table.begin(), primarySize, kInvalidEntry);
  size_t used = primarySize;
  for (unsigned sym = 0; sym < n; ++sym) {
    unsigned len = lens[sym];
    if (!len)
      continue;
    unsigned rev = reverseBits(next[len]++, len);
    uint32_t e = entryFor(sym, len);
    if (len <= primary) {
      for (unsigned i = rev; i < primarySize; i += 1u << len)
        table[i] = e;
      continue;
    }
    uint32_t& head = table[rev & (primarySize - 1)];
    if (kindOf(head) != kLink) {
      if ((size_t(1) << subBits) > N - used)
        return false;
      head = entry(0, kLink, subBits, static_cast<uint32_t>(used));
      std::fill_n(table.begin() + used, size_t(1) << subBits, kInvalidEntry);
      used += size_t(1) << subBits;
    }
    uint32_t* sub = table.data() + valueOf(head);
    for (unsigned i = rev >> primary; i < (1u << subBits); i += 1u << (len - primary))
      sub[i] = e;
  }
  return true;
}

// Tables and the output buffer: allocated once per thread and reused by every entry.
struct State {
  std::array<uint32_t, kLitTableSize> lit, fixedLit;
  std::array<uint32_t, kDistTableSize> dist, fixedDist;
  std::array<uint32_t, kPreTableSize> pre;
  std::vector<uint8_t> out = std::vector<uint8_t>(kBufferSize);
  bool fixedBuilt = false;
};

class Inflater {
public:
  Inflater(Inflate64Io& io, State& s) : io_(io), s_(s), buf_(s.out.data()) {}

  DecodeStatus run() {
    for (bool last = false; !last;) {
      refill();
      last = bits_ & 1;
      unsigned type = (bits_ >> 1) & 3;
      consume(3);
      Step step;
      if (type == 0) {
        step = storedBlock();
      } else if (type == 1) {
        useFixed();
        step = codes(s_.fixedLit.data(), s_.fixedDist.data());
      } else if (type == 2) {
        step = readTables() ? codes(s_.lit.data(), s_.dist.data()) : Step::Bad;
      } else {
        step = Step::Bad;
      }
      if (step != Step::Next)
        return statusOf(step);
    }
    if (readError_)
      return DecodeStatus::ReadError;
    if (padBytes_ * 8 > count_)
      return DecodeStatus::TooShort;
    flush();
    return DecodeStatus::Ok;
  }

private:
  enum class Step { Next, Stopped, Bad, Short };

  DecodeStatus statusOf(Step step) const {
    if (readError_)
      return DecodeStatus::ReadError;
    switch (step) {
    case Step::Bad:
      return DecodeStatus::BadData;
    case Step::Short:
      return DecodeStatus::TooShort;
    default:
      return DecodeStatus::Ok; // stopped by the receiver, which knows why
    }
  }

  // At least 56 bits in the buffer afterwards. Past the end of the input it pads with zero
  // bytes; consuming any of them means the stream was cut short.
  void refill() {
    if (inEnd_ - in_ >= 8) {
      uint64_t word;
      std::memcpy(&word, in_, 8);
      bits_ |= word << count_;
      in_ += 7 - (count_ >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      if (in_ == inEnd_ && !nextChunk()) {
        ++padBytes_;
        count_ += 8;
        continue;
      }
      bits_ |= uint64_t(*in_++) << count_;
      count_ += 8;
    }
  }
  bool nextChunk() {
    if (inputDone_)
      return false;
    const uint8_t* p;
    size_t n;
    if (!io_.next(p, n)) {
      readError_ = true;
      n = 0;
    }
    if (n == 0) {
      inputDone_ = true;
      return false;
    }
    in_ = p;
    inEnd_ = p + n;
    return true;
  }
  void consume(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t take(unsigned n) {
    uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t(1) << n) - 1));
    consume(n);
    return v;
  }
  bool truncated() const { return padBytes_ > 8; }

  // Hands on what collected; once past kFlushAt, keeps only the window as history.
  bool flush() {
    if (pos_ > flushed_ && !io_.put(buf_ + flushed_, pos_ - flushed_))
      return false;
    flushed_ = pos_;
    if (pos_ >= kFlushAt) {
      std::memmove(buf_, buf_ + pos_ - kWindow, kWindow);
      pos_ = flushed_ = kWindow;
    }
    return true;
  }

  void useFixed() {
    if (s_.fixedBuilt)
      return;
    uint8_t lens[288 + 32];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    std::fill(lens + 288, lens + 320, 5);
    buildTable(s_.fixedLit, lens, 288, kLitBits, litEntry);
    buildTable(s_.fixedDist, lens + 288, 32, kDistBits, distEntry);
    s_.fixedBuilt = true;
  }

  bool readTables() {
    refill();
    unsigned nlit = take(5) + 257, ndist = take(5) + 1, npre = take(4) + 4;
    uint8_t preLens[19] = {};
    for (unsigned i = 0; i < npre; ++i) {
      if (count_ < 3)
        refill();
      preLens[kPreOrder[i]] = static_cast<uint8_t>(take(3));
    }
    if (!buildTable(s_.pre, preLens, 19, kPreBits, preEntry))
      return false;
    uint8_t lens[288 + 32] = {};
    unsigned total = nlit + ndist;
    for (unsigned i = 0; i < total;) {
      refill();
      if (truncated())
        return false;
      uint32_t e = s_.pre[bits_ & (kPreTableSize - 1)];
      if (kindOf(e) == kInvalid)
        return false;
      consume(lenOf(e));
      unsigned sym = valueOf(e), repeat;
      uint8_t value = 0;
      if (sym < 16) {
        lens[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      if (sym == 16) {
        if (i == 0)
          return false;
        value = lens[i - 1];
        repeat = 3 + take(2);
      } else if (sym == 17) {
        repeat = 3 + take(3);
      } else {
        repeat = 11 + take(7);
      }
      if (repeat > total - i)
        return false;
      std::fill_n(lens + i, repeat, value);
      i += repeat;
    }
    if (lens[256] == 0)
      return false; // a block must be able to end
    return buildTable(s_.lit, lens, nlit, kLitBits, litEntry) &&
           buildTable(s_.dist, lens + nlit, ndist, kDistBits, distEntry);
  }

  Step storedBlock() {
    consume(count_ & 7);
    refill();
    uint32_t len = take(16), nlen = take(16);
    if (len != (~nlen & 0xFFFF))
      return Step::Bad;
    while (len) {
      if (pos_ >= kFlushAt && !flush())
        return Step::Stopped;
      if (count_ >= 8) {
        // Whole bytes still in the bit buffer come first, unless they are only padding.
        if (count_ / 8 <= padBytes_)
          return Step::Short;
        buf_[pos_++] = static_cast<uint8_t>(take(8));
        --len;
        continue;
      }
      bits_ = 0; // anything above count_ repeats bytes that are now read straight from the input
      if (in_ == inEnd_ && !nextChunk())
        return Step::Short;
      size_t n = std::min<size_t>({len, size_t(inEnd_ - in_), kFlushAt + kMaxMatch - pos_});
      std::memcpy(buf_ + pos_, in_, n);
      in_ += n;
      pos_ += n;
      len -= static_cast<uint32_t>(n);
    }
    return Step::Next;
  }

  // The hot loop. Its state lives in locals while it runs: stores into the output bytes
  // could otherwise alias the members and force them back to memory on every symbol.
  Step codes(const uint32_t* lit, const uint32_t* dist) {
    constexpr uint64_t litMask = (1u << kLitBits) - 1, distMask = (1u << kDistBits) - 1;
    uint64_t bits = bits_;
    unsigned count = count_;
    const uint8_t* in = in_;
    const uint8_t* inEnd = inEnd_;
    size_t pos = pos_;
    uint8_t* const out = buf_;
    auto save = [&] {
      bits_ = bits;
      count_ = count;
      in_ = in;
      pos_ = pos;
    };
    auto load = [&] {
      bits = bits_;
      count = count_;
      in = in_;
      inEnd = inEnd_;
      pos = pos_;
    };
    auto fill = [&] {
      if (inEnd - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        bits |= word << count;
        in += 7 - (count >> 3);
        count |= 56;
      } else {
        save();
        refill();
        load();
      }
    };
    auto take = [&](unsigned n) {
      size_t v = static_cast<size_t>(bits & ((uint64_t(1) << n) - 1));
      bits >>= n;
      count -= n;
      return v;
    };
    auto finish = [&](Step step) {
      save();
      return step;
    };
    for (;;) {
      if (pos >= kFlushAt) {
        save();
        if (!flush())
          return Step::Stopped;
        load();
      }
      fill();
      if (truncated())
        return finish(Step::Short);
      uint32_t e = lit[bits & litMask];
      if (kindOf(e) == kLink)
        e = lit[valueOf(e) + ((bits >> kLitBits) & ((1u << extraOf(e)) - 1))];
      take(lenOf(e));
      uint32_t kind = kindOf(e);
      if (kind == kLiteral) {
        out[pos++] = static_cast<uint8_t>(valueOf(e));
        // A second literal often fits in the bits already loaded.
        if (count >= kMaxCodeLen) {
          e = lit[bits & litMask];
          if (kindOf(e) == kLiteral) {
            take(lenOf(e));
            out[pos++] = static_cast<uint8_t>(valueOf(e));
          }
        }
        continue;
      }
      if (kind == kEnd)
        return finish(Step::Next);
      if (kind != kLength)
        return finish(Step::Bad);
      size_t length = valueOf(e) + take(extraOf(e));
      fill();
      e = dist[bits & distMask];
      if (kindOf(e) == kLink)
        e = dist[valueOf(e) + ((bits >> kDistBits) & ((1u << extraOf(e)) - 1))];
      if (kindOf(e) != kDistance)
        return finish(Step::Bad);
      take(lenOf(e));
      size_t distance = valueOf(e) + take(extraOf(e));
      if (distance > pos)
        return finish(Step::Bad); // reaches before the start of the entry
      copyMatch(out + pos, distance, length);
      pos += length;
    }
  }

  // Copies in 16- or 8-byte steps when the source is at least that far back, so no step
  // reads bytes it writes; the buffer's slack takes the overshoot.
  static void copyMatch(uint8_t* dst, size_t distance, size_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* end = dst + length;
    if (distance >= 16) {
      do {
        std::memcpy(dst, src, 16);
        dst += 16;
        src += 16;
      } while (dst < end);
    } else if (distance >= 8) {
      do {
        std::memcpy(dst, src, 8);
        dst += 8;
        src += 8;
      } while (dst < end);
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      for (size_t i = 0; i < length; ++i)
        dst[i] = src[i];
    }
  }

  Inflate64Io& io_;
  State& s_;
  uint8_t* buf_;
  size_t pos_ = 0, flushed_ = 0;
  const uint8_t* in_ = nullptr;
  const uint8_t* inEnd_ = nullptr;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  uint64_t padBytes_ = 0;
  bool inputDone_ = false, readError_ = false;
};

} // namespace

DecodeStatus inflate64(Inflate64Io& io) {
  thread_local std::unique_ptr<State> state;
  if (!state)
    state = std::make_unique<State>();
  return Inflater(io, *state).run();
}

} // namespace kx::unzip
