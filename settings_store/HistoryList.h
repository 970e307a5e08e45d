#pragma once
// History lists kept in the registry: the recent archives, the extract-target folders and the
// browser's folders. Each list is ordered oldest first and stored as string values named by
// their position ("0", "1", ...) under a subkey of its own.

#include "settings_store/SettingsStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace kx::settings_store {

using History = std::vector<std::string>;

// The values "0" to capacity - 1 in that order; absent and empty values are skipped, so the
// list closes up.
History ReadHistory(const SettingsStore& store, std::string_view keyPath, int capacity);

// Writes every entry from the last position down to "0".
void WriteHistory(const SettingsStore& store, std::string_view keyPath, const History& list);

// Adds `path` as the newest entry. A list longer than `capacity` is cut to it first; an entry
// naming the same path (the platform's path rule) keeps its place and nothing is added; a full
// list drops its oldest entry. True when the path was added (the caller writes the list).
bool AddToHistory(History& list, const std::string& path, int capacity);

} // namespace kx::settings_store
