#pragma once
// The two accessors through which every window reads and writes its settings, all of them
// string values below HKEY_CURRENT_USER (the names are in RegistryNames.h).
//
// Nothing is cached: every read goes to the registry when the value is needed and every write
// goes out at once. An absent key, an absent value and a value of zero length all read as "".
//
// A value of another type than a string, a write the registry refuses and a stored number that
// is not a decimal integer throw SettingsError with the text the user sees; the accessors do
// not catch it, so it ends the operation in progress and reaches the program's general error
// report, which shows the text in a message box.

#include "platform/registry/Registry.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx::settings_store {

class SettingsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class SettingsStore {
public:
  // The settings in the user's registry (Registry::defaultFile()).
  SettingsStore() = default;
  explicit SettingsStore(registry::Registry registry) : registry_(std::move(registry)) {}

  // Opens `keyPath` (relative to HKEY_CURRENT_USER, such as "SOFTWARE\Qel\Kestrix v2.0\HistoryDir")
  // creating it and any missing parents, and writes `text` as REG_SZ under `valueName`. A key
  // that cannot be opened or created makes this do nothing, silently. A refused write throws
  // "Failed to set data for '<valueName>'".
  void WriteIniToReg(std::string_view keyPath, std::string_view valueName,
                     std::string_view text) const;

  // The string stored under `valueName` in `keyPath` (opened without creating it), or "" when the
  // key or the value is absent or empty. A non-empty value that is not REG_SZ or REG_EXPAND_SZ
  // throws "Invalid data type for '<valueName>'".
  std::string ReadIniFromReg(std::string_view keyPath, std::string_view valueName) const;

  // ReadIniFromReg followed by StrToInt: nothing when the value is empty (the reader keeps its
  // default), the number otherwise; throws like StrToInt.
  std::optional<int> ReadIntFromReg(std::string_view keyPath, std::string_view valueName) const;

  const registry::Registry& registry() const { return registry_; }

private:
  registry::Registry registry_;
};

// The two accessors for any hive, with the same results and errors; the association code uses
// them on HKEY_CLASSES_ROOT. WriteRegString says whether the key could be opened or created
// (false: nothing was written); a refused write throws as WriteIniToReg does.
bool WriteRegString(const registry::Registry& registry, registry::Hive hive,
                    std::string_view keyPath, std::string_view valueName, std::string_view text);
std::string ReadRegString(const registry::Registry& registry, registry::Hive hive,
                          std::string_view keyPath, std::string_view valueName);

// A decimal integer with an optional sign, in the range of a 32-bit int; anything else
// (blanks, an empty text, hex, out of range) throws "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

} // namespace kx::settings_store
