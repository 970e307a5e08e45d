/*
 * Loads, saves and updates the history lists. AddToHistory changes only the in-memory list, which
 * the caller then writes back with WriteHistory.
 */
#include "settings_store/HistoryList.h"

#include "platform/fs/Paths.h"

#include <algorithm>

namespace kx::settings_store {

History ReadHistory(const SettingsStore& store, std::string_view keyPath, int capacity) {
  History list;
  for (int n = 0; n < capacity; ++n) {
    std::string value = store.ReadIniFromReg(keyPath, std::to_string(n));
    // Skipped values close the gap: e.g. values 0 and 2 present with 1 empty give a two-entry
    // list.
    if (!value.empty())
      list.push_back(std::move(value));
  }
  return list;
}

void WriteHistory(const SettingsStore& store, std::string_view keyPath, const History& list) {
  for (std::size_t n = list.size(); n-- > 0;)
    store.WriteIniToReg(keyPath, std::to_string(n), list[n]);
}

bool AddToHistory(History& list, const std::string& path, int capacity) {
  if (capacity <= 0)
    return false;
  if (list.size() > std::size_t(capacity))
    list.resize(std::size_t(capacity));
  if (std::any_of(list.begin(), list.end(),
                  [&](const std::string& entry) { return fs::samePath(entry, path); }))
    return false;
  // E.g. capacity 3 with [a, b, c] and a new d: a is dropped, giving [b, c, d].
  if (list.size() == std::size_t(capacity))
    list.erase(list.begin());
  list.push_back(path);
  return true;
}

} // namespace kx::settings_store
