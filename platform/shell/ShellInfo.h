// File information the shell gives the program: an icon for a file out of one shared icon
// list, and the file's type name.
//
// The icon list is the run's one "system icon list": every distinct icon is added once and
// keeps its index for the whole run, so lists of files hold plain indices and any view asks
// the list for the picture. Icons come from the desktop's icon theme by the file's MIME type
// (its own icon name, then the generic one such as text-x-generic or package-x-generic), then
// from a picture of our own. Where the platform reports no icon theme (offscreen, bare X
// sessions) an installed one is put in force first, so the pictures look as on a desktop.
//
// Everything here runs on the user-interface thread and needs a QGuiApplication.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QVector>

namespace kx::shell {

class IconList {
public:
  // The run's list, made on first use.
  static IconList& system();

  int count() const { return int(icons_.size()); }
  // The icon at `index`; a null icon when the index is out of range (-1 means "no icon").
  QIcon icon(int index) const;

  // The index of a picture known by `key`, adding `make()`'s icon on first sight.
  template <typename Make> int indexFor(const QString& key, Make make) {
    if (const auto it = byKey_.constFind(key); it != byKey_.constEnd())
      return *it;
    icons_.push_back(make());
    byKey_.insert(key, int(icons_.size() - 1));
    return int(icons_.size() - 1);
  }

private:
  IconList();
  QVector<QIcon> icons_;
  QHash<QString, int> byKey_;
};

// How a path is looked at.
enum class Lookup {
  ByName,  // by its name alone; the file need not exist (a bare ".txt" is fine)
  Inspect, // the file or folder itself: folders, mount points, content for unknown names
};

struct FileInfo {
  bool found = false; // Inspect on a missing path finds nothing
  int iconIndex = -1; // into IconList::system()
  QString typeName;   // the MIME type's description, e.g. "plain text document"
};

// An .ico file that exists shows its own picture, whatever the lookup.
FileInfo fileInfo(const QString& path, Lookup lookup = Lookup::ByName);
// Just the icon index; by name, repeated names cost one hash lookup (a listing asks once per
// entry).
int iconIndex(const QString& path, Lookup lookup = Lookup::ByName);
inline QString typeName(const QString& path, Lookup lookup = Lookup::ByName) {
  return fileInfo(path, lookup).typeName;
}

// The picture held in an .ico (or any image) file; when it cannot be read, the icon of its
// file type.
int iconIndexOfIconFile(const QString& path);

// A named theme icon ("computer", "user-home", "drive-harddisk", ...), for places that are
// not files; the generic file picture when the theme lacks it.
int iconIndexOfThemeIcon(const QString& name);

// Puts an installed icon theme in force when the platform reports none. Returns the theme in
// force afterwards. Called by IconList::system(); harmless to call again.
QString ensureIconTheme();

} // namespace kx::shell
