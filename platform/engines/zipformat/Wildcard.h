// Name patterns as both engines take them: "*" matches any run of characters ("/" included),
// "?" any one character, everything else itself, optionally ignoring ASCII letter case. With
// `escapes`, a backslash makes the character after it stand for itself ("a\?.txt" names the
// entry "a?.txt" alone, "\\" a backslash); a backslash at the very end stands for itself.
#pragma once

#include <string_view>

namespace kx::zipformat {

bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase,
                   bool escapes = false);

} // namespace kx::zipformat
