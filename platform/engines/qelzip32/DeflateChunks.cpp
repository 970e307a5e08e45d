/*
 * Compresses with libdeflate and can turn a whole deflate stream into a chunk that does not end
 * the stream. locateFinalBlock() walks the blocks without producing output, using BitReader and
 * 15-bit tables from buildTable(), and returns where the last block's header starts and where that
 * block ends. deflateMiddle() clears that block's final flag and appends an empty stored block; if
 * the walk fails, it emits stored blocks instead.
 */
#include "platform/engines/qelzip32/DeflateChunks.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kx::zip {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_compressor* threadCompressor(int level) {
  // Holds one compressor per level 0-9 per thread, allocated on first use and freed when the
  // thread ends; at() throws std::out_of_range for any other level.
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 10> cache;
  auto& slot = cache.at(size_t(level));
  if (!slot) {
    slot.reset(libdeflate_alloc_compressor(level));
    if (!slot)
      throw std::bad_alloc();
  }
  return slot.get();
}

// ---- A deflate walker that decodes codes without producing output -------------------------

constexpr unsigned kMaxBits = 15;
constexpr unsigned kTableSize = 1u << kMaxBits;

constexpr uint16_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

unsigned distExtra(unsigned d) {
  // Distance codes 0-3 carry no extra bits, and each later pair adds one; for example, code 10
  // gives 10/2 - 1 = 4.
  return d < 4 ? 0 : d / 2 - 1;
}

class BitReader {
public:
  BitReader(const uint8_t* p, size_t n) : begin_(p), next_(p), end_(p + n) {}

  void refill() {
    // Keeps more than 56 bits buffered; past the end it shifts in zero bytes and counts them, so
    // reads stay inside the input and overran() reports the overshoot.
    while (count_ <= 56) {
      uint64_t byte = 0;
      if (next_ < end_)
        byte = *next_;
      else
        ++overrun_;
      ++next_;
      bits_ |= byte << count_;
      count_ += 8;
    }
  }
  uint32_t peek(unsigned n) const { return uint32_t(bits_ & ((uint64_t(1) << n) - 1)); }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t take(unsigned n) {
    uint32_t v = peek(n);
    drop(n);
    return v;
  }
  uint64_t position() const { return uint64_t(next_ - begin_) * 8 - count_; }
  bool overran() const { return position() > uint64_t(end_ - begin_) * 8; }
  void alignToByte() { drop(count_ % 8); }
  // Skips whole bytes after alignToByte.
  void skipBytes(uint64_t n) {
    while (n > 0 && count_ >= 8) {
      drop(8);
      --n;
    }
    if (n > 0) {
      if (n > uint64_t(end_ - next_)) {
        next_ = end_ + 1; // marks overrun
        count_ = 0;
        bits_ = 0;
        overrun_ = 1;
        return;
      }
      next_ += n;
    }
  }

private:
  const uint8_t* begin_;
  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned overrun_ = 0;
};

// Lookup table indexed by the next 15 bits: symbol << 4 | code length, 0 for no code.
bool buildTable(const uint8_t* lengths, unsigned count, uint16_t* table) {
  unsigned lengthCount[kMaxBits + 1] = {};
  for (unsigned i = 0; i < count; ++i)
    ++lengthCount[lengths[i]];
  lengthCount[0] = 0;
  unsigned nextCode[kMaxBits + 2] = {};
  unsigned code = 0;
  // left counts the codes still free at each length; below zero, the lengths claim more codes than
  // exist. Incomplete sets pass and leave zero entries, which decode() rejects.
  int left = 1;
  for (unsigned len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= int(lengthCount[len]);
    if (left < 0)
      return false; // over-subscribed
    // Canonical codes: for example, lengths {2, 1, 3, 3} give the counts 1, 1, 2 and the codes 10,
    // 0, 110, 111.
    code = (code + lengthCount[len - 1]) << 1;
    nextCode[len] = code;
  }
  std::memset(table, 0, kTableSize * sizeof(uint16_t));
  for (unsigned sym = 0; sym < count; ++sym) {
    unsigned len = lengths[sym];
    if (len == 0)
      continue;
    unsigned c = nextCode[len]++;
    // Huffman codes are sent most significant bit first, while peek() returns the earliest bit
    // lowest, so the code is bit-reversed and its entry repeated at every index whose low len bits
    // match.
    unsigned reversed = 0;
    for (unsigned b = 0; b < len; ++b)
      reversed |= ((c >> b) & 1u) << (len - 1 - b);
    uint16_t entry = uint16_t(sym << 4 | len);
    for (unsigned i = reversed; i < kTableSize; i += 1u << len)
      table[i] = entry;
  }
  return true;
}

bool decode(BitReader& in, const uint16_t* table, unsigned& sym) {
  // Callers refill first: one refill covers a length code, a distance code and both extra fields,
  // at most 15 + 5 + 15 + 13 = 48 bits.
  uint16_t e = table[in.peek(kMaxBits)];
  if (e == 0)
    return false;
  in.drop(e & 15u);
  sym = e >> 4;
  return true;
}

bool walkCodes(BitReader& in, const uint16_t* litlen, const uint16_t* dist) {
  for (;;) {
    in.refill();
    unsigned sym;
    if (!decode(in, litlen, sym))
      return false;
    if (sym < 256)
      continue;
    if (sym == 256)
      return true;
    if (sym > 285)
      return false;
    in.drop(kLengthExtra[sym - 257]);
    unsigned d;
    if (!decode(in, dist, d) || d > 29)
      return false;
    in.drop(distExtra(d));
    if (in.overran())
      return false;
  }
}

} // namespace

bool locateFinalBlock(const uint8_t* stream, size_t n, FinalBlock& out) {
  BitReader in(stream, n);
  std::vector<uint16_t> litlen(kTableSize), dist(kTableSize);
  for (;;) {
    in.refill();
    uint64_t header = in.position();
    bool final = in.take(1) != 0;
    unsigned type = in.take(2);
    if (type == 0) {
      in.alignToByte();
      in.refill();
      uint32_t len = in.take(16);
      uint32_t nlen = in.take(16);
      if ((len ^ 0xFFFFu) != nlen)
        return false;
      in.skipBytes(len);
    } else if (type == 1) {
      uint8_t lengths[288 + 32];
      // Fixed code lengths: 8 for symbols 0-143, 9 for 144-255, 7 for 256-279, 8 for 280-287, and
      // 5 for all 32 distance codes.
      std::memset(lengths, 8, 144);
      std::memset(lengths + 144, 9, 112);
      std::memset(lengths + 256, 7, 24);
      std::memset(lengths + 280, 8, 8);
      std::memset(lengths + 288, 5, 32);
      if (!buildTable(lengths, 288, litlen.data()) || !buildTable(lengths + 288, 32, dist.data()) ||
          !walkCodes(in, litlen.data(), dist.data()))
        return false;
    } else if (type == 2) {
      unsigned hlit = in.take(5) + 257, hdist = in.take(5) + 1, hclen = in.take(4) + 4;
      // The counts can claim up to 288 + 32 codes; lengths holds only the 286 + 30 that
      // deflate uses, so larger claims end here, before the table is filled.
      if (hlit > 286 || hdist > 30)
        return false;
      uint8_t clen[19] = {};
      in.refill();
      // The 3-bit lengths arrive in kCodeLengthOrder's order and unsent ones stay 0; that is at
      // most 19 × 3 = 57 bits, which one refill covers.
      for (unsigned i = 0; i < hclen; ++i)
        clen[kCodeLengthOrder[i]] = uint8_t(in.take(3));
      std::vector<uint16_t> clTable(kTableSize);
      if (!buildTable(clen, 19, clTable.data()))
        return false;
      uint8_t lengths[286 + 30] = {};
      unsigned i = 0;
      while (i < hlit + hdist) {
        in.refill();
        unsigned sym;
        if (!decode(in, clTable.data(), sym))
          return false;
        unsigned repeat = 0;
        uint8_t value = 0;
        if (sym < 16) {
          lengths[i++] = uint8_t(sym);
          continue;
        } else if (sym == 16) {
          // 16 repeats the previous length 3-6 times, so it cannot come first; 17 and 18 repeat
          // zero 3-10 and 11-138 times, and no run may pass hlit + hdist.
          if (i == 0)
            return false;
          value = lengths[i - 1];
          repeat = 3 + in.take(2);
        } else if (sym == 17) {
          repeat = 3 + in.take(3);
        } else {
          repeat = 11 + in.take(7);
        }
        if (i + repeat > hlit + hdist)
          return false;
        while (repeat--)
          lengths[i++] = value;
      }
      if (!buildTable(lengths, hlit, litlen.data()) ||
          !buildTable(lengths + hlit, hdist, dist.data()) ||
          !walkCodes(in, litlen.data(), dist.data()))
        return false;
    } else {
      return false;
    }
    if (in.overran())
      return false;
    if (final) {
      out.headerBit = header;
      out.endBit = in.position();
      return true;
    }
  }
}

std::vector<uint8_t> deflateWhole(const uint8_t* data, size_t n, int level) {
  libdeflate_compressor* c = threadCompressor(level);
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, n));
  size_t got = libdeflate_deflate_compress(c, data, n, out.data(), out.size());
  // The output buffer has libdeflate's worst-case size, so a zero result is thrown instead of
  // returned.
  if (got == 0)
    throw std::runtime_error("deflate output bound too small");
  out.resize(got);
  return out;
}

std::vector<uint8_t> deflateMiddle(const uint8_t* data, size_t n, int level) {
  std::vector<uint8_t> out = deflateWhole(data, n, level);
  FinalBlock fb;
  if (locateFinalBlock(out.data(), out.size(), fb) && fb.endBit <= uint64_t(out.size()) * 8) {
    // Clears BFINAL, the first of the final block's three header bits.
    out[fb.headerBit / 8] &= uint8_t(~(1u << (fb.headerBit % 8)));
    // An empty stored block (three zero header bits, padding, LEN 0, NLEN 0xFFFF) ends the
    // chunk on a byte boundary without ending the stream.
    uint64_t end = fb.endBit + 3;
    size_t bytes = size_t((end + 7) / 8);
    out.resize(bytes, 0);
    // Bits after endBit, and every added byte, are zeroed to form the empty block's header and
    // padding. Example: endBit 83 gives end 86 and 11 bytes, and byte 10 keeps its low 3 bits.
    unsigned keep = unsigned(fb.endBit % 8);
    size_t last = size_t(fb.endBit / 8);
    if (last < out.size())
      out[last] &= uint8_t((1u << keep) - 1);
    for (size_t i = last + 1; i < out.size(); ++i)
      out[i] = 0;
    const uint8_t sync[4] = {0x00, 0x00, 0xFF, 0xFF};
    out.insert(out.end(), sync, sync + 4);
    return out;
  }
  // Not expected from libdeflate; stored blocks of at most 65,535 bytes are always valid.
  out.clear();
  size_t pos = 0;
  // The do-while emits one block even for empty input, and each 0x00 header byte leaves the final
  // flag clear; for example, n = 70,000 gives blocks of 65,535 and 4,465 bytes.
  do {
    size_t len = std::min<size_t>(n - pos, 0xFFFF);
    out.push_back(0x00);
    out.push_back(uint8_t(len));
    out.push_back(uint8_t(len >> 8));
    out.push_back(uint8_t(~len));
    out.push_back(uint8_t(~len >> 8));
    out.insert(out.end(), data + pos, data + pos + len);
    pos += len;
  } while (pos < n);
  return out;
}

} // namespace kx::zip
