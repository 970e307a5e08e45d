// Entry names: decoding the stored bytes (UTF-8 or the DOS code page 437) and turning a stored
// name into a safe relative path for extraction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::zipformat {

bool isAscii(std::string_view s);
bool isValidUtf8(std::string_view s);

// Code page 437 bytes as UTF-8 (the first 128 code points are ASCII).
std::string cp437ToUtf8(std::string_view s);

// Hosts whose writers put "\" between folders in stored names.
bool isWindowsLikeHost(uint8_t host);

struct SafeName {
  std::string path;         // relative, "/" between components; empty when nothing is left
  bool stripped = false;    // a drive letter, a leading "/" or "\", or ".." was removed
  bool isDirectory = false; // the stored name ended with a separator
};

// Makes a stored (decoded) name safe to join under a target folder: drive letters, leading
// separators, "." and ".." components and empty components are removed, so the result can
// never leave the folder. "\" counts as a separator only when backslashIsSeparator is set.
// NUL bytes end the name.
SafeName sanitizeName(std::string_view name, bool backslashIsSeparator);

} // namespace kx::zipformat
