#pragma once
// The registry file: one connection and one transaction per access, the schema, and the guard
// that keeps us from ever writing into a file that is not ours.

#include "platform/registry/Registry.h"
#include "platform/registry/Sqlite.h"

#include <atomic>
#include <functional>
#include <optional>

namespace kx::registry::detail {

// Ids of the two hive keys; every other key descends from one of them.
constexpr std::int64_t kCurrentUserId = 1;
constexpr std::int64_t kClassesRootId = 2;
inline std::int64_t hiveId(Hive hive) {
  return hive == Hive::CurrentUser ? kCurrentUserId : kClassesRootId;
}

// Windows' limits: 255 characters per key name, 16,383 per value name.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// The name in the form used for case-insensitive lookup (Unicode upper case, as Windows
// compares names).
std::string fold(std::string_view name);
// Appends the UTF-8 form of one code point.
void appendUtf8(char32_t c, std::string& out);
// Number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view text);
// The components of a key path; nothing when one is empty or too long.
std::optional<std::vector<std::string>> splitPath(std::string_view path);

// Thrown by transaction bodies on an SQLite failure; run() turns it into a Status.
struct SqlFailure {
  int code;
};
// Throws SqlFailure unless `rc` is one of the accepted codes.
void check(int rc, int accepted = SQLITE_OK);

enum class Access { Read, Write };

class Store {
public:
  explicit Store(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // Runs `body` inside one transaction on a fresh connection. A write transaction is committed
  // when `body` returns Ok and rolled back otherwise. A read of a registry that does not exist
  // yet sees a new, empty registry without touching the disk; a write creates the file and its
  // folder.
  Status run(Access access, const std::function<Status(Connection&)>& body) const;

private:
  Status unavailable(const std::string& why) const;
  Status failed(const Connection& db, int code) const;
  Status checkSchema(Connection& db, Access access) const;
  Status runOnFreshRegistry(const std::function<Status(Connection&)>& body) const;

  std::filesystem::path file_;
  mutable std::atomic<bool> warned_{false};
};

} // namespace kx::registry::detail
