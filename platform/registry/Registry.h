#pragma once
// The registry: two hives (HKEY_CURRENT_USER and HKEY_CLASSES_ROOT) of keys holding typed
// values, kept in one SQLite file.
//
// The file is $XDG_CONFIG_HOME/kestrix/registry.sqlite (~/.config/... when XDG_CONFIG_HOME is
// unset); KESTRIX_REGISTRY names another file. Registry::defaultFile() applies these rules.
//
// Every access opens the file, runs one short transaction and closes it again, so two running
// copies of the program never corrupt the file: a copy that finds the file locked waits up to
// ten seconds, and the last writer wins. A Key is a handle, not an open connection; holding one
// costs nothing and closing it is implicit.
//
// Key paths use "\" between components; a leading or trailing "\" is ignored, so "\.zip" and
// ".zip" name the same key. Key and value names compare without regard to letter case, as
// Windows does; the spelling used when a name was first created is the one enumeration shows.
// The empty value name is the key's default (unnamed) value.
//
// A file that is not one of our registry databases (garbage, a truncated file, another
// program's SQLite database) is never written to: reads find nothing, writes do nothing and
// return StoreUnavailable, and one line on standard error names the file. A missing file reads
// as a new registry and is created, with its folder, by the first write.
//
// A new registry holds what the system registers on Windows and the program reads: the display
// name of the drives folder, HKEY_CLASSES_ROOT\CLSID\{20D04FE0-3AEA-1069-A2D8-08002B30309D}
// = "Computer".
//
// A key can be marked protected, our stand-in for a key whose access rights deny writing (the
// classes hive of a user without administrator rights): a protected key and every key below
// it refuse new subkeys, value changes and deletion with AccessDenied; reading is unaffected.
//
// Registry and Key are cheap to copy (copies share one file name) and may be used from several
// threads, since every call opens its own connection. All calls return their result as a
// value; nothing throws except on allocation failure.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx::registry {

enum class Hive { CurrentUser, ClassesRoot };

// The registry's value types, numbered as Windows numbers them.
enum class ValueType : std::uint32_t {
  None = 0,         // REG_NONE
  String = 1,       // REG_SZ
  ExpandString = 2, // REG_EXPAND_SZ (kept unexpanded)
  Binary = 3,       // REG_BINARY
  Dword = 4,        // REG_DWORD
  MultiString = 7,  // REG_MULTI_SZ
  Qword = 11,       // REG_QWORD
};

enum class Status {
  Ok,
  NotFound,         // the key or value does not exist
  AccessDenied,     // the key is protected against writing
  InvalidName,      // empty or over-long key component (255), over-long value name (16,383)
  KeyDeleted,       // the key this handle names was deleted after it was opened
  StoreUnavailable, // the file is not a registry database or cannot be opened; see above
  StoreError,       // the database failed (locked longer than the busy timeout, I/O, disk full)
};

// A short English description of a status, for messages of the command-line tool.
std::string_view describe(Status status);

// "REG_SZ", "REG_DWORD", ... and back (the latter ignores letter case).
std::string_view typeName(ValueType type);
std::optional<ValueType> typeFromName(std::string_view name);

// A typed value. Strings are UTF-8 without a terminator; numbers are little-endian; a
// multi-string is each string followed by one NUL.
struct Value {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;

  static Value string(std::string_view text);
  static Value expandString(std::string_view text);
  static Value dword(std::uint32_t number);
  static Value qword(std::uint64_t number);
  static Value binary(std::span<const std::uint8_t> bytes);
  static Value multiString(const std::vector<std::string>& strings);

  bool isString() const { return type == ValueType::String || type == ValueType::ExpandString; }
  // The data as text, whatever the type (the bytes as they are).
  std::string text() const;
  // The number of a REG_DWORD / REG_QWORD of the right size; nothing otherwise.
  std::optional<std::uint32_t> asDword() const;
  std::optional<std::uint64_t> asQword() const;
  // The strings of a REG_MULTI_SZ.
  std::vector<std::string> strings() const;

  friend bool operator==(const Value&, const Value&) = default;
};

struct NamedValue {
  std::string name; // spelled as first created
  Value value;
};

template <class T> struct Result {
  Status status = Status::Ok;
  T value{};
  bool ok() const { return status == Status::Ok; }
};

namespace detail {
class Store;
}

// A handle to one key. Default-constructed handles are closed and every call on them returns
// NotFound.
class Key {
public:
  Key() = default;

  bool isOpen() const { return store_ != nullptr; }
  Hive hive() const { return hive_; }
  // The key's path below its hive, components spelled as stored ("" for the hive itself).
  const std::string& path() const { return path_; }
  // "HKEY_CURRENT_USER\SOFTWARE\..." as reg.exe prints it.
  std::string fullName() const;

  Result<Value> queryValue(std::string_view name) const;
  Status setValue(std::string_view name, const Value& value) const;
  Status deleteValue(std::string_view name) const;
  // Values in the order they were first created; subkeys in name order.
  Result<std::vector<NamedValue>> values() const;
  Result<std::vector<std::string>> valueNames() const;
  Result<std::vector<std::string>> subkeyNames() const;

  // Forgets the handle; it then behaves as a default-constructed one.
  void close() { *this = Key(); }

private:
  friend class Registry;
  Key(std::shared_ptr<const detail::Store> store, Hive hive, std::int64_t id, std::string path)
      : store_(std::move(store)), hive_(hive), id_(id), path_(std::move(path)) {}

  std::shared_ptr<const detail::Store> store_;
  Hive hive_ = Hive::CurrentUser;
  std::int64_t id_ = 0;
  std::string path_;
};

class Registry {
public:
  // The registry kept in `file`; nothing is opened until the first access.
  explicit Registry(std::filesystem::path file);
  // The registry at defaultFile().
  Registry();

  // KESTRIX_REGISTRY when set and not empty, else $XDG_CONFIG_HOME/kestrix/registry.sqlite,
  // else $HOME/.config/kestrix/registry.sqlite.
  static std::filesystem::path defaultFile();

  const std::filesystem::path& file() const;

  // Opens the key for writing, creating it and any missing parents. A protected key, or a
  // missing key below a protected one, gives AccessDenied. An empty path opens the hive.
  Result<Key> createKey(Hive hive, std::string_view path) const;
  // Opens an existing key without creating anything.
  Result<Key> openKey(Hive hive, std::string_view path) const;
  // Deletes the key with all its subkeys and values. The hive itself cannot be deleted.
  Status deleteTree(Hive hive, std::string_view path) const;
  // Marks an existing key protected or not (see the top of this file).
  Status setProtected(Hive hive, std::string_view path, bool isProtected) const;
  Result<bool> isProtected(Hive hive, std::string_view path) const;

private:
  std::shared_ptr<const detail::Store> store_;
};

// "HKEY_CURRENT_USER" / "HKEY_CLASSES_ROOT".
std::string_view hiveName(Hive hive);

} // namespace kx::registry
