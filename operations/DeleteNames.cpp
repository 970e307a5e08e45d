#include "operations/DeleteNames.h"

namespace kx::operations {
namespace {

QString escaped(const QString& text) {
  QString out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
        c == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

} // namespace

QString DeleteEntryName(const QString& folder, const QString& name) {
  // The Path column already holds the stored folder with "/" between its parts; a "\" in it is
  // part of a folder's own name and stays one.
  QString path = folder;
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  const QString prefix = path.startsWith(QLatin1Char('-')) ? QStringLiteral("c:\\") : QString();
  return prefix + escaped(path) + escaped(name);
}

QString EntryCountText(int rows) {
  return (rows <= 1 ? QStringLiteral("File = ") : QStringLiteral("Files = ")) +
         QString::number(rows);
}

} // namespace kx::operations
