#pragma once
// The target window's rules that need no widget: which stored layout values apply on a given
// screen, and how a target path splits into the mount it lies on and the folders below it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::operations {

// A stored layout value: a whole number, or nothing when the text is empty or is not one (a
// damaged value is passed over, the window keeps its built-in layout).
std::optional<int> LayoutNumber(std::string_view text);

struct StoredBounds {
  std::optional<int> top, left, width, height;
};

// The stored bounds that fit the screen: each value must be positive, top below the screen's
// height, left below its width, width and height at most the screen's. Values that fail are
// dropped one by one.
StoredBounds AcceptedBounds(const StoredBounds& stored, int screenWidth, int screenHeight);

// A stored tree width applies when it is above 10 and below half the screen's width.
bool TreeWidthAccepted(int width, int screenWidth);

// A target path taken apart for walking the folder tree.
struct PathSteps {
  std::string folder;                  // the path without its trailing separator ("/" stays)
  std::string drive;                   // the mount the folder lies on, with its trailing "/"
  std::vector<std::string> components; // folder names below the drive, outermost first
};

// `path` must be absolute (nothing otherwise); `driveOf` gives a path's mount. Only names that
// end with a separator are components, so "/a/b/" walks to b while "/a/b" stops at a; the
// remembered folders always end with one.
std::optional<PathSteps> SplitTargetPath(std::string_view path, std::string_view drive);

} // namespace kx::operations
