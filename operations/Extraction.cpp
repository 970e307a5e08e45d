#include "operations/Extraction.h"

#include "browser/MainListModel.h"
#include "engine/UnzipOptions.h"
#include "operations/TGetFolderName.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace kx::operations {

namespace {

// The folder and overwrite choices last for one extraction; they are cleared on every way out.
class ExtractFlags {
public:
  ExtractFlags(engine::UnzipOptionStore& options, bool withDirectories, bool alwaysOverwrite)
      : options_(options) {
    options_.chDFlag = withDirectories;
    options_.chOFlag = alwaysOverwrite;
  }
  ~ExtractFlags() {
    options_.chDFlag = false;
    options_.chOFlag = false;
  }
  ExtractFlags(const ExtractFlags&) = delete;
  ExtractFlags& operator=(const ExtractFlags&) = delete;

private:
  engine::UnzipOptionStore& options_;
};

} // namespace

QStringList SelectedEntryNames(const browser::MainListModel& rows, const QAbstractItemView& view) {
  QStringList names;
  const QItemSelectionModel* selection = view.selectionModel();
  if (!selection)
    return names;
  // The selection's ranges give the chosen rows directly; asking row by row would cost a walk
  // over every range for each of a large archive's rows.
  std::vector<int> chosen;
  for (const QItemSelectionRange& range : selection->selection())
    for (int r = range.top(); r <= range.bottom(); ++r)
      chosen.push_back(r);
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  for (int r : chosen) {
    if (r < 0 || r >= rows.rowCount())
      continue;
    const browser::MainListRow& row = rows.row(r);
    names << (row.folder.isEmpty() ? row.name : row.folder + QLatin1Char('/') + row.name);
  }
  return names;
}

Extraction::Extraction(const QString& edtFileToUnzip, QString& edtUnzipToDir,
                       engine::UnzipOptionStore& options, StartUnzipFunction startUnzip,
                       const QAbstractItemView& ListView1, const browser::MainListModel& rows,
                       TGetFolderName& target)
    : edtFileToUnzip_(edtFileToUnzip), edtUnzipToDir_(edtUnzipToDir), options_(options),
      startUnzip_(std::move(startUnzip)), listView_(ListView1), rows_(rows), target_(target) {}

void Extraction::btnUnZipClick() {
  if (edtFileToUnzip_.isEmpty()) {
    dialogs::beep();
    dialogs::errorBox(QStringLiteral("There has not opened file."));
    return;
  }
  const QItemSelectionModel* selection = listView_.selectionModel();
  const bool anySelected = selection && selection->hasSelection();
  target_.PrepareForExtract(anySelected, true);
  dialogs::showModal(target_);
  if (target_.Tag() != 0)
    return;
  BeginningExtract(target_.TargetPath(), target_.WithDirectories(), target_.AlwaysOverwrite(),
                   target_.AllFiles());
}

void Extraction::BeginningExtract(const QString& folder, bool withDirectories, bool alwaysOverwrite,
                                  bool allFiles) {
  // An empty folder is refused without replacing the one every listing passes, which would
  // keep later listings from running at all.
  if (!folder.isEmpty())
    edtUnzipToDir_ = folder;
  if (edtFileToUnzip_.isEmpty() || folder.isEmpty()) {
    dialogs::beep();
    dialogs::errorBox(
        QStringLiteral("Unexpected error. Failing to get zip filename or name of directory"));
    return;
  }
  const ExtractFlags flags(options_, withDirectories, alwaysOverwrite);
  // A folder that cannot be made is not reported here: the engine run that follows says why.
  if (!fs::folderExists(edtUnzipToDir_.toStdString()))
    fs::createFolders(edtUnzipToDir_.toStdString());

  if (allFiles) {
    startUnzip_(false, false, QString(), edtUnzipToDir_);
    return;
  }
  // The names are taken before the first run: a run repaints the list, it does not change it.
  for (const QString& name : SelectedEntryNames(rows_, listView_))
    startUnzip_(false, true, name, edtUnzipToDir_);
}

} // namespace kx::operations
