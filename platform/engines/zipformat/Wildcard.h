// Name patterns as both engines take them: "*" matches any run of characters ("/" included),
// "?" any one character, everything else itself, optionally ignoring ASCII letter case.
#pragma once

#include <string_view>

namespace kx::zipformat {

bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase);

} // namespace kx::zipformat
