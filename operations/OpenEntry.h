#pragma once
// Opening an entry of the open archive: it is extracted into the temporary folder of this run
// (made on the first opening) and handed to the application of its type, or to a program the
// user picks ("Open with"). An ".exe" entry takes every entry of the archive with it.

#include <QString>

#include <functional>

namespace kx::browser {
class ArchiveListing;
}
namespace kx::dialogs {
struct FileDialog;
}
namespace kx::engine {
class UnzipOptionStore;
}

namespace kx::operations {

// The command line "Open with" starts: the program's short path when its path holds a blank,
// one blank, the file's path in double quotes when it holds a blank.
QString OpenedByCommandLine(const QString& program, const QString& file,
                            const std::function<QString(const QString&)>& shortPath);

// What opening reaches of the main window and the platform.
struct OpenEntryParts {
  QString* edShadow = nullptr;                  // the temporary folder, with its trailing separator
  bool* tempFolderMade = nullptr;               // the temporary-folder flag
  dialogs::FileDialog* openDialog = nullptr;    // OpenDialog1
  std::function<QString()> makeTemporaryFolder; // "" when it failed (the user was told)
  std::function<int(const QString& file)> shellOpen;      // "open" by the file's type
  std::function<int(const QString& commandLine)> winExec; // >= 32: started
  std::function<QString(const QString& path)> shortPath;  // blank-free alias of a path
};

class OpenEntry {
public:
  OpenEntry(engine::UnzipOptionStore& options, browser::ArchiveListing& listing,
            OpenEntryParts parts);

  // The double click (with the association) and "Open with" (without), on the first selected
  // row; nothing when no row is selected.
  void ListView1DblClick();
  void mnuOpenedByClick();

  void ExecuteFileClick(const QString& entryName, bool useAssociation);
  void FileOpenedBy(const QString& file);

private:
  engine::UnzipOptionStore& options_;
  browser::ArchiveListing& listing_;
  OpenEntryParts parts_;
};

} // namespace kx::operations
