// The flat hash set that tells an extraction which paths it has already written: every value
// is found again after the table grows, and 0 (the empty-slot marker) is a value like others.
#include "platform/engines/qelunzip/SeenHashes.h"

#include <gtest/gtest.h>

namespace {

TEST(SeenHashes, EachValueIsNewOnceAlsoAcrossGrowth) {
  kx::unzip::SeenHashes seen;
  seen.reserve(4); // far fewer than inserted: the table grows several times
  for (uint64_t pass = 0; pass < 2; ++pass)
    for (uint64_t v = 0; v < 5000; ++v) {
      // Multiples of a power of two all land in the same few slots before probing.
      uint64_t h = v * 1024;
      EXPECT_EQ(seen.insert(h), pass == 0) << h;
    }
}

} // namespace
