#pragma once
// A thin owner of one SQLite connection and its prepared statements, used only by the registry.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kx::registry::detail {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);

  bool prepared() const { return stmt_ != nullptr; }
  int prepareResult() const { return prepareResult_; }

  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, std::string_view text);
  Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::span<const std::uint8_t> blob(int column) const;

private:
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
  int prepareResult_ = SQLITE_OK;
};

class Connection {
public:
  // Opens `file` with the SQLITE_OPEN_* `flags`; check ok() / result().
  Connection(const std::filesystem::path& file, int flags);

  bool ok() const { return result_ == SQLITE_OK; }
  int result() const { return result_; }
  sqlite3* handle() const { return db_.get(); }
  std::string message() const;

  // Runs statements without results; returns the SQLite result code.
  int exec(const char* sql);

private:
  std::unique_ptr<sqlite3, ConnectionCloser> db_;
  int result_ = SQLITE_OK;
};

} // namespace kx::registry::detail
