#include "platform/registry/Store.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <system_error>
#include <thread>

namespace kx::registry::detail {

namespace {

// 'KXRG' in the database header marks the file as ours; another program's database is left
// alone even though SQLite could open it.
constexpr std::int64_t kApplicationId = 0x4B585247;
constexpr std::int64_t kSchemaVersion = 1;
// How long an access waits for the other running copy before it gives up.
constexpr std::chrono::milliseconds kBusyTimeout{10000};

// SQLite's own busy timeout backs off to 100 ms between tries; a copy that keeps accessing the
// file frees the lock only for the fraction of a millisecond between two of its transactions,
// so a waiter polling that rarely can starve and fail. Trying again every millisecond or so
// gets its turn within a few tries.
struct BusyWait {
  std::chrono::steady_clock::time_point deadline;
};

int retryWhileBusy(void* context, int tries) {
  const auto* wait = static_cast<const BusyWait*>(context);
  if (std::chrono::steady_clock::now() >= wait->deadline)
    return 0;
  // 0.5 to 1.5 ms, varied so two waiters do not keep colliding in step.
  std::this_thread::sleep_for(std::chrono::microseconds(500 + (tries * 7919) % 1000));
  return 1;
}

constexpr const char* kSchema = R"(
  CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    protected INTEGER NOT NULL DEFAULT 0);
  CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded);
  CREATE TABLE vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, folded));
  INSERT INTO keys(id, parent, name, folded) VALUES
    (1, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
    (2, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT');
  -- What the system itself registers and the program reads: the drives folder's name.
  INSERT INTO keys(id, parent, name, folded) VALUES
    (3, 2, 'CLSID', 'CLSID'),
    (4, 3, '{20D04FE0-3AEA-1069-A2D8-08002B30309D}', '{20D04FE0-3AEA-1069-A2D8-08002B30309D}');
  INSERT INTO vals(key, name, folded, type, data) VALUES (4, '', '', 1, CAST('Computer' AS BLOB));
  PRAGMA application_id = 1264079431;
  PRAGMA user_version = 1;
)";
static_assert(kApplicationId == 1264079431);

const std::ctype<wchar_t>* unicodeCase() {
  // The C.UTF-8 locale of glibc carries the full Unicode case mapping; without it only ASCII
  // letters fold.
  static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
    try {
      static const std::locale utf8("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(utf8);
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return facet;
}

// Decodes one UTF-8 sequence at `i`; an invalid byte comes back as itself with length 1 and
// `valid` false.
char32_t decode(std::string_view s, std::size_t i, std::size_t& length, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  length = 1;
  if (b0 < 0x80)
    return b0;
  std::size_t n = b0 >= 0xF0 && b0 < 0xF8 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) {
    valid = false;
    return b0;
  }
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      valid = false;
      return b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

// Only an empty file or one that starts with SQLite's magic may be handed to SQLite for writing.
enum class FileKind { Missing, Empty, Sqlite, Foreign, Unreadable };

FileKind inspect(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status))
    return ec && ec != std::errc::no_such_file_or_directory ? FileKind::Unreadable
                                                            : FileKind::Missing;
  if (!std::filesystem::is_regular_file(status))
    return FileKind::Foreign;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec)
    return FileKind::Unreadable;
  if (size == 0)
    return FileKind::Empty;
  static constexpr char kMagic[16] = "SQLite format 3"; // with its NUL: 16 bytes
  std::array<char, 16> head{};
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return FileKind::Unreadable;
  in.read(head.data(), head.size());
  if (in.gcount() != static_cast<std::streamsize>(head.size()) ||
      std::memcmp(head.data(), kMagic, head.size()) != 0)
    return FileKind::Foreign;
  return FileKind::Sqlite;
}

std::int64_t pragmaNumber(Connection& db, const char* sql) {
  Statement st(db.handle(), sql);
  const int rc = st.step();
  check(rc, SQLITE_ROW);
  return st.integer(0);
}

} // namespace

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

std::string fold(std::string_view name) {
  const auto* facet = unicodeCase();
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 1;
    bool valid = true;
    char32_t c = decode(name, i, length, valid);
    if (!valid) {
      out.push_back(name[i]);
    } else {
      if (facet && c <= static_cast<char32_t>(WCHAR_MAX))
        c = static_cast<char32_t>(facet->toupper(static_cast<wchar_t>(c)));
      else if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
      appendUtf8(c, out);
    }
    i += length;
  }
  return out;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t length = 1;
    bool valid = true;
    decode(text, i, length, valid);
    i += length;
  }
  return count;
}

std::optional<std::vector<std::string>> splitPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\')
    path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  std::vector<std::string> parts;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const auto part = path.substr(0, cut);
    if (part.empty() || characterCount(part) > kMaxKeyNameLength)
      return std::nullopt;
    parts.emplace_back(part);
    if (cut == std::string_view::npos)
      break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

void check(int rc, int accepted) {
  if (rc != accepted)
    throw SqlFailure{rc};
}

Status Store::unavailable(const std::string& why) const {
  // One line per registry, however many accesses fail after it.
  if (!warned_.exchange(true))
    std::fprintf(stderr, "kestrix: the registry file %s %s; settings are neither read nor saved\n",
                 file_.c_str(), why.c_str());
  return Status::StoreUnavailable;
}

Status Store::failed(const Connection& db, int code) const {
  const int primary = code & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
    return unavailable("is damaged or not a database and is left untouched");
  std::fprintf(stderr, "kestrix: the registry file %s could not be used: %s\n", file_.c_str(),
               db.handle() ? db.message().c_str() : sqlite3_errstr(code));
  return Status::StoreError;
}

Status Store::checkSchema(Connection& db, Access access) const {
  const auto appId = pragmaNumber(db, "PRAGMA application_id");
  if (appId == kApplicationId) {
    if (pragmaNumber(db, "PRAGMA user_version") != kSchemaVersion)
      return unavailable("was written by another version of Kestrix and is left untouched");
    return Status::Ok;
  }
  if (appId != 0 || pragmaNumber(db, "SELECT count(*) FROM sqlite_master") != 0)
    return unavailable("is another program's database and is left untouched");
  if (access == Access::Read)
    return Status::NotFound; // an empty database: run() reads a fresh one instead
  check(db.exec(kSchema));
  return Status::Ok;
}

Status Store::runOnFreshRegistry(const std::function<Status(Connection&)>& body) const {
  // Reading a registry that was never written must not create the file, yet must see what a
  // new one holds: the same schema, made in memory.
  Connection db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db.ok())
    return failed(db, db.result());
  try {
    check(db.exec(kSchema));
    return body(db);
  } catch (const SqlFailure& failure) {
    return failed(db, failure.code);
  }
}

Status Store::run(Access access, const std::function<Status(Connection&)>& body) const {
  switch (inspect(file_)) {
  case FileKind::Missing:
  case FileKind::Empty:
    if (access == Access::Read)
      return runOnFreshRegistry(body);
    break;
  case FileKind::Sqlite:
    break;
  case FileKind::Foreign:
    return unavailable("is not a Kestrix registry database and is left untouched");
  case FileKind::Unreadable:
    return unavailable("cannot be read");
  }

  int flags = SQLITE_OPEN_READWRITE;
  if (access == Access::Write) {
    std::error_code ec;
    if (file_.has_parent_path())
      std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec)
      return unavailable("cannot be created (" + ec.message() + ")");
    flags |= SQLITE_OPEN_CREATE;
  }
  // Declared before the connection, which may still call the busy handler while it closes.
  const BusyWait wait{std::chrono::steady_clock::now() + kBusyTimeout};
  Connection db(file_, flags);
  if (!db.ok() && access == Access::Read)
    db = Connection(file_, SQLITE_OPEN_READONLY);
  if (!db.ok())
    return unavailable("cannot be opened (" + db.message() + ")");
  sqlite3_busy_handler(db.handle(), retryWhileBusy, const_cast<BusyWait*>(&wait));

  try {
    check(db.exec(access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN"));
    Status status = checkSchema(db, access);
    if (status == Status::NotFound) { // an empty database, read
      db.exec("ROLLBACK");
      return runOnFreshRegistry(body);
    }
    if (status == Status::Ok)
      status = body(db);
    if (status == Status::Ok && access == Access::Write)
      check(db.exec("COMMIT"));
    else
      db.exec("ROLLBACK");
    return status;
  } catch (const SqlFailure& failure) {
    const Status status = failed(db, failure.code);
    db.exec("ROLLBACK");
    return status;
  }
}

} // namespace kx::registry::detail
