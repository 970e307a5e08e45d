#pragma once
// The path rules of the program in one place: native separator "/", folders with a trailing
// "/", path equality exact (the file system is case-sensitive), extension tests ignoring letter
// case (".zip", ".exe", ".bat", ".ico").

#include <string>
#include <string_view>
#include <vector>

namespace kx::fs {

inline constexpr char Separator = '/';

// "a/b" -> "a/b/"; "a/b/" stays; "" stays "".
std::string includeTrailingSeparator(std::string_view path);
// "a/b/" -> "a/b"; the root "/" stays "/".
std::string excludeTrailingSeparator(std::string_view path);
bool hasTrailingSeparator(std::string_view path);

// The last name of a path: "a/b/c.zip" -> "c.zip"; "a/b/" -> "".
std::string fileName(std::string_view path);
// The folder part with its trailing separator: "a/b/c.zip" -> "a/b/"; "c.zip" -> "".
std::string folderOf(std::string_view path);
// The extension of the last name with its dot: "a/b.tar.gz" -> ".gz"; "a/.profile" -> "";
// "a.b/c" -> "".
std::string extension(std::string_view path);
// True when the extension equals `ext` (with its dot) ignoring letter case.
bool hasExtension(std::string_view path, std::string_view ext);

// ASCII letter-case folding and comparison ("A" to "Z" only, as the program's text compares do).
std::string lowerAscii(std::string_view text);
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

// Path equality of the platform (exact here).
bool samePath(std::string_view a, std::string_view b);

// An absolute, lexically normal form of the path (relative paths resolve against the current
// folder; "." and ".." are folded; links are not resolved). A trailing separator is kept.
std::string absolutePath(std::string_view path);

// The "drives": mounted volumes' roots, "/" first, each with a trailing "/".
std::vector<std::string> drives();
// The root of the mounted volume the path lies on ("/" when no closer mount holds it).
std::string driveOf(std::string_view path);

} // namespace kx::fs
