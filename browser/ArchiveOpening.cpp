/*
 * Makes an archive current from the browse window or from the recent menu, lists it, keeps the
 * recent list in the menu and in settings, and closes the archive. Both open paths check that the
 * file exists; MakeCurrentAndList then stores the path in the shared OpeningState, lists it
 * through ArchiveListing and removes the temporary folder of entries opened earlier. Only the
 * browse path adds to the history. recent_ is the menu's source: each change rebuilds the menu
 * from it, and LoadRecentArchives reloads it from settings.
 */
#include "browser/ArchiveOpening.h"

#include "browser/ArchiveListing.h"
#include "browser/ListBehaviour.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "settings_store/RegistryNames.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kx::browser {

namespace names = settings_store::names;

namespace {

const QString kNoSuchFile = QStringLiteral("File does not exist.");

// The menu shows the path as it is: an "&" in it is a letter, not a keyboard mark.
QString menuCaption(const QString& path) {
  QString caption = path;
  // A path such as "R&D.zip" is shown as "R&&D.zip", so its ampersand displays as text; the
  // action's data keeps the raw path.
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

} // namespace

ArchiveOpening::ArchiveOpening(OpeningState state, ArchiveListing& listing, QWidget& ListView1,
                               QMenu& OpenedFilesPopup,
                               const settings_store::SettingsStore& settings,
                               std::function<void(int, const QString&)> setStatusText,
                               std::function<void()> removeTemporaryFolder, BrowseForArchive browse)
    : state_(state), listing_(listing), listView_(ListView1), popup_(OpenedFilesPopup),
      settings_(settings), setStatusText_(std::move(setStatusText)),
      removeTemporaryFolder_(std::move(removeTemporaryFolder)), browse_(std::move(browse)) {}

void ArchiveOpening::OpenArchiveFromBrowser() {
  if (!browse_)
    return;
  const std::optional<QString> chosen = browse_();
  if (!chosen)
    return;
  if (!fs::fileExists(chosen->toStdString())) {
    dialogs::beep();
    dialogs::errorBox(kNoSuchFile);
    return;
  }
  MakeCurrentAndList(*chosen);
  RecentUnzipFilesToReg(*chosen);
  // This is cleared only after MakeCurrentAndList, because the removal there checks it; the new
  // archive starts with no temporary folder.
  state_.tempFolderMade = false;
}

void ArchiveOpening::OpenRecentArchive(const QAction* entry) {
  // A null action or an action without data counts as an empty path.
  const QString path = entry ? entry->data().toString() : QString();
  if (path.isEmpty()) {
    dialogs::beep();
    dialogs::errorBox(QStringLiteral("Error found, empty string"));
    return;
  }
  if (!fs::fileExists(path.toStdString())) {
    dialogs::beep();
    dialogs::errorBox(kNoSuchFile);
    return;
  }
  MakeCurrentAndList(path);
  state_.tempFolderMade = false;
}

void ArchiveOpening::MakeCurrentAndList(const QString& path) {
  state_.edtFileToUnzip = path;
  if (setStatusText_)
    setStatusText_(0, path);
  listing_.ListCurrentArchive(state_.edtUnzipToDir);
  listView_.setFocus();
  // Entries opened from the previous archive go with it.
  RemoveTemporaryFolderIfMade();
}

void ArchiveOpening::RemoveTemporaryFolderIfMade() {
  // Removal needs all three: the folder was made, its path is known, and a remover was supplied.
  if (state_.tempFolderMade && !state_.edShadow.isEmpty() && removeTemporaryFolder_)
    removeTemporaryFolder_();
}

void ArchiveOpening::RecentUnzipFilesToReg(const QString& path) {
  // A file that is gone by now is not remembered; the list stays as it is.
  if (!fs::fileExists(path.toStdString()))
    return;
  // When AddToHistory reports no change, the menu and the stored history are left as they are.
  if (!settings_store::AddToHistory(recent_, path.toStdString(), names::HistoryUnzipFilesCapacity))
    return;
  popup_.clear();
  for (const std::string& entry : recent_)
    AppendMenuEntry(QString::fromStdString(entry));
  settings_store::WriteHistory(settings_, names::HistoryUnzipFiles, recent_);
}

void ArchiveOpening::LoadRecentArchives() {
  popup_.clear();
  recent_ = settings_store::ReadHistory(settings_, names::HistoryUnzipFiles,
                                        names::HistoryUnzipFilesCapacity);
  for (const std::string& entry : recent_)
    AppendMenuEntry(QString::fromStdString(entry));
}

void ArchiveOpening::AppendMenuEntry(const QString& path) {
  QAction* action = popup_.addAction(menuCaption(path));
  action->setData(path);
}

void ArchiveOpening::mnuCloseAchiveClick() {
  listing_.model().clear();
  // The name caption also holds the sort direction, so it goes back to its starting text along
  // with the rows.
  listing_.model().setNameCaption(kNameCaption);
  state_.edtFileToUnzip.clear();
  if (setStatusText_) {
    setStatusText_(0, QString());
    setStatusText_(1, QString());
  }
  RemoveTemporaryFolderIfMade();
}

void ArchiveOpening::btnCloseClick() {
  if (archiveOpen())
    mnuCloseAchiveClick();
  else
    dialogs::beep();
}

} // namespace kx::browser
