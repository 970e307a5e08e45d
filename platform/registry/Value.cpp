// Typed values and the names of types, statuses and hives.

#include "platform/registry/Registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kx::registry {

namespace {

// The bytes as they are, with no terminator: "abc" gives 3 bytes.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Lowest byte first: dword(0x01020304) gives 04 03 02 01.
template <class T> std::vector<std::uint8_t> littleEndian(T number) {
  std::vector<std::uint8_t> out(sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return out;
}

// Only data of exactly sizeof(T) bytes decodes, so a 3-byte REG_DWORD yields nothing rather than a
// partial number. Each byte is widened to T before the shift, so shifts up to 56 stay within a
// 64-bit type.
template <class T> std::optional<T> fromLittleEndian(const std::vector<std::uint8_t>& data) {
  if (data.size() != sizeof(T))
    return std::nullopt;
  T number = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    number |= static_cast<T>(data[i]) << (8 * i);
  return number;
}

// typeName and typeFromName both scan this table, which has one entry for each ValueType.
constexpr std::array<std::pair<ValueType, std::string_view>, 7> kTypeNames = {{
    {ValueType::None, "REG_NONE"},
    {ValueType::String, "REG_SZ"},
    {ValueType::ExpandString, "REG_EXPAND_SZ"},
    {ValueType::Binary, "REG_BINARY"},
    {ValueType::Dword, "REG_DWORD"},
    {ValueType::MultiString, "REG_MULTI_SZ"},
    {ValueType::Qword, "REG_QWORD"},
}};

// Compares ASCII letters only. The four-iterator std::equal makes texts of different lengths
// unequal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

} // namespace

Value Value::string(std::string_view text) {
  return {ValueType::String, bytesOf(text)};
}

Value Value::expandString(std::string_view text) {
  return {ValueType::ExpandString, bytesOf(text)};
}

Value Value::dword(std::uint32_t number) {
  return {ValueType::Dword, littleEndian(number)};
}

Value Value::qword(std::uint64_t number) {
  return {ValueType::Qword, littleEndian(number)};
}

Value Value::binary(std::span<const std::uint8_t> bytes) {
  return {ValueType::Binary, {bytes.begin(), bytes.end()}};
}

// multiString({"a", "bc"}) gives 61 00 62 63 00. An empty string adds a lone NUL, and an empty
// list gives no bytes.
Value Value::multiString(const std::vector<std::string>& strings) {
  Value v{ValueType::MultiString, {}};
  for (const auto& s : strings) {
    v.data.insert(v.data.end(), s.begin(), s.end());
    v.data.push_back(0);
  }
  return v;
}

std::string Value::text() const {
  return {data.begin(), data.end()};
}

std::optional<std::uint32_t> Value::asDword() const {
  if (type != ValueType::Dword)
    return std::nullopt;
  return fromLittleEndian<std::uint32_t>(data);
}

std::optional<std::uint64_t> Value::asQword() const {
  if (type != ValueType::Qword)
    return std::nullopt;
  return fromLittleEndian<std::uint64_t>(data);
}

// Each NUL ends one string, so 61 00 00 gives {"a", ""}, and the output of multiString decodes
// back to its input.
std::vector<std::string> Value::strings() const {
  std::vector<std::string> out;
  std::string current;
  for (std::uint8_t b : data) {
    if (b == 0) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(b));
    }
  }
  // Data written by hand may lack the last terminator; the text after the last NUL still counts.
  if (!current.empty())
    out.push_back(std::move(current));
  return out;
}

// A number outside the table, such as a ValueType cast from 5, gives "REG_UNKNOWN".
std::string_view typeName(ValueType type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type)
      return name;
  return "REG_UNKNOWN";
}

// Matching ignores ASCII case, so "reg_sz" gives String.
std::optional<ValueType> typeFromName(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (equalsIgnoringCase(n, name))
      return t;
  return std::nullopt;
}

std::string_view describe(Status status) {
  switch (status) {
  case Status::Ok:
    return "The operation completed successfully.";
  case Status::NotFound:
    return "The system was unable to find the specified registry key or value.";
  case Status::AccessDenied:
    return "Access is denied.";
  case Status::InvalidName:
    return "Invalid key or value name.";
  case Status::KeyDeleted:
    return "The key was deleted while it was open.";
  case Status::StoreUnavailable:
    return "The registry file is not available.";
  case Status::StoreError:
    return "The registry file could not be read or written.";
  }
  // Reached only for a Status value outside the named enumerators.
  return "Unknown error.";
}

// Any hive other than CurrentUser gives the classes root name.
std::string_view hiveName(Hive hive) {
  return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT";
}

} // namespace kx::registry
