/*
 * Keeps the folder history as an indexed list in the settings store, oldest first, and names
 * virtual folders by looking up each class identifier through a caller-supplied reader.
 */
#include "addfiles/FolderHistory.h"

#include "platform/fs/Paths.h"
#include "settings_store/RegistryNames.h"

namespace kx::addfiles {

namespace names = settings_store::names;

int indexOfPath(const QStringList& list, const QString& path) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i] == path)
      return i;
  return -1;
}

bool AddFolderHistory(QStringList& history, const QString& path,
                      const settings_store::SettingsStore& settings) {
  // A list already over capacity, such as one filled elsewhere, is trimmed before the duplicate
  // check.
  while (history.size() > names::HistoryFolderCapacity)
    history.removeFirst();
  if (indexOfPath(history, path) >= 0)
    return false;
  // When exactly full, the oldest entry goes so that the append leaves the size at capacity.
  if (history.size() == names::HistoryFolderCapacity)
    history.removeFirst();
  history.append(path);
  // Each entry is written under its own index as key; keys at or above the new size are not
  // touched.
  for (int i = int(history.size()) - 1; i >= 0; --i)
    settings.WriteIniToReg(names::HistoryFolder, std::to_string(i), history[i].toStdString());
  return true;
}

QStringList LoadFolderHistory(const settings_store::SettingsStore& settings) {
  QStringList out;
  // An empty stored value is skipped, so gaps close up and later entries move to lower positions.
  for (int n = 0; n < names::HistoryFolderCapacity; ++n) {
    const std::string value = settings.ReadIniFromReg(names::HistoryFolder, std::to_string(n));
    if (!value.empty())
      out << QString::fromStdString(fs::excludeTrailingSeparator(value));
  }
  return out;
}

QString ResolveClassPath(const QString& text,
                         const std::function<QString(const QString&)>& readClassName) {
  QString rest = text, result, last;
  // Each round drops the text up to and including the first "\::" and looks up what remains.
  // Example "{A}\::{B}": round one looks up "{B}"; round two finds no separator and looks up "{B}"
  // again, which `last` drops.
  for (;;) {
    const qsizetype p = rest.indexOf(QLatin1Char('\\'));
    if (p >= 0)
      rest = rest.mid(p + 3); // the backslash and the "::" after it
    const QString name = readClassName(QStringLiteral("CLSID\\") + rest);
    if (name != last) {
      result += name + QLatin1Char('\\');
      last = name;
    }
    if (p < 0)
      break;
  }
  // Removes the separator that follows the last name.
  if (result.endsWith(QLatin1Char('\\')))
    result.chop(1);
  return result;
}

} // namespace kx::addfiles
