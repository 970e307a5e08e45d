#include "platform/shell/AssociationMirror.h"

#include "platform/process/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

namespace kx::shell {
namespace {

constexpr char kDefaults[] = "[Default Applications]";

QString configHome() {
  const QString v = qEnvironmentVariable("XDG_CONFIG_HOME");
  return v.isEmpty() ? QDir::homePath() + "/.config" : v;
}
QString dataHome() {
  const QString v = qEnvironmentVariable("XDG_DATA_HOME");
  return v.isEmpty() ? QDir::homePath() + "/.local/share" : v;
}

QString defaultText(const registry::Registry& reg, const QString& path) {
  const auto key = reg.openKey(registry::Hive::ClassesRoot, path.toStdString());
  if (!key.ok())
    return {};
  const auto value = key.value.queryValue("");
  if (!value.ok() || !value.value.isString())
    return {};
  return QString::fromStdString(value.value.text());
}

// One word of an Exec line: quoted when it holds anything the Exec rules treat specially,
// with the characters that stay special inside quotes escaped; percent signs doubled.
QString execWord(const QString& word) {
  QString w = word;
  w.replace('%', "%%");
  static const QString plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,@%";
  bool needsQuotes = w.isEmpty();
  for (const QChar c : w)
    needsQuotes = needsQuotes || !plain.contains(c);
  if (!needsQuotes)
    return w;
  QString q = "\"";
  for (const QChar c : w) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      q += '\\';
    q += c;
  }
  return q + '"';
}

// The Exec line for a Windows open command; its "%1" becomes the file.
QString execLine(const QString& command) {
  const QStringList words = process::splitWindowsCommandLine(command);
  QStringList out;
  bool hasFile = false;
  for (const QString& word : words) {
    if (word == "%1") {
      out << "%f";
      hasFile = true;
    } else {
      out << execWord(word);
    }
  }
  if (!hasFile)
    out << "%f";
  // Desktop-file values escape their backslashes once more.
  return out.join(' ').replace('\\', "\\\\");
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

QStringList readLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  return QString::fromUtf8(f.readAll()).split('\n');
}

// Sets (id not empty) or withdraws (id empty: only where it names `ours`) the default
// application of `mime` in the user's mimeapps.list, keeping every other line.
bool updateDefaults(const QString& mime, const QString& id, const QString& ours) {
  const QString path = configHome() + "/mimeapps.list";
  QStringList lines = readLines(path);
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
    lines.removeLast();
  qsizetype group = -1;
  for (qsizetype i = 0; i < lines.size() && group < 0; ++i)
    if (lines[i].trimmed() == kDefaults)
      group = i;
  qsizetype end = lines.size(), entry = -1;
  if (group >= 0) {
    for (qsizetype i = group + 1; i < lines.size(); ++i) {
      const QString t = lines[i].trimmed();
      if (t.startsWith('[')) {
        end = i;
        break;
      }
      if (t.section('=', 0, 0).trimmed() == mime)
        entry = i;
    }
  }
  const QString line = mime + '=' + id + ';';
  if (!id.isEmpty()) {
    if (entry >= 0)
      lines[entry] = line;
    else if (group >= 0)
      lines.insert(end, line);
    else
      lines << kDefaults << line;
  } else {
    if (entry < 0)
      return true;
    QStringList ids = lines[entry].section('=', 1).split(';', Qt::SkipEmptyParts);
    if (!ids.removeAll(ours))
      return true;
    if (ids.isEmpty())
      lines.removeAt(entry);
    else
      lines[entry] = mime + '=' + ids.join(';') + ';';
  }
  return writeAtomically(path, (lines.join('\n') + '\n').toUtf8());
}

// The desktop's icon for a registered "path,index" icon: a picture file is named by its path; a
// program's own icon is the theme icon named after the program (the install puts "kestrix" in
// the hicolor theme). Empty when nothing is registered.
QString iconOf(const QString& defaultIcon) {
  QString path = defaultIcon.section(',', 0, -2);
  if (path.isEmpty())
    path = defaultIcon;
  path = path.trimmed();
  if (path.startsWith('"') && path.endsWith('"') && path.size() >= 2)
    path = path.mid(1, path.size() - 2);
  if (path.isEmpty())
    return {};
  static const QStringList pictures{"png", "svg", "xpm"};
  const QFileInfo file(path);
  QString icon =
      pictures.contains(file.suffix().toLower()) ? file.absoluteFilePath() : file.fileName();
  // Desktop-file values escape their backslashes; line breaks cannot be part of one.
  icon.replace('\\', QStringLiteral("\\\\"));
  icon.remove('\n');
  icon.remove('\r');
  return icon;
}

QString mimeOf(const QString& extension) {
  return QMimeDatabase().mimeTypeForFile("x" + extension, QMimeDatabase::MatchExtension).name();
}

} // namespace

QString mirrorDesktopId(const QString& extension) {
  QString ext = extension.toLower();
  if (ext.startsWith('.'))
    ext.remove(0, 1);
  return "kestrix-open-" + ext + ".desktop";
}

bool mirrorAssociation(const registry::Registry& reg, const QString& extension) {
  const QString id = mirrorDesktopId(extension);
  const QString desktopFile = dataHome() + "/applications/" + id;
  const QString mime = mimeOf(extension);
  const QString type = defaultText(reg, extension);
  const QString command =
      type.isEmpty() ? QString() : defaultText(reg, type + "\\Shell\\Open\\Command");
  if (command.trimmed().isEmpty()) {
    // Not (or no longer) associated: take the mirror away.
    updateDefaults(mime, {}, id);
    QFile::remove(desktopFile);
    return false;
  }
  const QString description = defaultText(reg, type);
  QString entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + type + '\n';
  if (!description.isEmpty())
    entry += "Comment=" + description + '\n';
  entry += "Exec=" + execLine(command) + '\n';
  if (const QString icon = iconOf(defaultText(reg, type + "\\DefaultIcon")); !icon.isEmpty())
    entry += "Icon=" + icon + '\n';
  entry += "MimeType=" + mime + ";\nNoDisplay=true\nTerminal=false\n";
  return writeAtomically(desktopFile, entry.toUtf8()) && updateDefaults(mime, id, id);
}

bool notifyAssociationChanged(const registry::Registry& registry) {
  return mirrorAssociation(registry, ".zip");
}

} // namespace kx::shell
