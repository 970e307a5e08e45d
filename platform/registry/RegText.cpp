// The .reg text format and the key names and numbers people type.

#include "platform/registry/RegText.h"
#include "platform/registry/Store.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace kx::registry {

namespace {

// The cast to unsigned char keeps bytes above 127 valid input to std::toupper; only ASCII letters
// change.
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// ---- writing ------------------------------------------------------------------------------------

// REG_EXPAND_SZ and REG_MULTI_SZ are exported as Windows writes them: UTF-16LE with terminators.
std::vector<std::uint8_t> utf16le(const std::string& text, bool terminate) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  // The input is decoded as UTF-8 by its lead byte. A sequence that would run past the end, or a
  // stray continuation byte, is emitted as one unit carrying that byte's value.
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b0;
    std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (n > 1 && i + n <= text.size()) {
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
      // for four. For "é" (C3 A9), 0x03<<6 | 0x29 gives 0xE9, written as E9 00.
      c = b0 & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    } else {
      n = 1;
    }
    i += n;
    // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, giving
    // 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 | (c >> 10));
      put(0xDC00 | (c & 0x3FF));
    } else {
      put(c);
    }
  }
  if (terminate)
    put(0);
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"')
      out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Appends "xx,xx,..." to `line`, breaking it as regedit does: no line longer than 80 characters,
// each continued with a "\" and the next indented by two blanks.
void appendHexList(std::string& line, const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const bool last = i + 1 == data.size();
    // The byte, its comma and room for a continuation mark must fit.
    if (line.size() - lineStart + 2 + (last ? 0 : 2) > 80) {
      line += "\\\n  ";
      // lineStart is set before the two-blank indent, so the indent counts toward the new line's
      // 80 characters.
      lineStart = line.size() - 2;
    }
    line.push_back(kDigits[data[i] >> 4]);
    line.push_back(kDigits[data[i] & 15]);
    if (!last)
      line.push_back(',');
  }
}

std::string exportedLine(const NamedValue& v) {
  std::string line = (v.name.empty() ? "@" : quoted(v.name)) + "=";
  switch (v.value.type) {
  case ValueType::String:
    return line + quoted(v.value.text());
  case ValueType::Dword:
    // A value whose asDword gives nothing is written in the generic hex(...) form below, from its
    // raw bytes.
    if (auto n = v.value.asDword()) {
      char buf[32];
      // Always eight lowercase hex digits: 42 is written as dword:0000002a.
      std::snprintf(buf, sizeof buf, "dword:%08x", *n);
      return line + buf;
    }
    break;
  case ValueType::ExpandString:
    line += "hex(2):";
    appendHexList(line, utf16le(v.value.text(), true));
    return line;
  case ValueType::MultiString: {
    std::vector<std::uint8_t> all;
    for (const auto& s : v.value.strings()) {
      const auto part = utf16le(s, true);
      all.insert(all.end(), part.begin(), part.end());
    }
    // Two further zero bytes form the NUL that closes the list: {"a","b"} becomes
    // 61,00,00,00,62,00,00,00,00,00.
    all.push_back(0);
    all.push_back(0);
    line += "hex(7):";
    appendHexList(line, all);
    return line;
  }
  default:
    break;
  }
  if (v.value.type == ValueType::Binary) {
    line += "hex:";
  } else {
    char type[16];
    // Other types are written with their numeric type in hexadecimal, which parseRegData reads
    // back as hex(N).
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.value.type));
    line += type;
  }
  appendHexList(line, v.value.data);
  return line;
}

// Writes the tree depth-first, each key before its subkeys. A key whose values or subkey names
// cannot be read is skipped together with its subtree. A hive root with no values prints no
// header, but its subkeys are still visited.
void exportTree(const Registry& registry, const Key& key, std::ostream& out) {
  const auto values = key.values();
  const auto subkeys = key.subkeyNames();
  if (!values.ok() || !subkeys.ok())
    return;
  if (!key.path().empty() || !values.value.empty()) {
    out << "[" << key.fullName() << "]\n";
    for (const auto& v : values.value)
      out << exportedLine(v) << "\n";
    out << "\n";
  }
  for (const auto& name : subkeys.value) {
    const auto sub =
        registry.openKey(key.hive(), key.path().empty() ? name : key.path() + "\\" + name);
    // Subkeys that fail to open are passed over without a report.
    if (sub.ok())
      exportTree(registry, sub.value, out);
  }
}

// ---- reading ------------------------------------------------------------------------------------

// NUL-terminated UTF-16LE strings back to UTF-8; text after the last NUL counts as one more.
std::vector<std::string> fromUtf16le(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  // Bytes are read in pairs, so a final odd byte is ignored. Each zero unit ends a string: 61 00
  // 00 00 62 00 gives {"a","b"}.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit == 0) {
      out.push_back(std::move(current));
      current.clear();
      open = false;
      continue;
    }
    open = true;
    // A high surrogate is joined only when a low one follows; otherwise the unit goes to
    // appendUtf8 unchanged.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    detail::appendUtf8(unit, current);
  }
  if (open)
    out.push_back(std::move(current));
  return out;
}

// Takes comma-separated items of one or two hex digits with surrounding blanks. "0a, ff" gives
// {10,255}, and a trailing comma ends the list without error. An empty item such as the first one
// in ",0a" rejects the whole list; empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> parseHexList(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
      item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
      item.remove_suffix(1);
    std::uint8_t b = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), b, 16);
    if (item.empty() || item.size() > 2 || ec != std::errc() || end != item.data() + item.size())
      return std::nullopt;
    bytes.push_back(b);
  }
  return bytes;
}

// A quoted .reg string at the start of `text`; `text` moves past it.
std::optional<std::string> unquote(std::string_view& text) {
  // A backslash takes the next character literally. The text moves only when a closing quote is
  // found; without one the result is nothing.
  if (text.empty() || text.front() != '"')
    return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
    } else if (text[i] == '"') {
      text.remove_prefix(i + 1);
      return out;
    } else {
      out.push_back(text[i]);
    }
  }
  return std::nullopt;
}

std::optional<Value> parseRegData(std::string_view text) {
  if (!text.empty() && text.front() == '"') {
    auto s = unquote(text);
    // Nothing may follow the closing quote.
    if (!s || !text.empty())
      return std::nullopt;
    return Value::string(*s);
  }
  if (text.rfind("dword:", 0) == 0) {
    // The digits are hexadecimal and must fit in 32 bits: "dword:2a" gives 42, while "dword:"
    // alone fails because parseNumber reads "0x" as decimal.
    const auto n = parseNumber("0x" + std::string(text.substr(6)), 0xFFFFFFFFu);
    if (!n)
      return std::nullopt;
    return Value::dword(static_cast<std::uint32_t>(*n));
  }
  unsigned type = static_cast<unsigned>(ValueType::Binary);
  if (text.rfind("hex(", 0) == 0) {
    const auto close = text.find(')');
    if (close == std::string_view::npos)
      return std::nullopt;
    // The type number in hex(N) is hexadecimal, matching exportedLine.
    const auto n = parseNumber("0x" + std::string(text.substr(4, close - 4)), 0xFFFFFFFFu);
    if (!n)
      return std::nullopt;
    type = static_cast<unsigned>(*n);
    text.remove_prefix(close + 1);
  } else if (text.rfind("hex", 0) == 0) {
    text.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  if (text.empty() || text.front() != ':')
    return std::nullopt;
  const auto bytes = parseHexList(text.substr(1));
  if (!bytes)
    return std::nullopt;
  if (type == static_cast<unsigned>(ValueType::ExpandString)) {
    const auto strings = fromUtf16le(*bytes);
    // Only the text before the first NUL is kept.
    return Value::expandString(strings.empty() ? "" : strings.front());
  }
  if (type == static_cast<unsigned>(ValueType::MultiString)) {
    auto strings = fromUtf16le(*bytes);
    // For example "61,00,00,00,00,00" decodes to {"a",""}, which leaves {"a"}.
    if (!strings.empty() && strings.back().empty())
      strings.pop_back(); // the list's closing NUL
    return Value::multiString(strings);
  }
  // Any other type keeps its raw bytes under the numeric type as given.
  return Value{static_cast<ValueType>(type), *bytes};
}

} // namespace

// The hive name is matched regardless of case, and only the two hives below are accepted. The rest
// is kept verbatim: "hkcu\Software\X" gives CurrentUser and "Software\X"; with no backslash the
// path is empty.
std::optional<KeyName> parseKeyName(std::string_view text) {
  const auto cut = text.find('\\');
  const std::string root = upper(text.substr(0, cut));
  std::string path(cut == std::string_view::npos ? "" : text.substr(cut + 1));
  if (root == "HKEY_CURRENT_USER" || root == "HKCU")
    return KeyName{Hive::CurrentUser, path};
  if (root == "HKEY_CLASSES_ROOT" || root == "HKCR")
    return KeyName{Hive::ClassesRoot, path};
  return std::nullopt;
}

// A "0x" prefix selects hexadecimal only when digits follow. The whole text must be consumed, so
// signs, blanks and trailing characters fail, as do values above max and values that overflow.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
  std::uint64_t n = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  const auto [end, ec] = std::from_chars(first, last, n, base);
  if (ec != std::errc() || end != last || first == last || n > max)
    return std::nullopt;
  return n;
}

// A root that fails to open ends the export with its status, and the text gathered so far is
// dropped.
Result<std::string> exportRegFile(const Registry& registry, const std::vector<KeyName>& roots) {
  std::ostringstream text;
  text << "Windows Registry Editor Version 5.00\n\n";
  for (const auto& root : roots) {
    const auto key = registry.openKey(root.hive, root.path);
    if (!key.ok())
      return {key.status, {}};
    exportTree(registry, key.value, text);
  }
  return {Status::Ok, text.str()};
}

ImportResult importRegFile(const Registry& registry, std::string_view all) {
  // A leading UTF-8 byte-order mark is skipped.
  if (all.substr(0, 3) == "\xEF\xBB\xBF")
    all.remove_prefix(3);
  if (all.substr(0, 2) == "\xFF\xFE")
    return {Status::Ok, 1, "the file is UTF-16; save it as UTF-8 first."};

  // Lines, with hex data continued over lines ending in "\" joined back together.
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream text{std::string(all)};
  std::string line;
  int number = 0;
  bool continued = false;
  // Joined lines keep the number of their first line, so errors point at where an entry begins.
  while (std::getline(text, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    std::string trimmed = first == std::string::npos ? "" : line.substr(first);
    if (continued)
      lines.back().second += trimmed;
    else
      lines.emplace_back(number, trimmed);
    continued = !trimmed.empty() && trimmed.back() == '\\' && trimmed.front() != '[';
    if (continued)
      lines.back().second.pop_back();
  }

  std::optional<Key> current;
  bool sawHeader = false;
  // Syntax errors carry Status::Ok with a line and a message. Failures of the registry carry their
  // status and no message.
  auto bad = [](int at, std::string why) { return ImportResult{Status::Ok, at, std::move(why)}; };
  auto failed = [](int at, Status status) { return ImportResult{status, at, {}}; };
  for (const auto& [at, entry] : lines) {
    if (entry.empty() || entry.front() == ';')
      continue;
    if (!sawHeader) {
      // The first line that is neither blank nor a comment must be one of the two header forms.
      if (entry != "Windows Registry Editor Version 5.00" && entry != "REGEDIT4")
        return bad(at, "not a registry file.");
      sawHeader = true;
      continue;
    }
    if (entry.front() == '[') {
      if (entry.back() != ']')
        return bad(at, "a key line must end with ].");
      // "[-HKCU\X]" deletes the whole tree, and a tree that does not exist counts as deleted. The
      // substring drops the brackets and the minus sign.
      const bool remove = entry.size() > 1 && entry[1] == '-';
      const auto name = parseKeyName(
          std::string_view(entry).substr(remove ? 2 : 1, entry.size() - (remove ? 3 : 2)));
      if (!name)
        return bad(at, "invalid key name.");
      // Clearing the current key first means values after a removal line, or after a failed key
      // line, are rejected.
      current.reset();
      if (remove) {
        const Status status = registry.deleteTree(name->hive, name->path);
        if (status != Status::Ok && status != Status::NotFound)
          return failed(at, status);
        continue;
      }
      auto key = registry.createKey(name->hive, name->path);
      if (!key.ok())
        return failed(at, key.status);
      current = key.value;
      continue;
    }
    if (!current)
      return bad(at, "a value comes before any key.");
    std::string_view rest = entry;
    std::string valueName;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (auto quotedName = unquote(rest)) {
      valueName = *quotedName;
    } else {
      return bad(at, "a value name must be @ or a quoted text.");
    }
    if (rest.empty() || rest.front() != '=')
      return bad(at, "= expected after the value name.");
    rest.remove_prefix(1);
    // "name"=- deletes the value, and a missing value is not an error.
    if (rest == "-") {
      const Status status = current->deleteValue(valueName);
      if (status != Status::Ok && status != Status::NotFound)
        return failed(at, status);
      continue;
    }
    const auto value = parseRegData(rest);
    if (!value)
      return bad(at, "unreadable data.");
    if (const Status status = current->setValue(valueName, *value); status != Status::Ok)
      return failed(at, status);
  }
  // A file with only blank or comment lines is reported at its last line.
  if (!sawHeader)
    return bad(number, "not a registry file.");
  return {};
}

} // namespace kx::registry
