/*
 * Provides POSIX file-system helpers that work with attribute flags derived from lstat and stat:
 * attribute queries and the ReadOnly setting, sorted folder listings filtered by pattern and mask,
 * existence tests, and creating and deleting folders and files. It also locates program and
 * configuration folders from the executable link and the environment. shortPath gives paths
 * containing blanks a blank-free symlink alias in a per-user folder. Paths may end with a
 * separator, which excludeTrailingSeparator strips before any system call.
 */
#include "platform/fs/Folders.h"

#include "platform/fs/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <memory>

namespace kx::fs {

namespace stdfs = std::filesystem;

namespace {

// An unset variable (nullopt) is kept distinct from one that is set but empty, which callers treat
// differently.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value)
    return std::nullopt;
  return std::string(value);
}

// Attributes from a stat record of the entry itself (lstat) and, for a link, of its target.
std::uint32_t attributesOf(const std::string& name, const struct stat& own,
                           const struct stat* target) {
  // Kind bits come from the link target when the link resolves, so a link to a folder reports
  // SymLink and Directory together, while a broken link reports SymLink alone. ReadOnly follows
  // the owner write bit of a non-link entry, and Hidden follows the leading-dot rule.
  std::uint32_t attr = 0;
  const struct stat& st = target ? *target : own;
  if (S_ISLNK(own.st_mode))
    attr |= SymLink;
  if (S_ISLNK(own.st_mode) && !target) {
    // a broken link: nothing else to say about it
  } else if (S_ISDIR(st.st_mode)) {
    attr |= Directory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= Archive;
  } else {
    attr |= System;
  }
  if (!S_ISLNK(own.st_mode) && !(own.st_mode & S_IWUSR))
    attr |= ReadOnly;
  if (!name.empty() && name[0] == '.')
    attr |= Hidden;
  return attr;
}

std::uint32_t attributesAt(const std::string& path, std::string* nameOut = nullptr) {
  const std::string bare = excludeTrailingSeparator(path);
  struct stat own {};
  if (bare.empty() || ::lstat(bare.c_str(), &own) != 0)
    return InvalidAttributes;
  struct stat target {};
  const bool link = S_ISLNK(own.st_mode);
  // stat follows the link; a failure marks the link as broken and passes a null target.
  const bool resolved = link && ::stat(bare.c_str(), &target) == 0;
  const std::string name = fileName(bare);
  if (nameOut)
    *nameOut = name;
  return attributesOf(name, own, link ? (resolved ? &target : nullptr) : nullptr);
}

// Matching is case-insensitive. On a mismatch after a "*", the match restarts just past that star,
// with the star absorbing one more character. Example: for "a*c" against "abxc", the star first
// absorbs nothing, then "b", then "bx", and then "c" matches.
bool wildcardMatch(const char* p, const char* s) {
  // Iterative match with backtracking to the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    const auto pc = static_cast<unsigned char>(*p);
    const auto sc = static_cast<unsigned char>(*s);
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == '?' || (pc && std::tolower(pc) == std::tolower(sc))) {
      ++p;
      ++s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest of the name.
  while (*p == '*')
    ++p;
  return *p == '\0';
}

// Where short-path aliases live: a per-user folder whose path holds no blank.
std::optional<std::string> aliasFolder() {
  // Candidates are tried in order, and the first that contains no blank and can be created wins;
  // the /tmp fallback carries the user id so that users do not share aliases.
  std::vector<std::string> candidates;
  if (auto win = windowsFolder())
    candidates.push_back(*win + "ShortNames/");
  candidates.push_back("/tmp/kestrix-short-" + std::to_string(::getuid()) + "/");
  for (const std::string& c : candidates) {
    if (c.find(' ') != std::string::npos)
      continue;
    if (createFolders(c))
      return c;
  }
  return std::nullopt;
}

// A stable 64-bit FNV-1a hash, so the same path always gets the same alias.
std::uint64_t hashOf(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

} // namespace

std::string programFile() {
  std::error_code ec;
  // Reads the Linux link to the running executable and returns an empty string when that fails.
  const stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string programFolder() {
  const std::string file = programFile();
  return file.empty() ? std::string() : folderOf(file);
}

std::optional<std::string> windowsFolder() {
  std::string folder;
  // Precedence is the override variable, then XDG_CACHE_HOME, then HOME. An override that is set
  // but empty leaves the folder empty and yields nullopt without falling back. A chosen folder is
  // made absolute, given a trailing separator and created.
  if (auto over = environment("KESTRIX_WINDIR")) {
    folder = *over;
  } else if (auto cache = environment("XDG_CACHE_HOME"); cache && !cache->empty()) {
    folder = includeTrailingSeparator(*cache) + "kestrix";
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    folder = includeTrailingSeparator(*home) + ".cache/kestrix";
  }
  if (folder.empty())
    return std::nullopt;
  folder = includeTrailingSeparator(absolutePath(folder));
  if (!createFolders(folder))
    return std::nullopt;
  return folder;
}

std::optional<std::string> systemFolder() {
  if (auto over = environment("KESTRIX_SYSDIR")) {
    // An override that is set but empty turns the folder off rather than falling back to the
    // executable's folder.
    if (over->empty())
      return std::nullopt;
    return includeTrailingSeparator(absolutePath(*over));
  }
  const std::string program = programFolder();
  if (program.empty())
    return std::nullopt;
  return program + "system/";
}

std::uint32_t attributes(const std::string& path) {
  return attributesAt(path);
}

bool setAttributes(const std::string& path, std::uint32_t attr) {
  const std::string bare = excludeTrailingSeparator(path);
  struct stat st {};
  if (::lstat(bare.c_str(), &st) != 0)
    return false;
  if (S_ISLNK(st.st_mode))
    return true; // a link has no permissions of its own
  // Only the owner write bit changes: ReadOnly clears it and any other value sets it. Keeping the
  // 07777 bits preserves the other permissions and the special bits.
  mode_t mode = st.st_mode & 07777;
  mode = (attr & ReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  return ::chmod(bare.c_str(), mode) == 0;
}

// The kind comes from d_type without a stat call unless the file system reports DT_UNKNOWN; size
// and time stay 0. An unopenable folder yields an empty list, and the unique_ptr closes the handle
// on every return.
std::vector<Entry> enumerateKinds(const std::string& folder) {
  std::vector<Entry> out;
  const std::string base = includeTrailingSeparator(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
  if (!dir)
    return out;
  while (const dirent* d = ::readdir(dir.get())) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    std::uint32_t attr = 0;
    switch (d->d_type) {
    case DT_DIR:
      attr = Directory;
      break;
    case DT_REG:
      attr = Archive;
      break;
    case DT_LNK:
      attr = SymLink;
      break;
    case DT_UNKNOWN: {
      // Some file systems leave the kind out; then one stat, relative to the open folder.
      struct stat own {};
      if (::fstatat(::dirfd(dir.get()), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        continue; // vanished meanwhile
      attr = S_ISLNK(own.st_mode)   ? SymLink
             : S_ISDIR(own.st_mode) ? Directory
             : S_ISREG(own.st_mode) ? Archive
                                    : System;
      break;
    }
    default:
      // FIFOs, sockets and devices count as System.
      attr = System;
      break;
    }
    if (name[0] == '.')
      attr |= Hidden;
    out.push_back(Entry{name, attr, 0, 0});
  }
  // Sorting by std::string comparison gives byte order, which is case-sensitive.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
  // These patterns accept every name without matching; "*.*" even accepts names without a dot.
  if (pattern == "*.*" || pattern == "*" || pattern.empty())
    return true;
  return wildcardMatch(pattern.c_str(), name.c_str());
}

std::vector<Entry> enumerate(const std::string& folder, const std::string& pattern,
                             std::uint32_t mask) {
  std::vector<Entry> out;
  const std::string base = includeTrailingSeparator(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
  if (!dir)
    return out;
  // Only these bits take part in the mask test, so ReadOnly, Archive and SymLink never exclude an
  // entry.
  constexpr std::uint32_t filtering = Hidden | System | VolumeLabel | Directory;
  while (const dirent* d = ::readdir(dir.get())) {
    const std::string name = d->d_name;
    if (name == "." || name == ".." || !matchesPattern(name, pattern))
      continue;
    const std::string full = base + name;
    struct stat own {};
    if (::lstat(full.c_str(), &own) != 0)
      continue; // vanished meanwhile
    struct stat target {};
    const bool link = S_ISLNK(own.st_mode);
    const bool resolved = link && ::stat(full.c_str(), &target) == 0;
    const std::uint32_t attr =
        attributesOf(name, own, link ? (resolved ? &target : nullptr) : nullptr);
    if (!within(attr & filtering, mask))
      continue;
    Entry e;
    e.name = name;
    e.attr = attr;
    // A resolved link reports its target's size and time, and a broken link reports its own; size
    // is nonzero only for regular files.
    const struct stat& st = resolved ? target : own;
    e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    e.modified = static_cast<std::int64_t>(st.st_mtime);
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

bool exists(const std::string& path) {
  return attributes(path) != InvalidAttributes;
}

bool fileExists(const std::string& path) {
  // stat follows links, so a link to a file counts and a broken link does not; anything other than
  // a folder, devices included, counts as a file.
  struct stat st {};
  const std::string bare = excludeTrailingSeparator(path);
  return !bare.empty() && ::stat(bare.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
  struct stat st {};
  const std::string bare = excludeTrailingSeparator(path);
  return !bare.empty() && ::stat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFolders(const std::string& path) {
  if (path.empty())
    return false;
  std::error_code ec;
  // Errors are ignored, and success is judged by the folder existing afterwards, so a folder that
  // already exists returns true.
  stdfs::create_directories(excludeTrailingSeparator(path), ec);
  return folderExists(path);
}

bool removeFolder(const std::string& path) {
  const std::string bare = excludeTrailingSeparator(path);
  return !bare.empty() && ::rmdir(bare.c_str()) == 0;
}

bool deleteFile(const std::string& path) {
  // lstat means a link, even one pointing to a folder, is itself unlinked rather than its target;
  // folders are refused.
  const std::string bare = excludeTrailingSeparator(path);
  struct stat st {};
  if (bare.empty() || ::lstat(bare.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  return ::unlink(bare.c_str()) == 0;
}

bool deleteFileResettingAttributes(const std::string& path) {
  if (deleteFile(path))
    return true;
  // The retry follows setting the owner write bit, since Archive carries no ReadOnly bit.
  setAttributes(path, Archive);
  return deleteFile(path);
}

std::string shortPath(const std::string& path) {
  // A path that does not exist yields an empty string, a path without blanks comes back unchanged,
  // and a missing alias folder leaves the path as given.
  if (!exists(path))
    return {};
  if (path.find(' ') == std::string::npos)
    return path;
  const auto folder = aliasFolder();
  if (!folder)
    return path;
  const bool trailing = hasTrailingSeparator(path);
  const std::string target = excludeTrailingSeparator(absolutePath(path));
  std::string last = fileName(target);
  std::replace(last.begin(), last.end(), ' ', '_');
  char hex[17];
  // The alias name is 16 hex digits hashed from the absolute target, then the last component with
  // blanks turned into underscores, so same-named files in different folders get different
  // aliases.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashOf(target)));
  const std::string alias = *folder + hex + "_" + last;
  std::error_code ec;
  const stdfs::path current = stdfs::read_symlink(alias, ec);
  // An existing alias is reused only when it already points at this target; otherwise it is
  // replaced, and if that fails the original path is returned.
  if (ec || current.string() != target) {
    ::unlink(alias.c_str());
    if (::symlink(target.c_str(), alias.c_str()) != 0)
      return path;
  }
  // The trailing separator is restored so that a folder path keeps its form.
  return trailing ? alias + "/" : alias;
}

} // namespace kx::fs
