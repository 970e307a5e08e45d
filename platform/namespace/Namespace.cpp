/*
 * Maps the shell namespace onto the Linux file system. Every item payload is a kind byte followed
 * by a name: a class id, a volume root, a place path, or a folder entry's raw file-name bytes. The
 * desktop lists the drives class and the home place, the drives folder lists the owner's volumes,
 * and file system folders list directory entries. locate() turns an absolute ID back into a folder
 * path, while parseDisplayName() builds an ID from a path. Names stay as bytes inside IDs and are
 * turned into QString only when shown.
 */
#include "platform/namespace/Namespace.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "platform/namespace/NameCodec.h"
#include "platform/shell/ShellInfo.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kx::ns {
namespace {

constexpr char KindClass = 'K';
constexpr char KindVolume = 'V';
constexpr char KindPlace = 'P';
constexpr char KindFolder = 'd';
constexpr char KindFile = 'f';
constexpr char KindOther = 's';
constexpr char KindFolderLink = 'D';
constexpr char KindFileLink = 'F';

std::string systemMessage(int error) {
  return std::strerror(error);
}

// An empty payload gives '\0', which iconIndex() and typeName() treat as the desktop itself.
char kindOf(std::string_view payload) {
  return payload.empty() ? '\0' : payload[0];
}

std::string_view nameOf(std::string_view payload) {
  return payload.empty() ? payload : payload.substr(1);
}

bool isFolderKind(char kind) {
  return kind == KindClass || kind == KindVolume || kind == KindPlace || kind == KindFolder ||
         kind == KindFolderLink;
}

// Only these kinds may follow a file system folder in an ID; class, volume and place items may
// only start a list.
bool isChildKind(char kind) {
  return kind == KindFolder || kind == KindFile || kind == KindOther || kind == KindFolderLink ||
         kind == KindFileLink;
}

// The kind byte of a folder entry; the directory entry's type spares a stat for all but links.
char kindOfEntry(const std::string& path, unsigned char type) {
  struct stat st {};
  switch (type) {
  case DT_DIR:
    return KindFolder;
  case DT_REG:
    return KindFile;
  case DT_LNK:
    // stat follows the link; a broken link, or any stat failure, counts as a link to a file.
    return (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? KindFolderLink : KindFileLink;
  case DT_UNKNOWN:
    // An entry that vanished since readdir is reported as a plain file.
    if (::lstat(path.c_str(), &st) != 0)
      return KindFile;
    if (S_ISLNK(st.st_mode))
      return kindOfEntry(path, DT_LNK);
    return S_ISDIR(st.st_mode) ? KindFolder : S_ISREG(st.st_mode) ? KindFile : KindOther;
  default:
    return KindOther;
  }
}

std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string homePath() {
  return withSlash(QDir::homePath().toStdString());
}

// Case-blind for ASCII letters, then byte order, so the order is total.
int compareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z')
      y = y - 'A' + 'a';
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  const int raw = a.compare(b);
  return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

// Where an absolute ID lies: the drives folder, the desktop, or a file system path (folders
// with a trailing "/").
struct Location {
  Folder::Kind kind = Folder::Kind::Desktop;
  std::string path;
  bool valid = true;
};

// Example: [K drives id][V "/mnt/data/"][d "docs"][f "a.txt"] gives FileSystem with
// "/mnt/data/docs/a.txt". An empty ID stays Desktop with an empty path. A class item with any
// other id, a volume outside the drives folder, or a child item before any path marks the location
// invalid.
Location locate(const ItemIdList& absolute) {
  Location loc;
  const int n = absolute.itemCount();
  for (int i = 0; i < n; ++i) {
    const std::string_view p = absolute.payload(i);
    const char kind = kindOf(p);
    if (i == 0 && kind == KindClass && nameOf(p) == DrivesClassId) {
      loc.kind = Folder::Kind::Drives;
    } else if ((i == 0 && kind == KindPlace) ||
               (i == 1 && kind == KindVolume && loc.kind == Folder::Kind::Drives)) {
      loc.kind = Folder::Kind::FileSystem;
      loc.path = withSlash(std::string(nameOf(p)));
    } else if (loc.kind == Folder::Kind::FileSystem && isChildKind(kind)) {
      loc.path += std::string(nameOf(p));
      if (isFolderKind(kind))
        loc.path += '/';
    } else {
      loc.valid = false;
      return loc;
    }
  }
  return loc;
}

} // namespace

// ---- Folder -----------------------------------------------------------------------------------

std::vector<ItemIdList> Folder::enumerate(std::uint32_t flags) const {
  std::vector<ItemIdList> out;
  const bool folders = flags & EnumFolders;
  const bool others = flags & EnumNonFolders;
  const bool hidden = flags & EnumIncludeHidden;
  // The desktop's two items depend only on EnumFolders; the hidden and non-folder flags do not
  // affect them.
  if (kind_ == Kind::Desktop) {
    if (folders) {
      out.push_back(ItemIdList::single(std::string(1, KindClass) + DrivesClassId));
      out.push_back(ItemIdList::single(KindPlace + homePath()));
    }
    return out;
  }
  if (kind_ == Kind::Drives) {
    if (folders)
      for (const Volume& v : owner_.volumes())
        out.push_back(ItemIdList::single(KindVolume + v.root));
    return out;
  }
  // The deleter closes the directory on every exit, including the throws below.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path_.c_str()), ::closedir);
  if (!dir) {
    const int error = errno;
    // A volume that cannot be opened is what Windows calls a drive without a medium.
    if (id_.itemCount() == 2 && kindOf(id_.lastPayload()) == KindVolume)
      throw ShellError("The device is not ready. (" + systemMessage(error) + ")");
    throw ShellError(systemMessage(error));
  }
  // One buffer is cut back to the folder path for each entry, so it is not rebuilt per entry.
  std::string full = path_;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..")
      continue;
    // Names starting with "." are treated as hidden, as fs::attributes() derives Hidden.
    if (!hidden && name[0] == '.')
      continue;
    full.resize(path_.size());
    full += name;
    const char kind = kindOfEntry(full, e->d_type);
    // Links to folders count as folders; links to files and the other entry kinds count as
    // non-folders. Entries keep readdir's order.
    if (isFolderKind(kind) ? !folders : !others)
      continue;
    std::string payload;
    payload.reserve(name.size() + 1);
    payload += kind;
    payload += name;
    out.push_back(ItemIdList::single(payload));
  }
  return out;
}

// Volume and place payloads already hold absolute paths, while child names are appended to this
// folder's path. A class item, or a child item in a folder that is not a file system folder, gives
// "".
std::string Folder::itemPath(std::string_view payload) const {
  const char kind = kindOf(payload);
  if (kind == KindVolume || kind == KindPlace)
    return std::string(nameOf(payload));
  if (kind_ == Kind::FileSystem && isChildKind(kind))
    return path_ + std::string(nameOf(payload));
  return {};
}

QString Folder::displayNameOf(const ItemIdList& relative, NameForm form) const {
  const std::string_view p = relative.lastPayload();
  switch (kindOf(p)) {
  // The ForParsing form "::" plus the id is the text parseDisplayName() accepts back. Other forms
  // read the default value of CLSID\<id> and fall back to "Computer".
  case KindClass: {
    if (form == NameForm::ForParsing)
      return QStringLiteral("::") + QString::fromStdString(std::string(nameOf(p)));
    const QString name =
        owner_.readClassName("CLSID\\" + QString::fromStdString(std::string(nameOf(p))));
    return name.isEmpty() ? QStringLiteral("Computer") : name;
  }
  case KindVolume:
    // Example: "/mnt/data/" shows as "/mnt/data", and the root "/" stays "/".
    return decodeFileName(withoutSlash(std::string(nameOf(p))));
  case KindPlace:
    return form == NameForm::Normal && withSlash(std::string(nameOf(p))) == homePath()
               ? QStringLiteral("Home")
               : decodeFileName(withoutSlash(std::string(nameOf(p))));
  default:
    // The Normal form shows the bare entry name; the other forms show the full path from
    // itemPath().
    return form == NameForm::Normal ? decodeFileName(nameOf(p)) : decodeFileName(itemPath(p));
  }
}

bool Folder::isFolder(const ItemIdList& relative) const {
  return isFolderKind(kindOf(relative.lastPayload()));
}

// The cache is keyed by payload and kept for this folder's lifetime, so sorting by time stats each
// item only once. An item that cannot be read caches 0.
std::int64_t Folder::modifiedOf(const ItemIdList& relative) const {
  const std::string key(relative.lastPayload());
  if (auto it = modifiedCache_.find(key); it != modifiedCache_.end())
    return it->second;
  const auto data = findData(relative);
  const std::int64_t t = data ? data->modified : 0;
  modifiedCache_.emplace(key, t);
  return t;
}

// Folders come before other items, then the class item before any other kind, then newer-or-older
// order for column 3, and names last. Example: folder "b" sorts before file "a".
int Folder::compareIds(int column, const ItemIdList& a, const ItemIdList& b) const {
  const std::string_view pa = a.lastPayload(), pb = b.lastPayload();
  const bool fa = isFolderKind(kindOf(pa)), fb = isFolderKind(kindOf(pb));
  if (fa != fb)
    return fa ? -1 : 1;
  // The drives folder before the home folder on the desktop.
  if (kindOf(pa) != kindOf(pb) && (kindOf(pa) == KindClass || kindOf(pb) == KindClass))
    return kindOf(pa) == KindClass ? -1 : 1;
  if (column == 3) {
    const std::int64_t ta = modifiedOf(a), tb = modifiedOf(b);
    if (ta != tb)
      return ta < tb ? -1 : 1;
  }
  return compareNames(nameOf(pa), nameOf(pb));
}

std::optional<FindData> Folder::findData(const ItemIdList& relative) const {
  const std::string path = itemPath(relative.lastPayload());
  if (path.empty())
    return std::nullopt;
  struct stat st {};
  // When stat fails, as for a broken link, lstat describes the link itself instead.
  if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
    return std::nullopt;
  FindData data;
  // Masking with AnyFile drops the SymLink bit.
  data.attributes = fs::attributes(path) & fs::AnyFile;
  data.size = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  data.modified = std::int64_t(st.st_mtim.tv_sec);
  return data;
}

// ---- Namespace --------------------------------------------------------------------------------

Namespace::Namespace(registry::Registry registry, VolumeSource volumes)
    : registry_(std::move(registry)), volumes_(std::move(volumes)) {}

std::unique_ptr<Folder> Namespace::desktop() const {
  return std::unique_ptr<Folder>(new Folder(*this, Folder::Kind::Desktop, ItemIdList(), {}));
}

ItemIdList Namespace::drivesFolder() {
  return ItemIdList::single(std::string(1, KindClass) + DrivesClassId);
}

ItemIdList Namespace::parseDisplayName(const QString& text) const {
  if (text.startsWith(QStringLiteral("::"))) {
    // Of the "::" forms, only the drives class id is known, and its letter case is ignored.
    if (text.mid(2).compare(QLatin1String(DrivesClassId), Qt::CaseInsensitive) == 0)
      return drivesFolder();
    throw ShellError("The parameter is incorrect.");
  }
  if (text.isEmpty() || text[0] != '/')
    throw ShellError("The parameter is incorrect.");
  // "." and ".." are folded lexically, and the result must exist, with links followed.
  const std::string path = withoutSlash(fs::absolutePath(encodeFileName(text)));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw ShellError(systemMessage(errno));

  // The volume whose mount point is the longest prefix of the path.
  const std::string probe = withSlash(path);
  std::string root = "/";
  for (const Volume& v : volumes())
    if (probe.compare(0, v.root.size(), v.root) == 0 && v.root.size() > root.size())
      root = v.root;

  ItemIdList id = ItemIdList::join(drivesFolder(), ItemIdList::single(KindVolume + root));
  std::string sofar = root;
  std::size_t pos = root.size();
  // Example: "/mnt/data/docs/a.txt" under root "/mnt/data/" appends the items "docs" and "a.txt".
  // Each name is checked with lstat, so links keep a link kind rather than being resolved. The
  // path "/" itself yields the volume item alone.
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos)
      end = path.size();
    const std::string name = path.substr(pos, end - pos);
    sofar += name;
    struct stat ls {};
    if (::lstat(sofar.c_str(), &ls) != 0)
      throw ShellError(systemMessage(errno));
    // This maps the stat type onto a dirent type so that kindOfEntry() classifies it. DT_FIFO
    // stands for every remaining type and gives KindOther.
    const unsigned char type = S_ISLNK(ls.st_mode)   ? DT_LNK
                               : S_ISDIR(ls.st_mode) ? DT_DIR
                               : S_ISREG(ls.st_mode) ? DT_REG
                                                     : DT_FIFO;
    id = ItemIdList::join(id, ItemIdList::single(kindOfEntry(sofar, type) + name));
    sofar += '/';
    pos = end + 1;
  }
  return id;
}

std::unique_ptr<Folder> Namespace::bindToFolder(const ItemIdList& absolute) const {
  const Location loc = locate(absolute);
  if (!loc.valid)
    throw ShellError("The parameter is incorrect.");
  // A volume binds even when it cannot be read; listing it then says the device is not ready.
  const bool volume = absolute.itemCount() == 2 && kindOf(absolute.lastPayload()) == KindVolume;
  // The desktop and drives folders need no check. Other file system IDs must stat as a folder,
  // with links followed.
  if (loc.kind == Folder::Kind::FileSystem && !volume) {
    struct stat st {};
    if (::stat(loc.path.c_str(), &st) != 0)
      throw ShellError(systemMessage(errno));
    if (!S_ISDIR(st.st_mode))
      throw ShellError(systemMessage(ENOTDIR));
  }
  return std::unique_ptr<Folder>(new Folder(*this, loc.kind, absolute, loc.path));
}

QString Namespace::displayNameOf(const ItemIdList& absolute, NameForm form) const {
  // The forms other than Normal give the Desktop folder under home.
  if (absolute.isEmpty())
    return form == NameForm::Normal ? QStringLiteral("Desktop")
                                    : decodeFileName(homePath() + "Desktop");
  ItemIdList parent = absolute;
  parent.stripLast();
  const Location loc = locate(parent);
  // A temporary folder for the parent names the last item, so all naming rules stay in
  // Folder::displayNameOf().
  const Folder folder(*this, loc.kind, parent, loc.path);
  return folder.displayNameOf(absolute.last(), form);
}

int Namespace::iconIndex(const ItemIdList& absolute) const {
  const std::string_view p = absolute.lastPayload();
  switch (kindOf(p)) {
  case '\0':
    return shell::iconIndexOfThemeIcon(QStringLiteral("user-desktop"));
  case KindClass:
    return shell::iconIndexOfThemeIcon(QStringLiteral("computer"));
  case KindVolume:
    return shell::iconIndexOfThemeIcon(QStringLiteral("drive-harddisk"));
  case KindPlace:
    return shell::iconIndexOfThemeIcon(QStringLiteral("user-home"));
  default: {
    const QString path = decodeFileName(withoutSlash(locate(absolute).path));
    // Folders are looked up with Lookup::Inspect, and every other kind with Lookup::ByName.
    return shell::iconIndex(path, isFolderKind(kindOf(p)) ? shell::Lookup::Inspect
                                                          : shell::Lookup::ByName);
  }
  }
}

QString Namespace::typeName(const ItemIdList& absolute) const {
  const std::string_view p = absolute.lastPayload();
  const char kind = kindOf(p);
  if (kind == '\0' || kind == KindClass)
    return QStringLiteral("System Folder");
  const QString path = decodeFileName(withoutSlash(locate(absolute).path));
  return shell::typeName(path, isFolderKind(kind) ? shell::Lookup::Inspect : shell::Lookup::ByName);
}

QString Namespace::readClassName(const QString& keyPath) const {
  const auto key = registry_.openKey(registry::Hive::ClassesRoot, keyPath.toStdString());
  if (!key.ok())
    return {};
  // The empty value name reads the key's default value; a missing key or value gives an empty
  // string.
  const auto value = key.value.queryValue("");
  return value.ok() ? QString::fromStdString(value.value.text()) : QString();
}

std::optional<QString> Namespace::browseForFolder(const QString& title) {
  return dialogs::current().browseForFolder(title);
}

} // namespace kx::ns
