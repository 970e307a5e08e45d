// Planning a run: which old entries stay, which files are added or replace an entry, and in
// which order the new archive holds them.
#include "platform/engines/qelzip32/NameRules.h"
#include "platform/engines/qelzip32/RunError.h"
#include "platform/engines/qelzip32/ZipRunParts.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Records.h"
#include "platform/engines/zipformat/Wildcard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

// Packs the date into the high half and the time into the low half, so comparing two stamps as
// integers orders them by date first, then by time; date 0x5A21 with time 0x6000 gives 0x5A216000.
uint32_t dosStamp(uint16_t date, uint16_t time) {
  return uint32_t(date) << 16 | time;
}

} // namespace

// Marks every old entry that a command name hits, by wildcard for patterns and by exact stored
// name otherwise. The survivors then become kept slots in archive order, and the removed ones are
// reported. A name that matches nothing only warns.
void Run::planDeletes() {
  size_t count = 0;
  for (int32_t n = 0; n < cmd_.count; ++n) {
    // A null name is read as the empty string, and an empty name that matches nothing raises no
    // warning.
    std::string name = deleteNameOf(cmd_.names[n] ? cmd_.names[n] : "");
    bool matched = false;
    const bool pattern = isPattern(name);
    const std::string exact = pattern ? std::string() : unescapedName(name);
    for (size_t i = 0; i < old_.entries.size(); ++i) {
      const std::string& stored = old_.entries[i].central.name;
      if (pattern ? !zf::wildcardMatch(name, stored, false, true) : stored != exact)
        continue;
      // A name whose entries an earlier name already took still counts as matched.
      matched = true;
      // count grows once per entry, so an entry hit by two names is counted once.
      if (!deleted_[i]) {
        deleted_[i] = true;
        ++count;
      }
    }
    if (!matched && !name.empty())
      out_.warning("name not matched: " + name);
  }
  // Kept entries become slots in their old order. Deleted ones get no slot, so the writer never
  // copies them.
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (!deleted_[i])
      slots_.push_back({false, i});
  }
  // The service callback and the report follow the archive's order.
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (!deleted_[i])
      continue;
    const auto& c = old_.entries[i].central;
    // A true answer from the callback ends the run with ZE_ABORT.
    if (out_.stop(c.name, c.uncompressedSize))
      throw RunError{ZE_ABORT, "stopped by the service callback"};
    if (!isSet(opt_.quiet))
      out_.line("deleting: " + c.name);
  }
  changed_ = changed_ || count > 0;
}

// Filters regular files by modification time against date_. With no date, every file passes, and
// "before" means strictly earlier than date_. With date_ 1000, a file of mtime 999 is dropped by
// excludeBeforeDate and kept by includeBeforeDate. With both options set, every file is dropped.
bool Run::wanted(const struct stat& st) const {
  if (!date_)
    return true;
  bool before = int64_t(st.st_mtime) < *date_;
  if (isSet(opt_.excludeBeforeDate) && before)
    return false;
  if (isSet(opt_.includeBeforeDate) && !before)
    return false;
  return true;
}

// Turns one file or folder into an AddItem under its stored name. It drops the archive itself
// (same device and inode), folders when folder entries are off or paths are junked, empty names,
// and names longer than k16Max.
void Run::addItem(const std::string& path, const std::string& source, const struct stat& st,
                  bool directory, bool fromWalk) {
  if (exists_ && st.st_dev == archiveStat_.st_dev && st.st_ino == archiveStat_.st_ino)
    return; // never the archive itself
  if (directory && (isSet(opt_.noFolderEntries) || isSet(opt_.junkFolders)))
    return;
  std::string name = storedNameOf(source, isSet(opt_.junkFolders) && !directory);
  if (isSet(opt_.dosNames))
    name = dosNameOf(name);
  if (name.empty())
    return;
  if (directory)
    name += '/';
  if (name.size() > zf::k16Max) {
    out_.warning("name too long, skipped: " + path);
    return;
  }
  // The mapped index is items_.size() because the item is pushed at that position below. The first
  // path to claim a name wins; a later, different path only warns.
  auto [it, fresh] = itemByName_.try_emplace(name, items_.size());
  if (!fresh) {
    if (items_[it->second].path != path)
      out_.warning("duplicate name " + name + " for " + path + " (kept " + items_[it->second].path +
                   ")");
    return;
  }
  AddItem item;
  item.path = path;
  item.name = std::move(name);
  item.st = st;
  item.directory = directory;
  item.fromWalk = fromWalk;
  items_.push_back(std::move(item));
}

// Recurses depth-first, adding each folder before its contents; an unreadable folder only warns.
// Sorting the names makes the order independent of readdir.
void Run::walk(const std::string& folder, const std::string& storedFolder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    out_.warning("could not read folder " + folder + " (" + std::strerror(errno) + ")");
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // A stable order makes the same tree give the same archive.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    std::string path = folder + "/" + n;
    std::string stored = storedFolder + "/" + n;
    struct stat st;
    // lstat together with the link test skips symbolic links altogether, so the walk never follows
    // a link into another tree.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
      continue;
    // Dot names are skipped unless systemFiles is set, and a skipped dot folder is not descended
    // into either.
    if (n[0] == '.' && !isSet(opt_.systemFiles))
      continue;
    if (S_ISDIR(st.st_mode)) {
      addItem(path, stored, st, true, true);
      walk(path, stored);
    } else if (S_ISREG(st.st_mode)) {
      // Only regular files go through the date filter; folders are always offered to addItem.
      if (wanted(st))
        addItem(path, stored, st, false, true);
    } else if (isSet(opt_.systemFiles)) {
      out_.warning("skipping special file " + path);
    }
  }
}

// Resolves one command name. A relative name is looked up under rootFolder but stored as given,
// and stat follows links here, unlike walk. A name that cannot be found warns as not matched.
void Run::collect(const std::string& given) {
  std::string path = given;
  if (!given.empty() && given[0] != '/' && opt_.rootFolder && opt_.rootFolder[0])
    path = std::string(opt_.rootFolder) + "/" + given;
  struct stat st;
  if (given.empty() || ::stat(path.c_str(), &st) != 0) {
    out_.warning("name not matched: " + given);
    return;
  }
  std::string base =
      given.substr(given.find_last_of('/') == std::string::npos ? 0 : given.find_last_of('/') + 1);
  if (S_ISDIR(st.st_mode)) {
    addItem(path, given, st, true, false);
    // The named folder is always offered to addItem, but its contents are walked only when
    // recursion is non-zero.
    if (opt_.recursion != 0)
      walk(path, given);
  } else if (S_ISREG(st.st_mode)) {
    if (!base.empty() && base[0] == '.' && !isSet(opt_.systemFiles))
      return;
    if (wanted(st))
      addItem(path, given, st, false, false);
  } else if (isSet(opt_.systemFiles)) {
    out_.warning("skipping special file " + path);
  }
}

// Collects every command name, then splits the items into replacements of old entries and new
// appends. Each old entry keeps its slot, with a replacing item taking its place, and new items
// follow in collection order. order_ lists the added items in slot order for the writer.
void Run::planAdds() {
  for (int32_t n = 0; n < cmd_.count; ++n)
    collect(cmd_.names[n] ? cmd_.names[n] : "");
  bool update = isSet(opt_.update), freshen = isSet(opt_.freshen);
  std::vector<size_t> appended;
  std::vector<int> replacedBy(old_.entries.size(), -1);
  for (size_t i = 0; i < items_.size(); ++i) {
    AddItem& item = items_[i];
    auto it = oldByName_.find(item.name);
    if (it != oldByName_.end()) {
      const auto& c = old_.entries[it->second].central;
      if (update || freshen) {
        uint16_t date, time;
        zf::unixToDos(item.st.st_mtime, date, time);
        // update and freshen replace an entry only when the file is newer at DOS-stamp precision.
        // An equal or older stamp keeps the old entry and sets upToDate_.
        if (dosStamp(date, time) <= dosStamp(c.dosDate, c.dosTime)) {
          upToDate_ = true;
          continue;
        }
      }
      item.replaces = int(it->second);
      replacedBy[it->second] = int(i);
    } else if (freshen) {
      upToDate_ = true;
      continue;
    } else {
      appended.push_back(i);
    }
  }
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (replacedBy[i] >= 0)
      slots_.push_back({true, size_t(replacedBy[i])});
    else
      slots_.push_back({false, i});
  }
  for (size_t i : appended)
    slots_.push_back({true, i});
  for (const auto& s : slots_) {
    if (s.add) {
      changed_ = true;
      order_.push_back(s.index);
    }
  }
}

} // namespace kx::zip
