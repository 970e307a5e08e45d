// The target window's rules without a window: stored layout values against the screen, and how a
// target path splits into its mount and the folders below it.

#include "operations/DirectoryRules.h"
#include "platform/fs/Paths.h"

#include <gtest/gtest.h>

using namespace kx::operations;

// Only an optional sign followed by decimal digits is accepted. Empty text, a unit, a leading
// blank, hex, a lone sign and a value too large for int all give nullopt.
TEST(DirectoryRules, LayoutNumbers) {
  EXPECT_EQ(LayoutNumber("240"), 240);
  EXPECT_EQ(LayoutNumber("-5"), -5);
  EXPECT_EQ(LayoutNumber("+7"), 7);
  for (const char* bad : {"", "12px", " 12", "0x10", "99999999999", "+"})
    EXPECT_EQ(LayoutNumber(bad), std::nullopt) << bad;
}

// Each of the four values is judged on its own, and nullopt stays nullopt. Zero and negative
// values are rejected. The first two values are rejected at 768 and 1024 but accepted one less,
// while the last two are accepted at 1024 and 768 but rejected one more.
TEST(DirectoryRules, BoundsCheckedOneByOneAgainstTheScreen) {
  const int w = 1024, h = 768;
  const struct {
    StoredBounds stored;
    StoredBounds accepted;
  } cases[] = {
      {{32, 240, 511, 541}, {32, 240, 511, 541}},
      {{0, -1, 0, -3}, {}},                                              // not positive
      {{768, 1024, 1024, 768}, {std::nullopt, std::nullopt, 1024, 768}}, // edges
      {{767, 1023, 1025, 769}, {767, 1023, std::nullopt, std::nullopt}},
      {{std::nullopt, 5, std::nullopt, 6}, {std::nullopt, 5, std::nullopt, 6}},
  };
  for (const auto& c : cases) {
    const StoredBounds got = AcceptedBounds(c.stored, w, h);
    EXPECT_EQ(got.top, c.accepted.top);
    EXPECT_EQ(got.left, c.accepted.left);
    EXPECT_EQ(got.width, c.accepted.width);
    EXPECT_EQ(got.height, c.accepted.height);
  }
}

// Accepted means above 10 and below the screen width halved, rounded down. For 1025 the half is
// 512, so 511 passes and 512 fails; 1024 gives 512 too.
TEST(DirectoryRules, TreeWidthBetweenTenAndHalfTheScreen) {
  EXPECT_FALSE(TreeWidthAccepted(10, 1025));
  EXPECT_TRUE(TreeWidthAccepted(11, 1025));
  EXPECT_TRUE(TreeWidthAccepted(511, 1025));
  EXPECT_FALSE(TreeWidthAccepted(512, 1025)); // half of 1025, rounded down
  EXPECT_FALSE(TreeWidthAccepted(512, 1024));
}

// The folder loses its trailing "/" unless it is the root itself. Components are the names between
// the drive and the last "/", with the empty pieces from "//" skipped. A path that does not start
// with "/" yields nothing.
TEST(DirectoryRules, TargetPathSplits) {
  using Parts = std::vector<std::string>;
  const struct {
    const char* path;
    const char* drive;
    const char* folder;
    Parts components;
  } cases[] = {
      {"/home/me/out/", "/", "/home/me/out", {"home", "me", "out"}},
      {"/home/me/out", "/", "/home/me/out", {"home", "me"}}, // the last name needs its "/"
      {"/", "/", "/", {}},
      {"/mnt/data/a//b/", "/mnt/data/", "/mnt/data/a//b", {"a", "b"}},
      {"/mnt/data/", "/mnt/data", "/mnt/data", {}},
  };
  for (const auto& c : cases) {
    const auto steps = SplitTargetPath(c.path, c.drive);
    ASSERT_TRUE(steps) << c.path;
    EXPECT_EQ(steps->folder, c.folder) << c.path;
    // The drive comes back with a separator at its end, so "/mnt/data" is expected as
    // "/mnt/data/".
    EXPECT_EQ(steps->drive, kx::fs::includeTrailingSeparator(c.drive)) << c.path;
    EXPECT_EQ(steps->components, c.components) << c.path;
  }
  EXPECT_FALSE(SplitTargetPath("relative/path/", "/"));
  EXPECT_FALSE(SplitTargetPath("", "/"));
}
