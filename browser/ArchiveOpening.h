#pragma once
// Opening, closing and the recent archives: the main window works on one archive at a time.
// An archive becomes current when the user picks it in the browse window or in the recent list
// under the Open button; it is listed into the main list, and one picked by browsing joins the
// recent list (at most three, oldest first), which the registry mirrors under
// "HistoryUnzipFiles". Close empties the list and forgets the archive.

#include "settings_store/HistoryList.h"

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
namespace kx::settings_store {
class SettingsStore;
}

namespace kx::browser {

class ArchiveListing;

// The main window's state that opening and closing change.
struct OpeningState {
  QString& edtFileToUnzip; // the open archive; "" when none
  QString& edtUnzipToDir;  // the extraction folder, passed to every listing
  QString& edShadow;       // the temporary folder for opened entries
  bool& tempFolderMade;    // set once that folder was made
};

class ArchiveOpening {
public:
  // The chosen archive's path from the browse window, nothing when the user did not confirm.
  using BrowseForArchive = std::function<std::optional<QString>()>;

  ArchiveOpening(OpeningState state, ArchiveListing& listing, QWidget& ListView1,
                 QMenu& OpenedFilesPopup, const settings_store::SettingsStore& settings,
                 std::function<void(int panel, const QString& text)> setStatusText,
                 std::function<void()> removeTemporaryFolder, BrowseForArchive browse);

  // Open by browsing, open a recent entry (the clicked item of OpenedFilesPopup).
  void OpenArchiveFromBrowser();
  void OpenRecentArchive(const QAction* entry);
  void RecentUnzipFilesToReg(const QString& path);
  void LoadRecentArchives();

  // Close: the list emptied, no archive current, the temporary folder removed when made.
  void mnuCloseAchiveClick();
  // The toolbar's Close: closes an open archive, else only beeps.
  void btnCloseClick();
  bool archiveOpen() const { return !state_.edtFileToUnzip.isEmpty(); }

  const settings_store::History& recent() const { return recent_; }
  void setBrowse(BrowseForArchive browse) { browse_ = std::move(browse); }

private:
  // Makes `path` current and lists it (the steps Open by browsing and Open recent share).
  void MakeCurrentAndList(const QString& path);
  void AppendMenuEntry(const QString& path);
  void RemoveTemporaryFolderIfMade();

  OpeningState state_;
  ArchiveListing& listing_;
  QWidget& listView_;
  QMenu& popup_;
  const settings_store::SettingsStore& settings_;
  std::function<void(int, const QString&)> setStatusText_;
  std::function<void()> removeTemporaryFolder_;
  BrowseForArchive browse_;
  settings_store::History recent_; // the popup's entries, oldest first
};

} // namespace kx::browser
