#include "platform/engines/zipformat/Wildcard.h"

namespace kx::zipformat {

namespace {
char fold(char c, bool ignoreCase) {
  return (ignoreCase && c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase, bool escapes) {
  // Greedy matching with one backtrack point per "*": linear in practice, never exponential.
  // The pattern is read a token at a time (an escaped character is one token), and a
  // backtrack restarts just after a "*", so it never lands inside a token.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      const bool escaped = escapes && pattern[p] == '\\' && p + 1 < pattern.size();
      const char c = pattern[escaped ? p + 1 : p];
      if ((c == '?' && !escaped) || fold(c, ignoreCase) == fold(name[n], ignoreCase)) {
        p += escaped ? 2 : 1;
        ++n;
        continue;
      }
    }
    if (starP == std::string_view::npos)
      return false;
    p = starP + 1;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

} // namespace kx::zipformat
