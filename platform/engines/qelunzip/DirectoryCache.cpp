/*
 * Keeps one parsed archive directory for the whole process, keyed by the archive's path and an
 * fstat stamp, so that a later call naming entries literally can skip rereading the directory.
 * rememberDirectory takes a snapshot after a full read, working out the overlap flags and a
 * name-to-index map once. takeCachedSelection checks the stamp and builds a cut-down Directory
 * from it. The current snapshot is a shared_ptr swapped under the mutex, so a reader keeps its own
 * reference while a newer snapshot replaces it.
 */
#include "platform/engines/qelunzip/DirectoryCache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  // Equal only when every field matches, so a replaced file (new inode) and one rewritten in place
  // (new size or times) both count as different.
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// With no descriptor, or when fstat fails, there is no stamp, so lookup misses and
// rememberDirectory stores nothing.
std::optional<Stamp> stampOf(const FileSource& source) {
  struct stat st {};
  if (source.fd() < 0 || ::fstat(source.fd(), &st) != 0)
    return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Cached {
  std::string path;
  Stamp stamp;
  Directory header; // everything but the entries
  std::vector<CentralEntry> entries;
  std::vector<bool> overlaps;
  // A multimap because an archive can hold several entries of one name; each value indexes both
  // entries and overlaps.
  std::unordered_multimap<std::string, std::size_t> byName;
};

// The one cached archive of the process.
struct Cache {
  std::mutex mutex;
  std::shared_ptr<const Cached> current;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

std::shared_ptr<const Cached> lookup(const FileSource& source, const std::string& path) {
  const std::optional<Stamp> stamp = stampOf(source);
  if (!stamp)
    return nullptr;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  // Any mismatch is a miss; the stale snapshot stays until the next rememberDirectory replaces it.
  if (!c.current || c.current->path != path || !(c.current->stamp == *stamp))
    return nullptr;
  return c.current;
}

} // namespace

std::optional<std::string> literalPattern(std::string_view pattern) {
  // The engine's include patterns: "*" and "?" are wildcards, a backslash makes the character
  // after it stand for itself, and a backslash at the very end is itself.
  std::string name;
  name.reserve(pattern.size());
  // Examples: "a\*b" gives "a*b", "a*b" gives nothing, and "a\" keeps its final backslash.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '?')
      return std::nullopt;
    if (c == '\\' && i + 1 < pattern.size())
      name += pattern[++i];
    else
      name += c;
  }
  return name;
}

bool takeCachedSelection(const FileSource& source, const std::string& path,
                         const std::vector<std::string>& include, Directory& out) {
  if (include.empty())
    return false;
  const std::shared_ptr<const Cached> cached = lookup(source, path);
  if (!cached)
    return false;
  std::vector<std::size_t> chosen;
  for (const std::string& pattern : include) {
    const std::optional<std::string> name = literalPattern(pattern);
    if (!name)
      return false;
    // Every entry that bears the name is chosen, so all duplicates of a name are extracted.
    const auto [first, last] = cached->byName.equal_range(*name);
    if (first == last)
      return false; // the full run says which name matched nothing
    for (auto it = first; it != last; ++it) {
      if (cached->overlaps[it->second])
        return false; // the full run decides what to do with shared data
      chosen.push_back(it->second);
    }
  }
  // Sorting restores archive order, and unique drops an index that two patterns chose, as include
  // {"x", "x"} would.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // out is written only here, after every check has passed.
  out = cached->header;
  out.entries.reserve(chosen.size());
  for (std::size_t i : chosen)
    out.entries.push_back(cached->entries[i]);
  return true;
}

void rememberDirectory(const FileSource& source, const std::string& path, const Directory& dir,
                       const std::function<std::string(const CentralEntry&)>& nameOf) {
  const std::optional<Stamp> stamp = stampOf(source);
  if (!stamp)
    return;
  auto fresh = std::make_shared<Cached>();
  fresh->path = path;
  fresh->stamp = *stamp;
  // The fields are copied one by one so that header carries no entries; the entries are stored
  // once, beside it.
  fresh->header.comment = dir.comment;
  fresh->header.prefix = dir.prefix;
  fresh->header.centralOffset = dir.centralOffset;
  fresh->header.centralSize = dir.centralSize;
  fresh->header.endOffset = dir.endOffset;
  fresh->header.zip64EndOffset = dir.zip64EndOffset;
  fresh->header.zip64 = dir.zip64;
  fresh->entries = dir.entries;
  fresh->overlaps = findOverlaps(dir);
  fresh->byName.reserve(dir.entries.size());
  for (std::size_t i = 0; i < dir.entries.size(); ++i)
    fresh->byName.emplace(nameOf(dir.entries[i]), i);
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.current = std::move(fresh);
}

} // namespace kx::unzip
