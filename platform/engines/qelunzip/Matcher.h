// Include and exclude names: "*" matches any run of characters ("/" included), "?" one
// character; everything else literally, optionally ignoring ASCII letter case.
#pragma once

#include <string_view>

namespace kx::unzip {

bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase);

} // namespace kx::unzip
