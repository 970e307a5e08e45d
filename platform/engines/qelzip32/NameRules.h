// How names given to a run become stored entry names, and how delete names match entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::zip {

// The stored name of a file path: no leading "/" or "./", "." components removed, ".."
// components resolved against the path itself and dropped where nothing is left to resolve
// against (a stored name never climbs out of its root), "/" between folders. With junkFolders
// only the last component. Empty when nothing is left.
std::string storedNameOf(std::string_view path, bool junkFolders);

// A delete name as the program sends it: a drive prefix ("c:") and leading "\" or "/" are
// dropped, so "c:\-x/y" names the entry "-x/y". A backslash escapes the character after it, so
// a leading backslash before "*", "?", "[" or "\" stays ("\*x" names the entry "*x").
std::string deleteNameOf(std::string_view name);

// True when pattern has a "*" or "?" that no backslash escapes.
bool isPattern(std::string_view pattern);

// A delete name without its escapes: "a\?.txt" is "a?.txt", "\\" one backslash.
std::string unescapedName(std::string_view name);

// Each component as an upper-case 8.3 name: characters other than letters, digits and
// !#$%&'()-@^_`{}~ become "_", the base is cut to 8 and the last extension to 3.
std::string dosNameOf(std::string_view storedName);

// Midnight (local time) of "mm/dd/yy", "mm/dd/yyyy", "mmddyyyy" or "yyyy-mm-dd", in Unix
// seconds; two-digit years below 80 are 20xx.
std::optional<int64_t> parseDate(std::string_view text);

} // namespace kx::zip
