/*
 * Opens a file the way the shell does: an existing executable file is started with its parameters
 * split by Windows command-line rules, and any other file goes to the default application found
 * for its MIME type. That default comes from the mimeapps.list and defaults.list files of the
 * user's configuration folder, the system configuration folders and each applications folder, and
 * then from each applications folder's mimeinfo.cache. Each listed desktop id is resolved to a
 * file and kept only if usable. The chosen file's Exec line is unescaped, split into words and
 * filled in, then started detached. Every lookup reads the files from disk again, with nothing
 * cached between calls.
 */
#include "platform/shell/ShellExecute.h"

#include "platform/process/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QTextStream>
#include <QUrl>

namespace kx::shell {
namespace {

using Ini = QHash<QString, QHash<QString, QString>>; // group -> key -> value

// Reads a desktop-style key file into groups; a file that cannot be opened gives an empty map,
// which callers treat as a file with no entries. Keys before any group header go under the empty
// group name, a later duplicate key replaces the earlier one, and lines with no '=' or starting
// with '=' are skipped.
Ini readIni(const QString& path) {
  Ini ini;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return ini;
  QTextStream in(&f);
  QString group;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq > 0)
      ini[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return ini;
}

// A variable that is unset and one set to an empty value both give the fallback.
QString envOr(const char* name, const QString& fallback) {
  const QString v = qEnvironmentVariable(name);
  return v.isEmpty() ? fallback : v;
}

// Empty entries, as in "a::b", are dropped.
QStringList dirList(const char* name, const QString& fallback) {
  return envOr(name, fallback).split(':', Qt::SkipEmptyParts);
}

QString configHome() {
  return envOr("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
}
QString dataHome() {
  return envOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
}
QStringList configDirs() {
  return dirList("XDG_CONFIG_DIRS", "/etc/xdg");
}
QStringList dataDirs() {
  return dirList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

// The user's data folder comes first, so its desktop files shadow system files with the same id.
QStringList applicationDirs() {
  QStringList dirs{dataHome() + "/applications"};
  for (const QString& d : dataDirs())
    dirs << d + "/applications";
  return dirs;
}

// A desktop id names a file in one of the applications folders; "a-b.desktop" may also be
// "a/b.desktop".
QString desktopFileOf(const QString& id) {
  if (!id.endsWith(".desktop"))
    return {};
  for (const QString& dir : applicationDirs()) {
    QString candidate = dir + '/' + id;
    if (QFileInfo(candidate).isFile())
      return candidate;
    // Only the first dash becomes a slash: "kde-foo-bar.desktop" is also tried as
    // "kde/foo-bar.desktop". Both forms are tried in one folder before the next folder.
    QString nested = id;
    const qsizetype dash = nested.indexOf('-');
    if (dash > 0) {
      nested[dash] = '/';
      candidate = dir + '/' + nested;
      if (QFileInfo(candidate).isFile())
        return candidate;
    }
  }
  return {};
}

// A missing Type counts as Application; Hidden=true or an empty Exec rules the entry out, so an
// unreadable file is never usable.
bool usable(const QString& desktopFile) {
  const auto entry = readIni(desktopFile).value("Desktop Entry");
  return entry.value("Type", "Application") == "Application" && entry.value("Hidden") != "true" &&
         !entry.value("Exec").isEmpty();
}

// The ids are semicolon-separated in order of preference; the result is the path of the first one
// that resolves to a usable file, or empty.
QString firstUsable(const QString& ids) {
  for (const QString& id : ids.split(';', Qt::SkipEmptyParts)) {
    const QString file = desktopFileOf(id.trimmed());
    if (!file.isEmpty() && usable(file))
      return file;
  }
  return {};
}

// The general escapes of desktop-file values.
QString unescapeValue(const QString& v) {
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const QChar c = v[++i];
      if (c == 's')
        out += ' ';
      else if (c == 'n')
        out += '\n';
      else if (c == 't')
        out += '\t';
      else if (c == 'r')
        out += '\r';
      else if (c == '\\')
        out += '\\';
      else
        out += QString('\\') + c; // left for the Exec quoting rules
    } else {
      out += v[i];
    }
  }
  return out;
}

} // namespace

// A Default Applications entry in any list wins over an Added Associations entry, even one in the
// user's own list. Within a group the first list in order with a usable id wins. Only the exact
// type string is matched; aliases and parent types are tried by the caller.
QString defaultApplication(const QString& mimeType) {
  QStringList lists{configHome() + "/mimeapps.list"};
  for (const QString& d : configDirs())
    lists << d + "/mimeapps.list";
  for (const QString& d : applicationDirs())
    lists << d + "/mimeapps.list" << d + "/defaults.list";
  for (const char* group : {"Default Applications", "Added Associations"})
    for (const QString& list : lists) {
      const QString found = firstUsable(readIni(list).value(group).value(mimeType));
      if (!found.isEmpty())
        return found;
    }
  for (const QString& d : applicationDirs()) {
    const QString found =
        firstUsable(readIni(d + "/mimeinfo.cache").value("MIME Cache").value(mimeType));
    if (!found.isEmpty())
      return found;
  }
  return {};
}

// Splits on spaces and tabs outside double quotes before filling in codes, so with file "/tmp/a
// b.txt" the line "app %f" gives {"app", "/tmp/a b.txt"}. A code's text joins the current word.
// Codes inside quotes stay literal.
QStringList expandExec(const QString& exec, const QString& file, const QString& desktopFile,
                       const QString& name, const QString& icon) {
  const QString line = unescapeValue(exec);
  QStringList out;
  QString arg;
  bool inArg = false, quoted = false, hadQuotes = false;
  // A word made only of field codes that expand to nothing leaves no argument behind; a
  // quoted empty word stays an empty argument.
  const auto finish = [&] {
    if (inArg && (!arg.isEmpty() || hadQuotes))
      out << arg;
    arg.clear();
    inArg = hadQuotes = false;
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < line.size() && QString("\"`$\\").contains(line[i + 1])) {
        arg += line[++i];
      } else {
        arg += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      finish();
      continue;
    }
    inArg = true;
    if (c == '"') {
      // The quote only switches mode, so a"b c"d is the single word "ab cd".
      quoted = hadQuotes = true;
    } else if (c == '%' && i + 1 < line.size()) {
      const QChar code = line[++i];
      switch (code.unicode()) {
      case 'f':
      case 'F':
        arg += file;
        break;
      case 'u':
      case 'U':
        arg += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        break;
      case 'c':
        arg += name;
        break;
      case 'k':
        arg += desktopFile;
        break;
      case '%':
        arg += '%';
        break;
      case 'i':
        // %i becomes two words, --icon and the icon name, only when an icon is set and %i starts
        // the word; otherwise it vanishes.
        if (!icon.isEmpty() && arg.isEmpty()) {
          out << "--icon";
          arg = icon;
        }
        break;
      default: // deprecated and unknown codes vanish
        break;
      }
    } else {
      arg += c;
    }
  }
  if (quoted)
    return {}; // an unclosed quote makes the whole line invalid
  finish();
  return out;
}

// A missing file reports kFileNotFound before the folder is checked, so that code wins even when
// the folder is missing too.
int shellOpen(const QString& file, const QString& parameters, const QString& workingFolder) {
  QFileInfo fi(file);
  if (fi.isRelative() && !workingFolder.isEmpty())
    fi = QFileInfo(QDir(workingFolder), file);
  if (!fi.exists())
    return process::kFileNotFound;
  if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
    return process::kPathNotFound;
  const QString path = fi.absoluteFilePath();

  // A folder fails isFile and so goes through the MIME lookup as inode/directory.
  if (fi.isFile() && fi.isExecutable()) {
    // Parameters follow the program's own rules; give the splitter a program word to skip.
    QStringList args = process::splitWindowsCommandLine("x " + parameters);
    args.removeFirst();
    return process::startDetached(path, args, workingFolder);
  }

  // The catch-all ancestor application/octet-stream is left out, so its handler is chosen only
  // when that is the file's own type.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(fi);
  QStringList types{mime.name()};
  types += mime.aliases();
  for (const QString& parent : mime.allAncestors())
    if (parent != "application/octet-stream")
      types << parent;
  QString desktopFile;
  for (const QString& t : types) {
    desktopFile = defaultApplication(t);
    if (!desktopFile.isEmpty())
      break;
  }
  if (desktopFile.isEmpty())
    return kNoAssociation;
  const auto entry = readIni(desktopFile).value("Desktop Entry");
  QStringList command =
      expandExec(entry.value("Exec"), path, desktopFile, entry.value("Name"), entry.value("Icon"));
  if (command.isEmpty())
    return kNoAssociation;
  // The caller's parameters never reach a document's application.
  const QString program = command.takeFirst();
  return process::startDetached(program, command, workingFolder);
}

} // namespace kx::shell
