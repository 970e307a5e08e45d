/*
 * Wraps the SQLite C calls that the registry store uses in two owning handles. Statement prepares
 * one SQL text, binds parameters, steps and reads columns, and finalizes itself. Connection opens
 * one database file and closes it on destruction. Each handle keeps the result code of its prepare
 * or open, so callers can check for failure after construction instead of catching an exception.
 */
#include "platform/registry/Sqlite.h"

namespace kx::registry::detail {

namespace {
// sqlite3_bind_blob with a null pointer binds NULL, not an empty blob.
constexpr std::uint8_t kNoBytes[1] = {0};
} // namespace

// On failure stmt_ stays null and prepareResult_ keeps SQLite's code, which step() then returns.
Statement::Statement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  prepareResult_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  stmt_.reset(stmt);
}

Statement& Statement::bind(int index, std::int64_t number) {
  sqlite3_bind_int64(stmt_.get(), index, number);
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call; "" keeps an
// empty view from binding NULL through a null data().
Statement& Statement::bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_.get(), index, text.empty() ? "" : text.data(),
                    static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
  sqlite3_bind_blob(stmt_.get(), index, bytes.empty() ? kNoBytes : bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

int Statement::step() {
  // SQLite can report SQLITE_OK and still give no statement, for example for empty SQL; stepping
  // that case reports SQLITE_MISUSE.
  if (!stmt_)
    return prepareResult_ == SQLITE_OK ? SQLITE_MISUSE : prepareResult_;
  return sqlite3_step(stmt_.get());
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

// The text is fetched before its byte count, so the count is for the UTF-8 form.
std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_.get(), column);
  const int n = sqlite3_column_bytes(stmt_.get(), column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
           : std::string();
}

// The span points into SQLite's memory and is valid only until the next step or the finalize.
std::span<const std::uint8_t> Statement::blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
  const int n = sqlite3_column_bytes(stmt_.get(), column);
  if (!p || n <= 0)
    return {};
  return {p, static_cast<std::size_t>(n)};
}

// The handle is kept even when opening fails, so message() can explain the failure and the closer
// frees it.
Connection::Connection(const std::filesystem::path& file, int flags) {
  sqlite3* db = nullptr;
  result_ = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  db_.reset(db);
}

std::string Connection::message() const {
  return db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(result_);
}

int Connection::exec(const char* sql) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
}

} // namespace kx::registry::detail
