/*
 * Widget-free checks for the target window: it parses stored numbers, filters stored bounds
 * against the screen, and splits an absolute path into its mount and its folder names.
 */
#include "operations/DirectoryRules.h"

#include "platform/fs/Paths.h"

#include <charconv>

namespace kx::operations {

std::optional<int> LayoutNumber(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // A leading plus is skipped because from_chars does not accept one, so "+12" gives 12; "12px"
  // and overflow give nothing.
  if (*begin == '+')
    ++begin;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end)
    return std::nullopt;
  return value;
}

StoredBounds AcceptedBounds(const StoredBounds& stored, int screenWidth, int screenHeight) {
  auto keep = [](std::optional<int> v, auto fits) -> std::optional<int> {
    // On a 1920 by 1080 screen, a top of 1080 is dropped but a width of 1920 is kept; zero and
    // negative values always go.
    if (v && *v > 0 && fits(*v))
      return v;
    return std::nullopt;
  };
  StoredBounds out;
  out.top = keep(stored.top, [&](int v) { return v < screenHeight; });
  out.left = keep(stored.left, [&](int v) { return v < screenWidth; });
  out.width = keep(stored.width, [&](int v) { return v <= screenWidth; });
  out.height = keep(stored.height, [&](int v) { return v <= screenHeight; });
  return out;
}

bool TreeWidthAccepted(int width, int screenWidth) {
  // On a 1920-wide screen, widths 11 to 959 pass.
  return width > 10 && width < screenWidth / 2;
}

std::optional<PathSteps> SplitTargetPath(std::string_view path, std::string_view drive) {
  if (path.empty() || path.front() != fs::Separator || drive.empty())
    return std::nullopt;
  PathSteps steps;
  steps.folder = fs::excludeTrailingSeparator(path);
  steps.drive = fs::includeTrailingSeparator(drive);
  std::string_view rest = path;
  // The drive is cut when it leads the path; otherwise only the leading separator is cut, which
  // the precondition guarantees.
  if (rest.substr(0, steps.drive.size()) == steps.drive)
    rest.remove_prefix(steps.drive.size());
  else if (rest.front() == fs::Separator)
    rest.remove_prefix(1);
  // For "/a/b/" with drive "/", rest becomes "a/b/" and yields a, then b. The empty pieces left by
  // doubled separators are skipped.
  for (std::size_t cut = rest.find(fs::Separator); cut != std::string_view::npos;
       cut = rest.find(fs::Separator)) {
    if (cut > 0)
      steps.components.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
  }
  return steps;
}

} // namespace kx::operations
