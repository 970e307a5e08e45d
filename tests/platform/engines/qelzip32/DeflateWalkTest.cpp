// The walker that finds a deflate stream's final block reads streams it did not make: every
// damaged or lying stream is refused without touching memory outside the stream or its own
// tables. This program is built with the address and undefined-behaviour sanitizers, which
// see what a plain build would not: a write past a table still ends in the same "false".
#include "platform/engines/qelzip32/DeflateChunks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kx::zip;

namespace {

// Bits in deflate order: each value's least significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  unsigned used = 0;
  void put(uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) {
      if (used % 8 == 0)
        bytes.push_back(0);
      bytes.back() |= uint8_t(((value >> i) & 1u) << (used % 8));
      ++used;
    }
  }
};

// A dynamic block whose header claims hlit literal/length and hdist distance codes, and whose
// code lengths (all zero, in runs of up to 138) fill every one of them.
std::vector<uint8_t> dynamicHeader(unsigned hlit, unsigned hdist) {
  BitWriter w;
  w.put(1, 1); // final
  w.put(2, 2); // dynamic codes
  w.put(hlit - 257, 5);
  w.put(hdist - 1, 5);
  w.put(0, 4); // four code-length codes: for 16, 17, 18 and 0
  w.put(0, 3);
  w.put(0, 3);
  w.put(1, 3); // 18: one bit, code 1
  w.put(1, 3); // 0: one bit, code 0
  for (unsigned left = hlit + hdist; left > 0;) {
    unsigned run = std::min(left, 138u);
    if (run < 11) {
      for (unsigned i = 0; i < run; ++i)
        w.put(0, 1);
    } else {
      w.put(1, 1);
      w.put(run - 11, 7);
    }
    left -= run;
  }
  return w.bytes;
}

bool walk(const std::vector<uint8_t>& stream) {
  FinalBlock fb;
  // An exact-size copy, so that any read past the end is seen.
  std::vector<uint8_t> exact(stream);
  return locateFinalBlock(exact.data(), exact.size(), fb);
}

} // namespace

TEST(DeflateWalk, CountsBeyondDeflateAreRefusedBeforeTheTablesFill) {
  struct Case {
    unsigned hlit, hdist;
  };
  for (Case c : {Case{288, 32}, Case{287, 30}, Case{286, 31}, Case{288, 1}}) {
    EXPECT_FALSE(walk(dynamicHeader(c.hlit, c.hdist))) << c.hlit << " + " << c.hdist;
  }
}

TEST(DeflateWalk, CutAndDamagedStreamsStayInBounds) {
  std::string text;
  std::mt19937 rng(7);
  while (text.size() < 200000)
    text += "entry " + std::to_string(rng() % 5000) + (rng() % 7 ? " " : "\n");
  for (int level : {1, 6, 9}) {
    std::vector<uint8_t> good =
        deflateWhole(reinterpret_cast<const uint8_t*>(text.data()), text.size(), level);
    ASSERT_TRUE(walk(good));
    for (size_t cut = 0; cut < good.size(); cut += good.size() / 200 + 1)
      walk(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
    for (int i = 0; i < 200; ++i) {
      std::vector<uint8_t> bad = good;
      bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
      walk(bad);
    }
  }
}
