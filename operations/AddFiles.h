#pragma once
// Adding files: the add sequence (mnuAddFilesToZipClick) that has the user pick files in the
// add-files browser, or only the options when the files were gathered beforehand, runs the zip
// engine once over them and lists the archive again; and New (btnNewClick), which names a new
// archive first.

#include <QString>

#include <functional>

class QWidget;

namespace kx::addfiles {
class GoOnFlag;
}
namespace kx::browser {
class ArchiveListing;
}
namespace kx::dialogs {
struct FileDialog;
}
namespace kx::engine {
class EngineCallbacks;
class ZipOptionStore;
struct ZipPage;
} // namespace kx::engine
namespace kx::settings_store {
class SettingsStore;
}

namespace kx::operations {

// The name New makes of the chosen one: ".zip" appended unless its extension is ".zip" in any
// letter case ("x" -> "x.zip", "x.txt" -> "x.txt.zip", "x.ZIP" stays).
QString NewArchiveName(const QString& chosen);

// What adding reaches of the main window.
struct AddFilesParts {
  QWidget* owner = nullptr;          // owns the options window
  QString* edtFileToUnzip = nullptr; // the current archive; empty: none
  const QString* edtUnzipToDir = nullptr;
  bool* tempFolderMade = nullptr;            // the temporary-folder flag
  dialogs::FileDialog* openDialog = nullptr; // OpenDialog1, shared with the other commands
  std::function<void(int panel, const QString& text)> setStatusText;
  // The add-files browser in its "Add files" role, shown modally: on confirm it sets the add
  // options and fills lboFilesToZip; on cancel lboFilesToZip stays empty.
  std::function<void()> showAddFilesBrowser;
  std::function<void()> btnZipFilesClick;            // the zip run with its error report
  std::function<void()> removeTemporaryFolderIfMade; // opened entries' folder, when made
};

class AddFiles {
public:
  AddFiles(engine::EngineCallbacks& callbacks, engine::ZipOptionStore& options,
           engine::ZipPage& page, browser::ArchiveListing& listing,
           const settings_store::SettingsStore& settings, addfiles::GoOnFlag& goOn,
           AddFilesParts parts);

  void mnuAddFilesToZipClick();
  void btnNewClick();

  // Files-gathered mode: lboFilesToZip already holds the paths (dropped files, the command
  // line), so only the options are asked. Set by its caller around the call.
  bool filesGathered = false;

private:
  engine::EngineCallbacks& callbacks_;
  engine::ZipOptionStore& options_;
  engine::ZipPage& page_;
  browser::ArchiveListing& listing_;
  const settings_store::SettingsStore& settings_;
  addfiles::GoOnFlag& goOn_;
  AddFilesParts parts_;
};

} // namespace kx::operations
