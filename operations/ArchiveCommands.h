#pragma once
// The commands that act on the open archive as a whole or on the rows selected in the main list:
// deleting entries, testing the archive, showing its comment and writing a new one. Deleting
// and writing the comment run the zip engine inside the zip option bracket; testing and showing
// the comment run the unzip engine through StartUnzip with one unzip option set.

#include <QString>

#include <functional>

class QProgressBar;
class QTreeView;
class QWidget;
class TMessageOutput;

namespace kx::browser {
class ArchiveListing;
}
namespace kx::engine {
class EngineCallbacks;
class UnzipOptionStore;
class ZipOptionStore;
struct ZipPage;
} // namespace kx::engine

namespace kx::operations {

// What the commands reach of the main window.
struct ArchiveCommandParts {
  QWidget* mainWindow = nullptr; // repainted during a long delete; owns the comment window
  QTreeView* listView = nullptr; // ListView1: its rows and selection
  QProgressBar* gauge = nullptr; // Gauge1
  const QString* edtFileToUnzip = nullptr; // the open archive; empty: none
  const QString* edtUnzipToDir = nullptr;  // the extraction folder the unzip runs are given
  std::function<void(int panel, const QString& text)> setStatusText;
  std::function<TMessageOutput*()> messageOutput; // the long-lived window, once it exists
};

class ArchiveCommands {
public:
  ArchiveCommands(engine::EngineCallbacks& callbacks, engine::ZipOptionStore& zipOptions,
                  engine::ZipPage& zipPage, engine::UnzipOptionStore& unzipOptions,
                  browser::ArchiveListing& listing, ArchiveCommandParts parts);

  void mnuDeleteClick();
  void mnuTestClick();
  void mnuViewCommentClick();
  void pm1AddCommentClick();

private:
  // Sets edtZipFileName to the open archive; when no such file exists, tells the user and
  // leaves it empty.
  bool TakeArchiveForZipRun();
  bool ArchiveOpenOrSay();
  void DeleteRows(int selected, QString& perEntryErrors);
  void ClearMessageOutput();
  void ShowMessageOutput(const QString& text);
  int RowCount() const;
  int SelectedRowCount() const;

  engine::EngineCallbacks& callbacks_;
  engine::ZipOptionStore& zipOptions_;
  engine::ZipPage& zipPage_;
  engine::UnzipOptionStore& unzipOptions_;
  browser::ArchiveListing& listing_;
  ArchiveCommandParts parts_;
};

} // namespace kx::operations
