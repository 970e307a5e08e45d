#pragma once
// The temporary folder into which single entries are extracted to be opened: numbered folders
// "Temp/kestrixtmpN/" under the Windows folder, made on demand and emptied and removed when
// the archive changes or the main window goes. Messages go through platform/dialogs.

#include <QString>

namespace kx::app {

// Makes the next free "kestrixtmpN/" (N = 1, 2, 3, ..., the first number whose name is not
// taken) under windowsFolder + "Temp/", making "Temp/" first when it is missing. Returns the new
// folder with a trailing separator, or "" after telling the user why it failed.
QString MakeTempFolder(const QString& windowsFolder);

// Deletes the files directly in `folder` (which ends in a separator). A file that cannot be
// deleted is made writable and tried once more, then left. Subfolders stay. Symbolic links are
// removed as links, never followed. False when the folder does not exist.
bool ReadFileAndDelete(const QString& folder);

// Empties and removes every subfolder of `folder`, depth first, going on past anything that
// cannot be removed. Links to folders are never entered.
void KillSubFolderFiles(const QString& folder);

// Empties and removes the temporary folder `folder`: its files, its subfolders, then itself.
void RemoveTempFolder(const QString& folder);

} // namespace kx::app
