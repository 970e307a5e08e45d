#pragma once
// The registry as people read and type it: key names spelled as reg.exe spells them, numbers,
// and the .reg file format of regedit ("Windows Registry Editor Version 5.00"). Used by
// kestrix-reg; tests may seed a registry from a .reg text with importRegFile.

#include "platform/registry/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::registry {

struct KeyName {
  Hive hive = Hive::CurrentUser;
  std::string path;
};

// "HKEY_CURRENT_USER\path", "HKCU\path", "HKEY_CLASSES_ROOT\path", "HKCR\path" (the root in
// any letter case; a bare root names the hive). Other roots give nothing.
std::optional<KeyName> parseKeyName(std::string_view text);

// A decimal number or a hexadecimal one after "0x", not above `max`.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max);

// The keys with everything below them as a .reg file, in UTF-8. Strings are quoted, REG_DWORD
// is "dword:", other types "hex:" / "hex(n):" byte lists (REG_EXPAND_SZ and REG_MULTI_SZ in
// UTF-16LE, as Windows writes them), broken into lines of at most 80 characters. A key that
// cannot be opened stops the export with its status.
Result<std::string> exportRegFile(const Registry& registry, const std::vector<KeyName>& roots);

struct ImportResult {
  Status status = Status::Ok; // a registry failure, which stops the import
  int line = 0;               // the line that stopped the import, 0 when none did
  std::string error;          // what was wrong with that line
  bool ok() const { return status == Status::Ok && error.empty(); }
};

// Applies a .reg text (UTF-8, with or without a byte-order mark): "[KEY]" creates the key,
// "[-KEY]" deletes its tree, "name"=data and @=data set values, "name"=- deletes one. Hex data
// may continue over lines ending in "\". Lines before the one that stops the import stay
// applied.
ImportResult importRegFile(const Registry& registry, std::string_view text);

} // namespace kx::registry
