#pragma once
// The shell namespace the add-files browser walks: the desktop at the top, holding "Computer"
// (the drives folder: one item per volume) and the home folder; below a volume or the home
// folder, the file system's folders and files.
//
// Places are named by item-ID lists (ItemIdList.h). The payload of an item starts with a kind
// byte:
//   'K' + "{class id}"          a virtual folder named by class identifier (the drives folder)
//   'V' + "/mount/point/"       a volume of the drives folder
//   'P' + "/absolute/path/"     a file system folder placed directly on the desktop (home)
//   'd' / 'f' / 's' + name      a folder / a file / anything else, inside a file system folder
//   'D' / 'F' + name            a symbolic link to a folder / to a file or nowhere
// so a listing needs no more than one read of the folder; sizes, times and attributes are read
// only when asked for (findData).
//
// Failures are ShellError exceptions carrying the system's own message text.

#include "platform/namespace/ItemIdList.h"
#include "platform/namespace/Volumes.h"
#include "platform/registry/Registry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::ns {

class ShellError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What an enumeration lists.
enum EnumFlags : std::uint32_t {
  EnumFolders = 32,
  EnumNonFolders = 64,
  EnumIncludeHidden = 128,
};

enum class NameForm { Normal, ForParsing };

// The class identifier of the drives folder; its display name is the default value of
// HKEY_CLASSES_ROOT\CLSID\{...}.
inline constexpr char DrivesClassId[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// What a folder knows of one item without opening it.
struct FindData {
  std::uint32_t attributes = 0; // kx::fs::Attr bits
  std::uint64_t size = 0;       // bytes; 0 for folders
  std::int64_t modified = 0;    // last write, seconds since 1970 (UTC); 0 when unknown
};

class Namespace;

// One folder of the namespace, bound to its absolute ID.
class Folder {
public:
  enum class Kind { Desktop, Drives, FileSystem };

  Kind kind() const { return kind_; }
  const ItemIdList& id() const { return id_; }
  // The folder's file system path with a trailing "/"; empty for a virtual folder.
  const std::string& path() const { return path_; }

  // The items of the folder (each a relative one-item list) in the order the system yields
  // them, as `flags` admits: folders (32), other items (64), hidden items (128).
  std::vector<ItemIdList> enumerate(std::uint32_t flags) const;

  QString displayNameOf(const ItemIdList& relative, NameForm form) const;
  // The folder attribute of one item: true when it can be opened as a folder.
  bool isFolder(const ItemIdList& relative) const;
  // The folder's own order of two items for a column: 0 name, 3 modified; folders before other
  // items in both. Negative when a comes first.
  int compareIds(int column, const ItemIdList& a, const ItemIdList& b) const;
  // Attributes, size and last-write time; nothing for an item that is not on a file system or
  // has vanished.
  std::optional<FindData> findData(const ItemIdList& relative) const;

private:
  friend class Namespace;
  Folder(const Namespace& owner, Kind kind, ItemIdList id, std::string path)
      : owner_(owner), kind_(kind), id_(std::move(id)), path_(std::move(path)) {}

  std::string itemPath(std::string_view payload) const;
  std::int64_t modifiedOf(const ItemIdList& relative) const;

  const Namespace& owner_;
  Kind kind_;
  ItemIdList id_;
  std::string path_;
  // Sorting by date compares each item many times; its time is read once.
  mutable std::unordered_map<std::string, std::int64_t> modifiedCache_;
};

class Namespace {
public:
  using VolumeSource = std::function<std::vector<Volume>()>;

  // Display names of class folders come from `registry`; the drives folder lists what
  // `volumes` gives at each listing.
  explicit Namespace(registry::Registry registry, VolumeSource volumes = systemVolumes);

  std::unique_ptr<Folder> desktop() const;
  // The absolute ID of the drives folder.
  static ItemIdList drivesFolder();

  // An absolute path of an existing file or folder, or "::{class id}" of a known virtual
  // folder, as an absolute ID. A path lies on the volume whose mount point is its longest
  // prefix. Throws ShellError when the path is not absolute or does not exist.
  ItemIdList parseDisplayName(const QString& path) const;
  // The folder an absolute ID names. Throws ShellError when it is no folder or has gone.
  std::unique_ptr<Folder> bindToFolder(const ItemIdList& absolute) const;

  QString displayNameOf(const ItemIdList& absolute, NameForm form) const;
  // The index in the shell's icon list (kx::shell::IconList::system()). Small and large views
  // share the index: the list's icons carry every size.
  int iconIndex(const ItemIdList& absolute) const;
  QString typeName(const ItemIdList& absolute) const;

  // The display name registered for a class, "CLSID\{...}" under HKEY_CLASSES_ROOT; empty when
  // the key is absent.
  QString readClassName(const QString& keyPath) const;

  // The browse-for-folder dialog, rooted at the desktop with no folder preselected: the chosen
  // folder's path, or nothing when cancelled.
  static std::optional<QString> browseForFolder(const QString& title);

  std::vector<Volume> volumes() const { return volumes_(); }

private:
  friend class Folder;
  registry::Registry registry_;
  VolumeSource volumes_;
};

} // namespace kx::ns
