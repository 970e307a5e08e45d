// kestrix-reg: look into and seed the registry file from a shell, in the manner of reg.exe.
//
//   kestrix-reg query KEY [/v NAME | /ve] [/s]
//   kestrix-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   kestrix-reg delete KEY [/v NAME | /ve | /va] [/f]
//   kestrix-reg export [KEY [FILE]]
//   kestrix-reg import FILE
//   kestrix-reg protect KEY | unprotect KEY
//
// KEY is HKEY_CURRENT_USER\... or HKEY_CLASSES_ROOT\... (HKCU, HKCR for short). The file used is
// $KESTRIX_REGISTRY, else the user's registry; the exit code is 0 on success and 1 otherwise.

#include "platform/registry/Registry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace kx::registry;

namespace {

constexpr const char* kUsage = R"(Usage:
  kestrix-reg query KEY [/v NAME | /ve] [/s]
  kestrix-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
  kestrix-reg delete KEY [/v NAME | /ve | /va] [/f]
  kestrix-reg export [KEY [FILE]]
  kestrix-reg import FILE
  kestrix-reg protect KEY
  kestrix-reg unprotect KEY

  KEY   HKEY_CURRENT_USER\path or HKEY_CLASSES_ROOT\path (HKCU, HKCR for short)
  /v    the value NAME; /ve the default (unnamed) value; /va every value of the key
  /t    REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ, REG_NONE
  /d    the data: text, a decimal or 0x-hex number, hex digits for binary, strings separated
        by SEPARATOR (default \0) for REG_MULTI_SZ
  /s    query: the key and all keys below it
  export writes a .reg file (standard output without FILE); import reads one back, including
        [-KEY] and "name"=- deletions
  protect / unprotect: deny or allow writing to the key and everything below it

The registry file is $KESTRIX_REGISTRY, else $XDG_CONFIG_HOME/kestrix/registry.sqlite.
)";

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int syntaxError(const std::string& why = "Invalid syntax.") {
  std::cerr << "ERROR: " << why << "\nType \"kestrix-reg /?\" for usage.\n";
  return 1;
}

int failure(Status status) {
  std::cerr << "ERROR: " << describe(status) << "\n";
  return 1;
}

int success() {
  std::cout << "The operation completed successfully.\n";
  return 0;
}

struct KeyName {
  Hive hive;
  std::string path;
};

std::optional<KeyName> parseKey(std::string_view text) {
  const auto cut = text.find('\\');
  const std::string root = upper(text.substr(0, cut));
  std::string path(cut == std::string_view::npos ? "" : text.substr(cut + 1));
  if (root == "HKEY_CURRENT_USER" || root == "HKCU")
    return KeyName{Hive::CurrentUser, path};
  if (root == "HKEY_CLASSES_ROOT" || root == "HKCR")
    return KeyName{Hive::ClassesRoot, path};
  return std::nullopt;
}

// The switches after KEY; a switch named in `withArgument` takes the next word.
struct Switches {
  std::map<std::string, std::string> values;
  bool has(const std::string& name) const { return values.count(name) != 0; }
  const std::string& get(const std::string& name) const { return values.at(name); }
};

std::optional<Switches> parseSwitches(const std::vector<std::string>& args, std::size_t from,
                                      const std::vector<std::string>& withArgument,
                                      const std::vector<std::string>& flags) {
  Switches sw;
  for (std::size_t i = from; i < args.size(); ++i) {
    std::string name = upper(args[i]);
    if (!name.empty() && name[0] == '-')
      name[0] = '/';
    if (sw.has(name))
      return std::nullopt;
    if (std::find(withArgument.begin(), withArgument.end(), name) != withArgument.end()) {
      if (i + 1 >= args.size())
        return std::nullopt;
      sw.values[name] = args[++i];
    } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      sw.values[name] = "";
    } else {
      return std::nullopt;
    }
  }
  return sw;
}

std::string hexBytes(const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string shown(const Value& v) {
  char buf[32];
  switch (v.type) {
  case ValueType::String:
  case ValueType::ExpandString:
    return v.text();
  case ValueType::Dword:
    if (auto n = v.asDword()) {
      std::snprintf(buf, sizeof buf, "0x%x", *n);
      return buf;
    }
    break;
  case ValueType::Qword:
    if (auto n = v.asQword()) {
      std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(*n));
      return buf;
    }
    break;
  case ValueType::MultiString: {
    std::string out;
    for (const auto& s : v.strings())
      out += (out.empty() ? "" : "\\0") + s;
    return out;
  }
  default:
    break;
  }
  return hexBytes(v.data);
}

void printValue(const NamedValue& v) {
  std::cout << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << typeName(v.value.type)
            << "    " << shown(v.value) << "\n";
}

Registry& registry() {
  static Registry reg;
  return reg;
}

// ---- query -----------------------------------------------------------------------------------

bool queryTree(const Key& key, bool recursive, std::size_t& keys) {
  const auto values = key.values();
  const auto subkeys = key.subkeyNames();
  if (!values.ok() || !subkeys.ok())
    return false;
  ++keys;
  std::cout << "\n" << key.fullName() << "\n";
  for (const auto& v : values.value)
    printValue(v);
  for (const auto& name : subkeys.value) {
    const std::string path = key.path().empty() ? name : key.path() + "\\" + name;
    if (recursive) {
      const auto sub = registry().openKey(key.hive(), path);
      if (sub.ok())
        queryTree(sub.value, true, keys);
    } else {
      if (&name == &subkeys.value.front())
        std::cout << "\n";
      std::cout << key.fullName() << "\\" << name << "\n";
    }
  }
  return true;
}

int query(const KeyName& name, const Switches& sw) {
  if (sw.has("/V") && sw.has("/VE"))
    return syntaxError();
  const auto key = registry().openKey(name.hive, name.path);
  if (!key.ok())
    return failure(key.status);
  if (sw.has("/V") || sw.has("/VE")) {
    const std::string valueName = sw.has("/V") ? sw.get("/V") : "";
    const auto v = key.value.queryValue(valueName);
    if (!v.ok())
      return failure(v.status);
    std::cout << "\n" << key.value.fullName() << "\n";
    // Show the name as stored, not as typed.
    std::string stored = valueName;
    if (const auto all = key.value.values(); all.ok())
      for (const auto& nv : all.value)
        if (upper(nv.name) == upper(valueName))
          stored = nv.name;
    printValue({stored, v.value});
    std::cout << "\n";
    return 0;
  }
  std::size_t keys = 0;
  if (!queryTree(key.value, sw.has("/S"), keys))
    return failure(Status::NotFound);
  std::cout << "\n";
  return 0;
}

// ---- add ---------------------------------------------------------------------------------------

std::optional<std::uint64_t> parseNumber(const std::string& text, std::uint64_t max) {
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

std::optional<Value> parseData(ValueType type, const std::string& data, const std::string& sep) {
  switch (type) {
  case ValueType::String:
    return Value::string(data);
  case ValueType::ExpandString:
    return Value::expandString(data);
  case ValueType::Dword:
    if (auto n = parseNumber(data.empty() ? "0" : data, 0xFFFFFFFFu))
      return Value::dword(static_cast<std::uint32_t>(*n));
    return std::nullopt;
  case ValueType::Qword:
    if (auto n = parseNumber(data.empty() ? "0" : data, UINT64_MAX))
      return Value::qword(*n);
    return std::nullopt;
  case ValueType::MultiString: {
    std::vector<std::string> parts;
    if (!data.empty()) {
      std::size_t start = 0;
      for (;;) {
        const auto at = data.find(sep, start);
        parts.push_back(data.substr(start, at - start));
        if (at == std::string::npos)
          break;
        start = at + sep.size();
      }
    }
    return Value::multiString(parts);
  }
  case ValueType::Binary:
  case ValueType::None: {
    if (data.size() % 2 != 0)
      return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      std::uint8_t b = 0;
      const auto [end, ec] = std::from_chars(data.data() + i, data.data() + i + 2, b, 16);
      if (ec != std::errc() || end != data.data() + i + 2)
        return std::nullopt;
      bytes.push_back(b);
    }
    Value v = Value::binary(bytes);
    v.type = type;
    return v;
  }
  }
  return std::nullopt;
}

int add(const KeyName& name, const Switches& sw) {
  if (sw.has("/V") && sw.has("/VE"))
    return syntaxError();
  const auto key = registry().createKey(name.hive, name.path);
  if (!key.ok())
    return failure(key.status);
  if (!sw.has("/V") && !sw.has("/VE") && !sw.has("/D") && !sw.has("/T"))
    return success(); // just the key
  const auto type = typeFromName(sw.has("/T") ? sw.get("/T") : "REG_SZ");
  if (!type)
    return syntaxError("Invalid type " + sw.get("/T") + ".");
  const std::string separator = sw.has("/S") ? sw.get("/S") : "\\0";
  if (separator.empty())
    return syntaxError("The separator must not be empty.");
  const auto value = parseData(*type, sw.has("/D") ? sw.get("/D") : "", separator);
  if (!value)
    return syntaxError("Invalid data for " + std::string(typeName(*type)) + ".");
  const Status status = key.value.setValue(sw.has("/V") ? sw.get("/V") : "", *value);
  return status == Status::Ok ? success() : failure(status);
}

// ---- delete ------------------------------------------------------------------------------------

int remove(const KeyName& name, const Switches& sw) {
  const int chosen = sw.has("/V") + sw.has("/VE") + sw.has("/VA");
  if (chosen > 1)
    return syntaxError();
  if (chosen == 0) {
    const Status status = registry().deleteTree(name.hive, name.path);
    return status == Status::Ok ? success() : failure(status);
  }
  const auto key = registry().openKey(name.hive, name.path);
  if (!key.ok())
    return failure(key.status);
  if (sw.has("/VA")) {
    const auto names = key.value.valueNames();
    if (!names.ok())
      return failure(names.status);
    for (const auto& n : names.value)
      if (const Status status = key.value.deleteValue(n); status != Status::Ok)
        return failure(status);
    return success();
  }
  const Status status = key.value.deleteValue(sw.has("/V") ? sw.get("/V") : "");
  return status == Status::Ok ? success() : failure(status);
}

// ---- export ------------------------------------------------------------------------------------

// REG_EXPAND_SZ and REG_MULTI_SZ are exported as Windows writes them: UTF-16LE with terminators.
std::vector<std::uint8_t> utf16le(const std::string& text, bool terminate) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b0;
    std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (n > 1 && i + n <= text.size()) {
      c = b0 & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    } else {
      n = 1;
    }
    i += n;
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
    if (auto n = v.value.asDword()) {
      char buf[32];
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
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.value.type));
    line += type;
  }
  appendHexList(line, v.value.data);
  return line;
}

void exportTree(const Key& key, std::ostream& out) {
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
        registry().openKey(key.hive(), key.path().empty() ? name : key.path() + "\\" + name);
    if (sub.ok())
      exportTree(sub.value, out);
  }
}

int exportKeys(const std::vector<std::string>& args) {
  if (args.size() > 4)
    return syntaxError();
  std::vector<KeyName> roots;
  if (args.size() >= 3) {
    const auto name = parseKey(args[2]);
    if (!name)
      return syntaxError("Invalid key name.");
    roots.push_back(*name);
  } else {
    roots = {{Hive::CurrentUser, ""}, {Hive::ClassesRoot, ""}};
  }
  std::ostringstream text;
  text << "Windows Registry Editor Version 5.00\n\n";
  for (const auto& root : roots) {
    const auto key = registry().openKey(root.hive, root.path);
    if (!key.ok()) {
      if (args.size() >= 3)
        return failure(key.status);
      continue; // an empty registry exports as just the header
    }
    exportTree(key.value, text);
  }
  if (args.size() == 4) {
    std::ofstream file(args[3], std::ios::binary | std::ios::trunc);
    file << text.str();
    if (!file.flush())
      return syntaxError("Cannot write " + args[3] + ".");
    return success();
  }
  std::cout << text.str();
  return 0;
}

// ---- import ------------------------------------------------------------------------------------

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// NUL-terminated UTF-16LE strings back to UTF-8; text after the last NUL counts as one more.
std::vector<std::string> fromUtf16le(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit == 0) {
      out.push_back(std::move(current));
      current.clear();
      open = false;
      continue;
    }
    open = true;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    appendUtf8(unit, current);
  }
  if (open)
    out.push_back(std::move(current));
  return out;
}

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
    if (!s || !text.empty())
      return std::nullopt;
    return Value::string(*s);
  }
  if (text.rfind("dword:", 0) == 0) {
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
    return Value::expandString(strings.empty() ? "" : strings.front());
  }
  if (type == static_cast<unsigned>(ValueType::MultiString)) {
    auto strings = fromUtf16le(*bytes);
    if (!strings.empty() && strings.back().empty())
      strings.pop_back(); // the list's closing NUL
    return Value::multiString(strings);
  }
  return Value{static_cast<ValueType>(type), *bytes};
}

int importFile(const std::vector<std::string>& args) {
  if (args.size() != 3)
    return syntaxError();
  std::ifstream in(args[2], std::ios::binary);
  if (!in)
    return syntaxError("Cannot read " + args[2] + ".");
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (all.rfind("\xEF\xBB\xBF", 0) == 0)
    all.erase(0, 3);
  if (all.rfind("\xFF\xFE", 0) == 0)
    return syntaxError("The file is UTF-16; save it as UTF-8 first.");

  // Lines, with hex data continued over lines ending in "\" joined back together.
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream text(all);
  std::string line;
  int number = 0;
  bool continued = false;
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
  auto bad = [&](int at, const std::string& why) {
    return syntaxError("Line " + std::to_string(at) + ": " + why);
  };
  for (const auto& [at, entry] : lines) {
    if (entry.empty() || entry.front() == ';')
      continue;
    if (!sawHeader) {
      if (entry != "Windows Registry Editor Version 5.00" && entry != "REGEDIT4")
        return bad(at, "not a registry file.");
      sawHeader = true;
      continue;
    }
    if (entry.front() == '[') {
      if (entry.back() != ']')
        return bad(at, "a key line must end with ].");
      const bool remove = entry.size() > 1 && entry[1] == '-';
      const auto name =
          parseKey(std::string_view(entry).substr(remove ? 2 : 1, entry.size() - (remove ? 3 : 2)));
      if (!name)
        return bad(at, "invalid key name.");
      current.reset();
      if (remove) {
        const Status status = registry().deleteTree(name->hive, name->path);
        if (status != Status::Ok && status != Status::NotFound)
          return failure(status);
        continue;
      }
      auto key = registry().createKey(name->hive, name->path);
      if (!key.ok())
        return failure(key.status);
      current = key.value;
      continue;
    }
    if (!current)
      return bad(at, "a value comes before any key.");
    std::string_view rest = entry;
    std::string valueName;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (auto quoted = unquote(rest)) {
      valueName = *quoted;
    } else {
      return bad(at, "a value name must be @ or a quoted text.");
    }
    if (rest.empty() || rest.front() != '=')
      return bad(at, "= expected after the value name.");
    rest.remove_prefix(1);
    if (rest == "-") {
      const Status status = current->deleteValue(valueName);
      if (status != Status::Ok && status != Status::NotFound)
        return failure(status);
      continue;
    }
    const auto value = parseRegData(rest);
    if (!value)
      return bad(at, "unreadable data.");
    if (const Status status = current->setValue(valueName, *value); status != Status::Ok)
      return failure(status);
  }
  if (!sawHeader)
    return syntaxError("The file is not a registry file.");
  return success();
}

int protect(const KeyName& name, bool on) {
  const Status status = registry().setProtected(name.hive, name.path, on);
  return status == Status::Ok ? success() : failure(status);
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2)
    return syntaxError();
  const std::string command = upper(args[1]);
  if (command == "/?" || command == "-H" || command == "--HELP") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "EXPORT")
    return exportKeys(args);
  if (command == "IMPORT")
    return importFile(args);
  if (args.size() < 3)
    return syntaxError();
  const auto key = parseKey(args[2]);
  if (!key)
    return syntaxError("Invalid key name.");
  if (command == "QUERY") {
    const auto sw = parseSwitches(args, 3, {"/V"}, {"/VE", "/S"});
    return sw ? query(*key, *sw) : syntaxError();
  }
  if (command == "ADD") {
    const auto sw = parseSwitches(args, 3, {"/V", "/T", "/S", "/D"}, {"/VE", "/F"});
    return sw ? add(*key, *sw) : syntaxError();
  }
  if (command == "DELETE") {
    const auto sw = parseSwitches(args, 3, {"/V"}, {"/VE", "/VA", "/F"});
    return sw ? remove(*key, *sw) : syntaxError();
  }
  if (command == "PROTECT" || command == "UNPROTECT")
    return args.size() == 3 ? protect(*key, command == "PROTECT") : syntaxError();
  return syntaxError();
}
