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

#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace kx::registry;

namespace {

// Printed by main for "/?", "-h" or "--help" in any letter case (main upper-cases the command
// first), with exit code 0 and no registry access.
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

// Upper-cases byte by byte through unsigned char, so UTF-8 bytes above 127 pass through unchanged
// under the default C locale; commands, switches and value names are compared case-blind through
// it.
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Every argument problem ends here: the reason goes to standard error and the exit code is 1.
int syntaxError(const std::string& why = "Invalid syntax.") {
  std::cerr << "ERROR: " << why << "\nType \"kestrix-reg /?\" for usage.\n";
  return 1;
}

// Registry failures print the status text from describe and give exit code 1, the same code as a
// syntax error.
int failure(Status status) {
  std::cerr << "ERROR: " << describe(status) << "\n";
  return 1;
}

int success() {
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// The switches after KEY; a switch named in `withArgument` takes the next word.
struct Switches {
  // Keyed by the upper-cased switch name with a leading "/"; a flag maps to an empty string, so
  // only its presence counts.
  std::map<std::string, std::string> values;
  bool has(const std::string& name) const { return values.count(name) != 0; }
  const std::string& get(const std::string& name) const { return values.at(name); }
};

// Each word from `from` on is upper-cased and a leading "-" becomes "/", so "-v" and "/V" are one
// switch; e.g. ["-v","Name","/s"] with withArgument {"/V"} and flags {"/S"} gives
// {"/V":"Name","/S":""}.
std::optional<Switches> parseSwitches(const std::vector<std::string>& args, std::size_t from,
                                      const std::vector<std::string>& withArgument,
                                      const std::vector<std::string>& flags) {
  Switches sw;
  for (std::size_t i = from; i < args.size(); ++i) {
    std::string name = upper(args[i]);
    if (!name.empty() && name[0] == '-')
      name[0] = '/';
    // A repeated switch, such as "/v a -V b", fails the whole parse.
    if (sw.has(name))
      return std::nullopt;
    if (std::find(withArgument.begin(), withArgument.end(), name) != withArgument.end()) {
      if (i + 1 >= args.size())
        return std::nullopt;
      // The argument is kept as typed, not upper-cased, and ++i skips it, so a word that looks
      // like a switch is still taken as data.
      sw.values[name] = args[++i];
    } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      sw.values[name] = "";
    } else {
      return std::nullopt;
    }
  }
  return sw;
}

// Two upper-case hex digits per byte with no separator, e.g. {0x0A, 0xFF} gives "0AFF".
std::string hexBytes(const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Query text for a value's data: strings as stored, numbers as 0x-hex, multi-strings joined by
// backslash-0; every other type, and a DWORD or QWORD that asDword or asQword cannot read, falls
// through to hex bytes.
std::string shown(const Value& v) {
  // Room for "0x", at most 16 hex digits of a 64-bit number and the terminator.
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

// The default (empty-named) value is printed as "(Default)"; fields are separated by four spaces.
void printValue(const NamedValue& v) {
  std::cout << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << typeName(v.value.type)
            << "    " << shown(v.value) << "\n";
}

// One Registry, built on first call from defaultFile, so $KESTRIX_REGISTRY is read then; every
// command shares it.
Registry& registry() {
  static Registry reg;
  return reg;
}

// ---- query -----------------------------------------------------------------------------------

bool queryTree(const Key& key, bool recursive, std::size_t& keys) {
  // Prints the key's name and values, then either walks each subkey depth-first (recursive) or
  // lists their full names; returns false only when this key's own listing fails, and `keys`
  // counts each key printed.
  const auto values = key.values();
  const auto subkeys = key.subkeyNames();
  if (!values.ok() || !subkeys.ok())
    return false;
  ++keys;
  std::cout << "\n" << key.fullName() << "\n";
  for (const auto& v : values.value)
    printValue(v);
  for (const auto& name : subkeys.value) {
    // At a hive root the path is empty, so the child path gets no leading backslash.
    const std::string path = key.path().empty() ? name : key.path() + "\\" + name;
    if (recursive) {
      const auto sub = registry().openKey(key.hive(), path);
      // A subkey that cannot be opened, for instance one deleted after the listing, is skipped,
      // and a failed recursive call is ignored.
      if (sub.ok())
        queryTree(sub.value, true, keys);
    } else {
      // The address comparison finds the first subkey, so a single blank line separates the values
      // from the subkey list.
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
    // /ve stands for the empty name, the default value.
    const std::string valueName = sw.has("/V") ? sw.get("/V") : "";
    const auto v = key.value.queryValue(valueName);
    if (!v.ok())
      return failure(v.status);
    std::cout << "\n" << key.value.fullName() << "\n";
    // Show the name as stored, not as typed.
    std::string stored = valueName;
    // queryValue matches names case-blind, so the typed spelling can differ from the stored one;
    // this scan restores it, e.g. typed "PATH" prints as "Path". If the listing fails, the typed
    // name is printed.
    if (const auto all = key.value.values(); all.ok())
      for (const auto& nv : all.value)
        if (upper(nv.name) == upper(valueName))
          stored = nv.name;
    printValue({stored, v.value});
    std::cout << "\n";
    return 0;
  }
  std::size_t keys = 0;
  // Whatever the underlying status, a failed listing is reported as NotFound.
  if (!queryTree(key.value, sw.has("/S"), keys))
    return failure(Status::NotFound);
  std::cout << "\n";
  return 0;
}

// ---- add ---------------------------------------------------------------------------------------

std::optional<Value> parseData(ValueType type, const std::string& data, const std::string& sep) {
  // Turns /d text into a Value of the chosen type; nullopt means the text does not fit that type.
  switch (type) {
  case ValueType::String:
    return Value::string(data);
  case ValueType::ExpandString:
    return Value::expandString(data);
  case ValueType::Dword:
    // Without /d the number is 0; parseNumber rejects anything above 0xFFFFFFFF, so "0x100000000"
    // fails instead of being cut short.
    if (auto n = parseNumber(data.empty() ? "0" : data, 0xFFFFFFFFu))
      return Value::dword(static_cast<std::uint32_t>(*n));
    return std::nullopt;
  case ValueType::Qword:
    if (auto n = parseNumber(data.empty() ? "0" : data, UINT64_MAX))
      return Value::qword(*n);
    return std::nullopt;
  case ValueType::MultiString: {
    std::vector<std::string> parts;
    // Empty data gives an empty list, not one empty string; otherwise empty pieces are kept, so
    // "a\0\0b" with the default separator gives "a", "", "b".
    if (!data.empty()) {
      std::size_t start = 0;
      for (;;) {
        const auto at = data.find(sep, start);
        // When no separator is left, at is npos and substr takes the rest of the string.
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
    // Two hex digits per byte, so an odd length cannot be valid.
    if (data.size() % 2 != 0)
      return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      std::uint8_t b = 0;
      const auto [end, ec] = std::from_chars(data.data() + i, data.data() + i + 2, b, 16);
      // Requiring end to land two characters on rejects a pair with only one hex digit, e.g. "A-"
      // stops after "A".
      if (ec != std::errc() || end != data.data() + i + 2)
        return std::nullopt;
      bytes.push_back(b);
    }
    Value v = Value::binary(bytes);
    // REG_NONE reuses the binary parsing and keeps the raw bytes under its own type.
    v.type = type;
    return v;
  }
  }
  return std::nullopt;
}

// The key is created before the type and data are checked, so an invalid /t or /d still leaves the
// key in place.
int add(const KeyName& name, const Switches& sw) {
  if (sw.has("/V") && sw.has("/VE"))
    return syntaxError();
  const auto key = registry().createKey(name.hive, name.path);
  if (!key.ok())
    return failure(key.status);
  // With none of /v, /ve, /d and /t, add only makes sure the key exists; /s or /f alone also ends
  // here.
  if (!sw.has("/V") && !sw.has("/VE") && !sw.has("/D") && !sw.has("/T"))
    return success(); // just the key
  // Without /t the type is REG_SZ; a rejected name is echoed as typed in the error.
  const auto type = typeFromName(sw.has("/T") ? sw.get("/T") : "REG_SZ");
  if (!type)
    return syntaxError("Invalid type " + sw.get("/T") + ".");
  // The default separator is the two characters backslash and 0, not a NUL byte.
  const std::string separator = sw.has("/S") ? sw.get("/S") : "\\0";
  if (separator.empty())
    return syntaxError("The separator must not be empty.");
  const auto value = parseData(*type, sw.has("/D") ? sw.get("/D") : "", separator);
  if (!value)
    return syntaxError("Invalid data for " + std::string(typeName(*type)) + ".");
  // /f is accepted but never read here: setValue replaces an existing value of the same name
  // without asking.
  const Status status = key.value.setValue(sw.has("/V") ? sw.get("/V") : "", *value);
  return status == Status::Ok ? success() : failure(status);
}

// ---- delete ------------------------------------------------------------------------------------

int remove(const KeyName& name, const Switches& sw) {
  // Each has() counts as 0 or 1, so more than one of /v, /ve and /va is a syntax error.
  const int chosen = sw.has("/V") + sw.has("/VE") + sw.has("/VA");
  if (chosen > 1)
    return syntaxError();
  if (chosen == 0) {
    // With no value switch the key and everything below it go; deleteTree refuses an empty path,
    // so a bare hive root gives InvalidName.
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
    // Each deleteValue is its own transaction, so a failure stops the loop with the earlier
    // deletions kept; subkeys are untouched.
    for (const auto& n : names.value)
      if (const Status status = key.value.deleteValue(n); status != Status::Ok)
        return failure(status);
    return success();
  }
  const Status status = key.value.deleteValue(sw.has("/V") ? sw.get("/V") : "");
  return status == Status::Ok ? success() : failure(status);
}

// ---- export, import -----------------------------------------------------------------------------

int exportKeys(const std::vector<std::string>& args) {
  // Accepts the program name, "export", then an optional KEY and an optional FILE.
  if (args.size() > 4)
    return syntaxError();
  std::vector<KeyName> roots;
  if (args.size() >= 3) {
    const auto name = parseKeyName(args[2]);
    if (!name)
      return syntaxError("Invalid key name.");
    roots.push_back(*name);
  } else {
    // With no KEY both hives are exported whole; an empty path names the hive itself.
    roots = {{Hive::CurrentUser, ""}, {Hive::ClassesRoot, ""}};
  }
  const auto text = exportRegFile(registry(), roots);
  if (!text.ok())
    return failure(text.status);
  if (args.size() == 4) {
    // Binary mode writes the UTF-8 text byte for byte; trunc replaces any existing file.
    std::ofstream file(args[3], std::ios::binary | std::ios::trunc);
    file << text.value;
    // A file that failed to open leaves the stream failed, so that case is caught here as well as
    // a failed write.
    if (!file.flush())
      return syntaxError("Cannot write " + args[3] + ".");
    return success();
  }
  std::cout << text.value;
  return 0;
}

int importFile(const std::vector<std::string>& args) {
  // Exactly the program name, "import" and FILE.
  if (args.size() != 3)
    return syntaxError();
  std::ifstream in(args[2], std::ios::binary);
  if (!in)
    return syntaxError("Cannot read " + args[2] + ".");
  // The whole file is read as raw bytes; the byte-order mark is left for importRegFile to handle.
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const ImportResult result = importRegFile(registry(), all);
  // A registry failure is reported before a parse error on a line.
  if (result.status != Status::Ok)
    return failure(result.status);
  if (!result.error.empty())
    return syntaxError("Line " + std::to_string(result.line) + ": " + result.error);
  return success();
}

int protect(const KeyName& name, bool on) {
  // The flag is set on this key only; writes below it are refused because Registry checks every
  // ancestor's flag.
  const Status status = registry().setProtected(name.hive, name.path, on);
  return status == Status::Ok ? success() : failure(status);
}

} // namespace

int main(int argc, char** argv) {
  // argv is copied with the program name at index 0, so the command sits at 1, KEY at 2 and
  // switches from 3 on.
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2)
    return syntaxError();
  const std::string command = upper(args[1]);
  if (command == "/?" || command == "-H" || command == "--HELP") {
    std::cout << kUsage;
    return 0;
  }
  // Export and import come before KEY parsing because for them the third word is optional or is a
  // file name.
  if (command == "EXPORT")
    return exportKeys(args);
  if (command == "IMPORT")
    return importFile(args);
  if (args.size() < 3)
    return syntaxError();
  const auto key = parseKeyName(args[2]);
  if (!key)
    return syntaxError("Invalid key name.");
  if (command == "QUERY") {
    // Each command gets its own switch sets; /s is a flag for query but takes an argument for add.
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
