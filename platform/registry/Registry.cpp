// Keys and values on top of the store: every call below is one transaction.

#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"

#include <cstdlib>

namespace kx::registry {

using detail::Access;
using detail::check;
using detail::Connection;
using detail::Statement;

namespace {

// What walk reached: the id of the deepest existing key (the hive's id when nothing matched) and
// its path spelled as stored.
struct Found {
  std::int64_t id = 0;
  std::string path; // as stored
};

// Walks `parts` down from `id`; `matched` says how many components exist.
Found walk(Connection& db, std::int64_t id, const std::vector<std::string>& parts,
           std::size_t& matched) {
  // Looks up each component by its folded form under the current parent and stops at the first one
  // missing; e.g. parts {"software","New"} with only "Software" present gives matched 1, the id of
  // Software and path "Software".
  Found found{id, {}};
  matched = 0;
  for (const auto& part : parts) {
    Statement st(db.handle(), "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2");
    st.bind(1, found.id).bind(2, detail::fold(part));
    const int rc = st.step();
    if (rc == SQLITE_DONE)
      break;
    check(rc, SQLITE_ROW);
    found.id = st.integer(0);
    if (!found.path.empty())
      found.path += '\\';
    found.path += st.text(1);
    ++matched;
  }
  return found;
}

// A Key keeps its id after deleteTree removes the row, so each Key method checks for the row first
// and answers KeyDeleted.
bool exists(Connection& db, std::int64_t id) {
  Statement st(db.handle(), "SELECT 1 FROM keys WHERE id = ?1");
  st.bind(1, id);
  const int rc = st.step();
  if (rc == SQLITE_DONE)
    return false;
  check(rc, SQLITE_ROW);
  return true;
}

// Protected itself or below a protected key.
bool writeProtected(Connection& db, std::int64_t id) {
  // Climbs parent links from the key through all its ancestors and takes the largest protected
  // flag; with no rows, max is NULL and coalesce makes it 0, unprotected.
  Statement st(db.handle(), R"(
    WITH RECURSIVE up(id, parent, protected) AS (
      SELECT id, parent, protected FROM keys WHERE id = ?1
      UNION ALL
      SELECT k.id, k.parent, k.protected FROM keys k JOIN up ON k.id = up.parent)
    SELECT coalesce(max(protected), 0) FROM up)");
  st.bind(1, id);
  check(st.step(), SQLITE_ROW);
  return st.integer(0) != 0;
}

bool protectedBelow(Connection& db, std::int64_t id) {
  // Walks down to every descendant; deleteTree needs it because deleting a tree would also remove
  // protected keys below.
  Statement st(db.handle(), R"(
    WITH RECURSIVE down(id, protected) AS (
      SELECT id, protected FROM keys WHERE id = ?1
      UNION ALL
      SELECT k.id, k.protected FROM keys k JOIN down ON k.parent = down.id)
    SELECT coalesce(max(protected), 0) FROM down)");
  st.bind(1, id);
  check(st.step(), SQLITE_ROW);
  return st.integer(0) != 0;
}

Value valueFrom(const Statement& st, int typeColumn, int dataColumn) {
  // The stored type integer is cast back to ValueType and the blob copied into the value's bytes.
  const auto bytes = st.blob(dataColumn);
  return {static_cast<ValueType>(st.integer(typeColumn)), {bytes.begin(), bytes.end()}};
}

} // namespace

// ---- Key -----------------------------------------------------------------------------------

std::string Key::fullName() const {
  // At a hive root the name is the hive name alone.
  std::string name(hiveName(hive_));
  if (!path_.empty())
    name += '\\' + path_;
  return name;
}

Result<Value> Key::queryValue(std::string_view name) const {
  // Starts as NotFound, which is returned for a Key with no store.
  Result<Value> result{Status::NotFound, {}};
  if (!store_)
    return result;
  result.status = store_->run(Access::Read, [&](Connection& db) {
    if (!exists(db, id_))
      return Status::KeyDeleted;
    // Lookup uses the folded name, so value names match case-blind.
    Statement st(db.handle(), "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    st.bind(1, id_).bind(2, detail::fold(name));
    const int rc = st.step();
    if (rc == SQLITE_DONE)
      return Status::NotFound;
    check(rc, SQLITE_ROW);
    result.value = valueFrom(st, 0, 1);
    return Status::Ok;
  });
  return result;
}

Status Key::setValue(std::string_view name, const Value& value) const {
  if (!store_)
    return Status::NotFound;
  // Checked in characters, not bytes, before any transaction opens.
  if (detail::characterCount(name) > detail::kMaxValueNameLength)
    return Status::InvalidName;
  return store_->run(Access::Write, [&](Connection& db) {
    if (!exists(db, id_))
      return Status::KeyDeleted;
    // Protection is inherited: a flag on any ancestor refuses the write, checked inside the same
    // write transaction.
    if (writeProtected(db, id_))
      return Status::AccessDenied;
    // A value replaced under another spelling keeps its first spelling and its place.
    Statement st(db.handle(), R"(
      INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)
      ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data)");
    // On a conflict the row keeps its name and rowid, so setting "Path" and then "PATH" leaves one
    // value named "Path" with the new data, in its old place.
    st.bind(1, id_).bind(2, name).bind(3, detail::fold(name));
    st.bind(4, static_cast<std::int64_t>(value.type)).bindBlob(5, value.data);
    check(st.step(), SQLITE_DONE);
    return Status::Ok;
  });
}

Status Key::deleteValue(std::string_view name) const {
  if (!store_)
    return Status::NotFound;
  return store_->run(Access::Write, [&](Connection& db) {
    if (!exists(db, id_))
      return Status::KeyDeleted;
    if (writeProtected(db, id_))
      return Status::AccessDenied;
    Statement st(db.handle(), "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    st.bind(1, id_).bind(2, detail::fold(name));
    check(st.step(), SQLITE_DONE);
    // sqlite3_changes counts the rows this DELETE removed; none means there was no such value.
    return sqlite3_changes(db.handle()) > 0 ? Status::Ok : Status::NotFound;
  });
}

Result<std::vector<NamedValue>> Key::values() const {
  Result<std::vector<NamedValue>> result{Status::NotFound, {}};
  if (!store_)
    return result;
  result.status = store_->run(Access::Read, [&](Connection& db) {
    if (!exists(db, id_))
      return Status::KeyDeleted;
    // Ordering by rowid lists values in the order they were first created.
    Statement st(db.handle(), "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
    st.bind(1, id_);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
      result.value.push_back({st.text(0), valueFrom(st, 1, 2)});
    check(rc, SQLITE_DONE);
    return Status::Ok;
  });
  // A failed read drops any partly filled list, so callers get either all values or none.
  if (!result.ok())
    result.value.clear();
  return result;
}

Result<std::vector<std::string>> Key::valueNames() const {
  // Built on values(), so the data is read as well and the status passes through unchanged.
  auto all = values();
  Result<std::vector<std::string>> result{all.status, {}};
  for (auto& v : all.value)
    result.value.push_back(std::move(v.name));
  return result;
}

Result<std::vector<std::string>> Key::subkeyNames() const {
  Result<std::vector<std::string>> result{Status::NotFound, {}};
  if (!store_)
    return result;
  result.status = store_->run(Access::Read, [&](Connection& db) {
    if (!exists(db, id_))
      return Status::KeyDeleted;
    // Sorted by folded name, which gives case-blind order.
    Statement st(db.handle(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
    st.bind(1, id_);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
      result.value.push_back(st.text(0));
    check(rc, SQLITE_DONE);
    return Status::Ok;
  });
  if (!result.ok())
    result.value.clear();
  return result;
}

// ---- Registry ------------------------------------------------------------------------------

Registry::Registry(std::filesystem::path file)
    : store_(std::make_shared<const detail::Store>(std::move(file))) {}

Registry::Registry() : Registry(defaultFile()) {}

// $KESTRIX_REGISTRY wins when set and non-empty; XDG_CONFIG_HOME counts only when absolute;
// otherwise $HOME/.config, or ./.config without HOME, e.g. HOME=/home/u gives
// /home/u/.config/kestrix/registry.sqlite.
std::filesystem::path Registry::defaultFile() {
  const char* over = std::getenv("KESTRIX_REGISTRY");
  if (over && *over)
    return over;
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    config = std::filesystem::path(home && *home ? home : ".") / ".config";
  }
  return config / "kestrix" / "registry.sqlite";
}

const std::filesystem::path& Registry::file() const {
  return store_->file();
}

// Missing components are created in one write transaction; protection is checked on the deepest
// existing key, so even an existing key under a protected one gives AccessDenied.
Result<Key> Registry::createKey(Hive hive, std::string_view path) const {
  Result<Key> result{Status::InvalidName, {}};
  const auto parts = detail::splitPath(path);
  if (!parts)
    return result;
  std::int64_t id = 0;
  std::string spelled;
  result.status = store_->run(Access::Write, [&](Connection& db) {
    std::size_t matched = 0;
    // The hive's own row is where the walk starts.
    Found found = walk(db, detail::hiveId(hive), *parts, matched);
    if (writeProtected(db, found.id))
      return Status::AccessDenied;
    for (std::size_t i = matched; i < parts->size(); ++i) {
      const auto& part = (*parts)[i];
      Statement st(db.handle(), "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)");
      st.bind(1, found.id).bind(2, part).bind(3, detail::fold(part));
      check(st.step(), SQLITE_DONE);
      // The new row's id becomes the parent of the next component.
      found.id = sqlite3_last_insert_rowid(db.handle());
      if (!found.path.empty())
        found.path += '\\';
      found.path += part;
    }
    // Id and spelling are copied out so that the Key is built only when the transaction returned
    // Ok.
    id = found.id;
    spelled = std::move(found.path);
    return Status::Ok;
  });
  if (result.ok())
    result.value = Key(store_, hive, id, std::move(spelled));
  return result;
}

Result<Key> Registry::openKey(Hive hive, std::string_view path) const {
  Result<Key> result{Status::InvalidName, {}};
  const auto parts = detail::splitPath(path);
  if (!parts)
    return result;
  Found found;
  result.status = store_->run(Access::Read, [&](Connection& db) {
    std::size_t matched = 0;
    found = walk(db, detail::hiveId(hive), *parts, matched);
    // A partial match is NotFound; when there are no parts, matched 0 equals the size and the hive
    // root opens.
    return matched == parts->size() ? Status::Ok : Status::NotFound;
  });
  if (result.ok())
    result.value = Key(store_, hive, found.id, std::move(found.path));
  return result;
}

Status Registry::deleteTree(Hive hive, std::string_view path) const {
  const auto parts = detail::splitPath(path);
  // An empty part list is refused, so a hive root cannot be deleted.
  if (!parts || parts->empty())
    return Status::InvalidName;
  return store_->run(Access::Write, [&](Connection& db) {
    std::size_t matched = 0;
    const Found found = walk(db, detail::hiveId(hive), *parts, matched);
    if (matched != parts->size())
      return Status::NotFound;
    // Refused when the key or any ancestor is protected, or when any key below it is.
    if (writeProtected(db, found.id) || protectedBelow(db, found.id))
      return Status::AccessDenied;
    // Values go first, then keys, both using the same recursive set of the key and its
    // descendants, inside one transaction.
    for (const char* sql : {
             R"(WITH RECURSIVE t(id) AS (
                  SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)
                DELETE FROM vals WHERE key IN (SELECT id FROM t))",
             R"(WITH RECURSIVE t(id) AS (
                  SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)
                DELETE FROM keys WHERE id IN (SELECT id FROM t))",
         }) {
      Statement st(db.handle(), sql);
      st.bind(1, found.id);
      check(st.step(), SQLITE_DONE);
    }
    return Status::Ok;
  });
}

Status Registry::setProtected(Hive hive, std::string_view path, bool isProtected) const {
  // Only this key's own flag changes; unprotecting a key under a protected ancestor still leaves
  // it write-protected through writeProtected.
  const auto parts = detail::splitPath(path);
  if (!parts)
    return Status::InvalidName;
  return store_->run(Access::Write, [&](Connection& db) {
    std::size_t matched = 0;
    const Found found = walk(db, detail::hiveId(hive), *parts, matched);
    if (matched != parts->size())
      return Status::NotFound;
    Statement st(db.handle(), "UPDATE keys SET protected = ?2 WHERE id = ?1");
    st.bind(1, found.id).bind(2, std::int64_t{isProtected ? 1 : 0});
    check(st.step(), SQLITE_DONE);
    return Status::Ok;
  });
}

// Reports the protection in effect, inherited from ancestors, not only the key's own flag.
Result<bool> Registry::isProtected(Hive hive, std::string_view path) const {
  Result<bool> result{Status::InvalidName, false};
  const auto parts = detail::splitPath(path);
  if (!parts)
    return result;
  result.status = store_->run(Access::Read, [&](Connection& db) {
    std::size_t matched = 0;
    const Found found = walk(db, detail::hiveId(hive), *parts, matched);
    if (matched != parts->size())
      return Status::NotFound;
    result.value = writeProtected(db, found.id);
    return Status::Ok;
  });
  return result;
}

} // namespace kx::registry
