#pragma once
// The browser's two folder lists: the folder history of cbPath (folders an archive was opened
// from, remembered in the registry) and the recently visited folders of cbUpper; and the
// naming of virtual folders by class identifier.

#include "settings_store/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kx::addfiles {

// Paths compare as the file system compares them (exactly).
int indexOfPath(const QStringList& list, const QString& path);

// Adds `path` to the folder history: an entry already there stays where it is and nothing is
// written; otherwise the oldest entries go until there is room for ten, the path is appended and
// the whole list is written back. Returns whether the list changed.
bool AddFolderHistory(QStringList& history, const QString& path,
                      const settings_store::SettingsStore& settings);
// The stored folder history, oldest first, without trailing separators ("/" stays).
QStringList LoadFolderHistory(const settings_store::SettingsStore& settings);

// The recently visited folders hold at most this many entries, newest first.
inline constexpr int UpperCapacity = 10;

// The display path of a virtual folder's class path (the text after "::"): one class
// identifier "{...}", or several joined by "\::". Each is named by `readClassName` of
// "CLSID\{...}", a repeated name is kept once, and a chain thus reads as its last class's name.
QString ResolveClassPath(const QString& text,
                         const std::function<QString(const QString&)>& readClassName);

} // namespace kx::addfiles
