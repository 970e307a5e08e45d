/*
 * Turns the paths and names a run is given into stored entry names, delete names and 8.3 names,
 * and turns date text into Unix seconds. Each function works only on its argument and keeps no
 * shared state, so they can be called in any order. Names are split on "/" and handled part by
 * part, and a backslash escapes the character after it.
 */
#include "platform/engines/qelzip32/NameRules.h"

#include <cctype>
#include <ctime>
#include <vector>

namespace kx::zip {

std::string storedNameOf(std::string_view path, bool junkFolders) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The "<=" also handles the empty piece after a trailing "/". Setting i to slash + 1 past the
  // end stops the loop. For example, "a/./b/../c" collects a and b, pops b, and gives "a/c".
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos)
      slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    if (part == "..") {
      // A ".." with nothing before it is dropped, so "../x" gives "x".
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  if (parts.empty())
    return {};
  if (junkFolders)
    return std::string(parts.back());
  std::string out;
  for (auto p : parts) {
    if (!out.empty())
      out += '/';
    out += p;
  }
  return out;
}

namespace {
bool isEscapable(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}
} // namespace

std::string deleteNameOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
    // The drive's own root separator.
    if (!name.empty() && (name.front() == '\\' || name.front() == '/'))
      name.remove_prefix(1);
  }
  // A leading backslash that makes a "*", "?", "[" or "\\" stand for itself belongs to the name.
  while (!name.empty() && (name.front() == '/' ||
                           (name.front() == '\\' && (name.size() == 1 || !isEscapable(name[1])))))
    name.remove_prefix(1);
  return std::string(name);
}

bool isPattern(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // An escaped character is skipped, so "a\*" is not a pattern and "a\\*" is. A lone trailing
    // backslash counts as an ordinary character, and "[" never makes a pattern here.
    if (pattern[i] == '\\' && i + 1 < pattern.size())
      ++i;
    else if (pattern[i] == '*' || pattern[i] == '?')
      return true;
  }
  return false;
}

std::string unescapedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // A trailing backslash has nothing to escape and is kept, so "a\" stays "a\".
    if (name[i] == '\\' && i + 1 < name.size())
      ++i;
    out += name[i];
  }
  return out;
}

namespace {

std::string dosPart(std::string_view part) {
  auto clean = [](std::string_view s, size_t max) {
    std::string out;
    for (char c : s) {
      if (out.size() == max)
        break;
      unsigned char u = static_cast<unsigned char>(c);
      // The u < 0x80 test keeps out high bytes that some locales count as letters.
      if (std::isalnum(u) && u < 0x80)
        out += char(std::toupper(u));
      else if (std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos)
        out += c;
      else
        out += '_';
    }
    return out;
  };
  size_t dot = part.rfind('.');
  // A name whose only dot is at the start is cleaned as a base. For example, ".profile" becomes
  // "_PROFILE", and the leading dot turns into "_".
  if (dot == std::string_view::npos || dot == 0)
    return clean(part, 8);
  std::string base = clean(part.substr(0, dot), 8);
  std::string ext = clean(part.substr(dot + 1), 3);
  // Only the last dot splits the name. "archive.tar.gz" gives the base "ARCHIVE_" (cut at 8) and
  // the extension "GZ", and "name." loses its empty extension.
  return ext.empty() ? base : base + "." + ext;
}

} // namespace

std::string dosNameOf(std::string_view storedName) {
  std::string out;
  size_t i = 0;
  // Empty components stay empty, so "a//b" gives "A//B" and "a/" gives "A/".
  while (i < storedName.size()) {
    size_t slash = storedName.find('/', i);
    if (slash == std::string_view::npos) {
      out += dosPart(storedName.substr(i));
      break;
    }
    out += dosPart(storedName.substr(i, slash - i));
    out += '/';
    i = slash + 1;
  }
  return out;
}

std::optional<int64_t> parseDate(std::string_view text) {
  auto digits = [&](size_t pos, size_t n, int& v) {
    if (pos + n > text.size())
      return false;
    v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  int y = 0, m = 0, d = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d))
      return std::nullopt;
  } else if ((text.size() == 8 || text.size() == 10) && text[2] == '/' && text[5] == '/') {
    if (!digits(0, 2, m) || !digits(3, 2, d) || !digits(6, text.size() - 6, y))
      return std::nullopt;
    if (text.size() == 8)
      y += y < 80 ? 2000 : 1900;
  } else if (text.size() == 8) {
    if (!digits(0, 2, m) || !digits(2, 2, d) || !digits(4, 4, y))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970 || y > 2107)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // With tm_isdst at -1, mktime decides daylight saving itself, so the result is local midnight.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // mktime moves impossible days into the next month. "02/30/2023" becomes March 2, tm_mday no
  // longer matches 30, and the date is refused.
  if (t == -1 || tm.tm_mday != d)
    return std::nullopt;
  return int64_t(t);
}

} // namespace kx::zip
