/*
 * Implements the path helpers as plain string work and finds mounted volumes. The text helpers
 * never touch the disk; absolutePath() asks std::filesystem only for the current folder and folds
 * the rest lexically. drives() and driveOf() both read the mount table /proc/self/mounts on every
 * call, unescape each mount point and give it a trailing separator, so they can be compared
 * directly against a path that also ends in "/". driveOf() picks the longest mount point that is a
 * prefix of the path.
 */
#include "platform/fs/Paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx::fs {

std::string includeTrailingSeparator(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != Separator)
    out += Separator;
  return out;
}

std::string excludeTrailingSeparator(std::string_view path) {
  std::string out(path);
  // The size check keeps the root: "///" becomes "/" and "a//" becomes "a".
  while (out.size() > 1 && out.back() == Separator)
    out.pop_back();
  return out;
}

bool hasTrailingSeparator(std::string_view path) {
  return !path.empty() && path.back() == Separator;
}

std::string fileName(std::string_view path) {
  const auto at = path.rfind(Separator);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string folderOf(std::string_view path) {
  const auto at = path.rfind(Separator);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string extension(std::string_view path) {
  const std::string name = fileName(path);
  const auto dot = name.rfind('.');
  // A dot at position 0 is a name like ".profile", which has no extension. The last name is
  // searched, so with "a.b/c" the dot in "a.b" is never seen.
  if (dot == std::string::npos || dot == 0)
    return {};
  return name.substr(dot);
}

bool hasExtension(std::string_view path, std::string_view ext) {
  return sameTextIgnoringCase(extension(path), ext);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  return lowerAscii(a) == lowerAscii(b);
}

bool samePath(std::string_view a, std::string_view b) {
  return a == b;
}

std::string absolutePath(std::string_view path) {
  if (path.empty())
    return {};
  // The root "/" is excluded here because it already ends in "/" after normalising, and adding a
  // separator would give "//".
  const bool trailing = hasTrailingSeparator(path) && path.size() > 1;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  // When the current folder cannot be determined, the path is only normalised lexically, so a
  // relative path stays relative.
  if (ec)
    p = std::filesystem::path(path);
  std::string out = excludeTrailingSeparator(p.lexically_normal().string());
  return trailing ? includeTrailingSeparator(out) : out;
}

namespace {

// /proc/self/mounts escapes blanks and a few other characters as octal "\040".
std::string unescapeMount(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The three octal digits must exist at i+1..i+3. For example "/mnt/my\040disk" becomes
    // "/mnt/my disk", since octal 040 is 32.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string oct = text.substr(i + 1, 3);
      if (oct.size() == 3 &&
          std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> mountPoints() {
  std::vector<std::string> out;
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    // Each line has the device first and the mount point second; the remaining fields are ignored.
    if (fields >> device >> point)
      out.push_back(includeTrailingSeparator(unescapeMount(point)));
  }
  return out;
}

} // namespace

std::vector<std::string> drives() {
  // "/" is placed first and later copies of it are skipped. Sorting starts after it, so it stays
  // at the front.
  std::vector<std::string> out{"/"};
  for (const std::string& m : mountPoints())
    if (std::find(out.begin(), out.end(), m) == out.end())
      out.push_back(m);
  std::sort(out.begin() + 1, out.end());
  return out;
}

std::string driveOf(std::string_view path) {
  // With the trailing "/", the path "/mnt/ab" does not match the mount "/mnt/a/". For
  // "/mnt/data/x" with mounts "/", "/mnt/" and "/mnt/data/", the longest match "/mnt/data/" wins.
  const std::string full = includeTrailingSeparator(absolutePath(path));
  std::string best = "/";
  for (const std::string& m : mountPoints())
    if (full.compare(0, m.size(), m) == 0 && m.size() > best.size())
      best = m;
  return best;
}

} // namespace kx::fs
