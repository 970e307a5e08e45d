/*
 * Gives each file a type name and an index into the process-wide IconList. Icons are made lazily
 * under prefixed keys ("mime:" plus a type, "file:" plus an .ico path, "theme:" plus an icon
 * name), so each distinct picture is made once. The first IconList::system() call runs
 * ensureIconTheme, and fileInfo makes that call before any lookup so QIcon::fromTheme sees the
 * theme. ByName goes through extension matching and a name cache, while Inspect asks the file
 * system and gives mount roots the drive icon. The caches are static hashes that are emptied whole
 * when full.
 */
#include "platform/shell/ShellInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStorageInfo>

namespace kx::shell {
namespace {

// Themes tried, in order, when the platform puts none in force.
const char* const kThemes[] = {"Adwaita", "breeze", "gnome", "oxygen", "Tango", "hicolor"};

// The by-name lookups of a listing repeat the same few extensions thousands of times.
constexpr int kMaxCachedNames = 4096;

// A duplicate /usr/share/icons does not matter: ensureIconTheme skips folders already among the
// search paths.
QStringList iconFolders() {
  QStringList folders =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                QStandardPaths::LocateDirectory);
  const QString home = QDir::homePath() + QStringLiteral("/.icons");
  if (QFileInfo(home).isDir())
    folders.prepend(home);
  if (QFileInfo(QStringLiteral("/usr/share/icons")).isDir())
    folders << QStringLiteral("/usr/share/icons");
  return folders;
}

bool themeInstalled(const QStringList& folders, const QString& theme) {
  for (const QString& f : folders)
    if (QFileInfo::exists(f + '/' + theme + QStringLiteral("/index.theme")))
      return true;
  return false;
}

// Our own pictures for when the theme has nothing: a sheet of paper and a folder.
QIcon drawnIcon(bool folder) {
  // Drawn on a 16-unit grid scaled to 16, 32 and 48 pixels, so QIcon can choose the nearest size.
  // The sheet gets four rules, at y 5, 7, 9 and 11.
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(80, 80, 80), 0.8));
    if (folder) {
      p.setBrush(QColor(230, 190, 80));
      p.drawRect(QRectF(1.5, 3.5, 6, 2));
      p.drawRect(QRectF(1.5, 4.5, 13, 9));
    } else {
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      p.setPen(QPen(QColor(150, 150, 150), 0.8));
      for (double y = 5; y < 13; y += 2)
        p.drawLine(QPointF(5, y), QPointF(11, y));
    }
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

// Tries the specific name, then the generic one if given, then the drawn picture, so the result is
// never null.
QIcon themeIconOr(const QString& name, const QString& generic, bool folder) {
  QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull() && !generic.isEmpty())
    icon = QIcon::fromTheme(generic);
  return icon.isNull() ? drawnIcon(folder) : icon;
}

// Keyed by type name: all files of one type share one slot, made on the first request.
int indexForMime(const QMimeType& mime) {
  return IconList::system().indexFor(QStringLiteral("mime:") + mime.name(), [&] {
    return themeIconOr(mime.iconName(), mime.genericIconName(),
                       mime.name() == QStringLiteral("inode/directory"));
  });
}

bool isDefaultType(const QMimeType& mime) {
  return mime.isDefault() || !mime.isValid();
}

// What the shell calls a file it knows nothing about: "XYZ File", or "File" without an
// extension.
QString unknownTypeName(const QString& fileName) {
  // "a.xyz" gives "XYZ File", ".bashrc" gives "BASHRC File", and "README" or "name." give "File".
  const int dot = fileName.lastIndexOf('.');
  if (dot < 0 || dot == fileName.size() - 1)
    return QStringLiteral("File");
  return fileName.mid(dot + 1).toUpper() + QStringLiteral(" File");
}

FileInfo infoFor(const QMimeType& mime, const QString& fileName) {
  FileInfo info;
  info.found = true;
  info.iconIndex = indexForMime(mime);
  // The generic type (application/octet-stream) or an invalid one gets the name built from the
  // extension.
  info.typeName = isDefaultType(mime) ? unknownTypeName(fileName) : mime.comment();
  return info;
}

// With no separator, lastIndexOf gives -1 and the whole string is kept.
QString baseName(const QString& path) {
  QString p = path;
  p.replace('\\', '/');
  return p.mid(p.lastIndexOf('/') + 1);
}

FileInfo byName(const QString& path) {
  static QHash<QString, FileInfo> cache;
  // All folders share the key "/", which no baseName result can equal.
  const bool folder = path.endsWith('/') || path.endsWith('\\');
  const QString name = folder ? QStringLiteral("/") : baseName(path);
  if (const auto it = cache.constFind(name); it != cache.constEnd())
    return *it;
  QMimeDatabase db;
  QMimeType mime;
  if (folder)
    mime = db.mimeTypeForName(QStringLiteral("inode/directory"));
  else
    // The type database does not match "*.txt" against a bare ".txt"; give it a stem.
    mime = db.mimeTypeForFile(name.startsWith('.') ? QStringLiteral("x") + name : name,
                              QMimeDatabase::MatchExtension);
  const FileInfo info = infoFor(mime, name);
  // At the limit the whole cache is emptied rather than single entries, and later names fill it
  // again.
  if (cache.size() >= kMaxCachedNames)
    cache.clear();
  cache.insert(name, info);
  return info;
}

// Compares canonical paths, so a symlink to a mount root counts as one, while a folder inside a
// volume does not.
bool isMountRoot(const QFileInfo& fi) {
  const QStorageInfo storage(fi.absoluteFilePath());
  return storage.isValid() &&
         QDir(storage.rootPath()).canonicalPath() == QDir(fi.absoluteFilePath()).canonicalPath();
}

FileInfo inspect(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists())
    return {};
  QMimeDatabase db;
  if (fi.isDir() && isMountRoot(fi)) {
    FileInfo info;
    info.found = true;
    info.iconIndex = iconIndexOfThemeIcon(QStringLiteral("drive-harddisk"));
    info.typeName = db.mimeTypeForName(QStringLiteral("inode/mount-point")).comment();
    return info;
  }
  // Given a QFileInfo, the database may read the content when the name decides nothing.
  return infoFor(db.mimeTypeForFile(fi), fi.fileName());
}

bool isIconFile(const QString& path) {
  return path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive) && QFileInfo(path).isFile();
}

} // namespace

IconList& IconList::system() {
  static IconList list;
  return list;
}

IconList::IconList() {
  ensureIconTheme();
}

QIcon IconList::icon(int index) const {
  if (index < 0 || index >= icons_.size())
    return {};
  return icons_[index];
}

QString ensureIconTheme() {
  // A theme already set is kept unless it is hicolor. Otherwise the icon folders join the search
  // paths, and the first entry of kThemes found installed is put in force, with hicolor as
  // fallback when none is set. If none is installed, the name stays as it was.
  const QString current = QIcon::themeName();
  if (!current.isEmpty() && current != QStringLiteral("hicolor"))
    return current;
  const QStringList folders = iconFolders();
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& f : folders)
    if (!paths.contains(f))
      paths << f;
  QIcon::setThemeSearchPaths(paths);
  for (const char* theme : kThemes)
    if (themeInstalled(folders, QString::fromLatin1(theme))) {
      QIcon::setThemeName(QString::fromLatin1(theme));
      if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
      break;
    }
  return QIcon::themeName();
}

FileInfo fileInfo(const QString& path, Lookup lookup) {
  IconList::system(); // the theme is in force before the first lookup
  if (isIconFile(path)) {
    // The type name still comes from the name lookup, even for Inspect; only the icon is replaced.
    FileInfo info = byName(path);
    info.iconIndex = iconIndexOfIconFile(path);
    return info;
  }
  return lookup == Lookup::ByName ? byName(path) : inspect(path);
}

int iconIndex(const QString& path, Lookup lookup) {
  // Only name lookups of non-.ico paths use this cache, which is keyed by full path and kept apart
  // from byName's name cache.
  if (lookup != Lookup::ByName || path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive))
    return fileInfo(path, lookup).iconIndex;
  static QHash<QString, int> byPath;
  if (const auto it = byPath.constFind(path); it != byPath.constEnd())
    return *it;
  const int index = fileInfo(path, lookup).iconIndex;
  if (byPath.size() >= kMaxCachedNames)
    byPath.clear();
  byPath.insert(path, index);
  return index;
}

int iconIndexOfIconFile(const QString& path) {
  // The absolute path makes relative and absolute names share one slot; the picture read first
  // stays for the rest of the run.
  const QString key = QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
  IconList& list = IconList::system();
  return list.indexFor(key, [&] {
    QIcon icon;
    QImageReader reader(path);
    // An .ico file holds the same picture at several sizes; keep them all.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
      if (i > 0 && !reader.jumpToNextImage())
        break;
      const QImage image = reader.read();
      if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
    }
    // A file that yields no image falls back to its extension's type icon, stored under the same
    // file key.
    if (icon.isNull()) {
      const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
      icon = themeIconOr(mime.iconName(), mime.genericIconName(), false);
    }
    return icon;
  });
}

int iconIndexOfThemeIcon(const QString& name) {
  // No generic name is passed, so a theme without `name` gives the drawn sheet.
  return IconList::system().indexFor(QStringLiteral("theme:") + name,
                                     [&] { return themeIconOr(name, {}, false); });
}

} // namespace kx::shell
