// Proves the name patterns both engines share: "*" and "?" across folder separators, literal
// characters, the letter-case switch, backslash escapes, and that a pathological pattern still
// answers quickly.
#include "platform/engines/zipformat/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

using kx::zipformat::wildcardMatch;

TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignoreCase;
    bool match;
  };
  const Case cases[] = {
      {"*.txt", "a.txt", false, true},
      {"*.txt", "dir/a.txt", false, true},
      {"dir/*", "dir/sub/x", false, true},
      {"?.txt", "ab.txt", false, false},
      {"a?c", "abc", false, true},
      {"a?c", "a/c", false, true},
      {"*", "", false, true},
      {"", "", false, true},
      {"", "a", false, false},
      {"?", "", false, false},
      {"a*b*c", "aXXbYYc", false, true},
      {"a*b*c", "aXXbYY", false, false},
      {"**x", "yyyx", false, true},
      {"abc", "abcd", false, false},
      {"*a", "*ba", false, true}, // a "*" in the name is matched by the pattern's "*"
      {"*.TXT", "a.txt", false, false},
      {"*.TXT", "a.txt", true, true},
      {"Dir/?.c", "dir/X.C", true, true},
      {"Dir/?.c", "dir/X.C", false, false},
      {"[a]", "[a]", false, true},
      {"\xC3\x84", "\xC3\xA4", true, false}, // only ASCII letters fold
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcardMatch(c.pattern, c.name, c.ignoreCase), c.match)
        << c.pattern << " ~ " << c.name << (c.ignoreCase ? " (any case)" : "");
}

TEST(Wildcard, EscapesNameOneCharacterExactly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"a\\?.txt", "a?.txt", true},
      {"a\\?.txt", "ab.txt", false},
      {"a\\*", "a*", true},
      {"a\\*", "abc", false},
      {"*\\*", "x*", true},
      {"*\\*", "xy", false},
      {"\\[1]", "[1]", true},
      {"back\\\\slash", "back\\slash", true},
      {"back\\\\slash", "backslash", false},
      {"\\d", "d", true},       // an escaped ordinary character is itself
      {"end\\", "end\\", true}, // a lone backslash at the end too
      {"*\\?*\\?", "a?b?", true},
      {"*\\?*\\?", "a?bc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name, false, true), c.match)
        << c.pattern << " ~ " << c.name;
  }
  // Without escapes a backslash is an ordinary character, as the zip engine reads its names.
  EXPECT_TRUE(wildcardMatch("a\\?", "a\\x", false));
  EXPECT_FALSE(wildcardMatch("a\\?", "a?", false));
}

TEST(Wildcard, PathologicalPatternAnswersQuickly) {
  EXPECT_FALSE(wildcardMatch(std::string(30, '*') + "b", std::string(5000, 'a'), false));
  EXPECT_FALSE(wildcardMatch(std::string(30, '*') + "B", std::string(5000, 'a'), true));
}
