// The engines' interface headers compile as plain C with the layout both sides rely on; the
// checks themselves run at compile time in UnZip32HeaderCheck.c.
#include <gtest/gtest.h>

extern "C" int kxUnZip32HeaderIsC99(void);

TEST(EngineHeaders, UnZip32CompilesAsC99) {
  EXPECT_EQ(kxUnZip32HeaderIsC99(), 1);
}
