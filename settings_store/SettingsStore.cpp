/*
 * Wraps registry reads and writes of string values and turns stored text into integers. The free
 * functions take any hive, while the SettingsStore methods always use HKEY_CURRENT_USER. Missing
 * keys or values read as "". Wrong-typed data, refused writes and malformed numbers throw
 * SettingsError.
 */
#include "settings_store/SettingsStore.h"

#include <charconv>

namespace kx::settings_store {

using registry::Hive;
using registry::Status;
using registry::Value;

bool WriteRegString(const registry::Registry& registry, Hive hive, std::string_view keyPath,
                    std::string_view valueName, std::string_view text) {
  // createKey opens the key or makes it, so writing into a new settings key needs no separate
  // step.
  const auto key = registry.createKey(hive, keyPath);
  if (!key.ok())
    return false;
  if (key.value.setValue(valueName, Value::string(text)) != Status::Ok)
    throw SettingsError("Failed to set data for '" + std::string(valueName) + "'");
  return true;
}

std::string ReadRegString(const registry::Registry& registry, Hive hive, std::string_view keyPath,
                          std::string_view valueName) {
  const auto key = registry.openKey(hive, keyPath);
  if (!key.ok())
    return {};
  const auto value = key.value.queryValue(valueName);
  // Absent, unreadable and zero-length values all mean nothing is stored; only data of the
  // wrong type is an error.
  if (!value.ok() || value.value.data.empty())
    return {};
  if (!value.value.isString())
    throw SettingsError("Invalid data type for '" + std::string(valueName) + "'");
  return value.value.text();
}

void SettingsStore::WriteIniToReg(std::string_view keyPath, std::string_view valueName,
                                  std::string_view text) const {
  // A key that cannot be opened or created: nothing is written, silently.
  WriteRegString(registry_, Hive::CurrentUser, keyPath, valueName, text);
}

std::string SettingsStore::ReadIniFromReg(std::string_view keyPath,
                                          std::string_view valueName) const {
  return ReadRegString(registry_, Hive::CurrentUser, keyPath, valueName);
}

std::optional<int> SettingsStore::ReadIntFromReg(std::string_view keyPath,
                                                 std::string_view valueName) const {
  // Empty means nothing is stored and gives no value; any other text goes through StrToInt, which
  // may throw.
  const std::string text = ReadIniFromReg(keyPath, valueName);
  if (text.empty())
    return std::nullopt;
  return StrToInt(text);
}

int StrToInt(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a minus sign but no plus sign.
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  int number = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, ec] = std::from_chars(digits.data(), last, number, 10);
  // A lone sign or no text at all is not a number: "", "+" and "-" all throw.
  const bool signOnly = digits.empty() || (digits.front() == '-' && digits.size() == 1);
  // Also rejected: trailing characters as in "12a", values outside int, and "+-5", which
  // from_chars would otherwise read as -5 once the plus is removed.
  if (signOnly || ec != std::errc() || end != last || (text.front() == '+' && digits[0] == '-'))
    throw SettingsError("'" + std::string(text) + "' is not a valid integer value");
  return number;
}

} // namespace kx::settings_store
