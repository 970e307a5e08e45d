#pragma once
// Extraction: writes all entries of the current archive, or the ones selected in the main list,
// into a folder the user picks in the extract-target window, with or without their stored
// folders, overwriting existing files or not. Every engine run goes through StartUnzip: one run
// for all entries, or one per selected row in list order.

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class TGetFolderName;
namespace kx::browser {
class MainListModel;
}
namespace kx::engine {
class UnzipOptionStore;
}

namespace kx::operations {

// The listing's StartUnzip: list mode, single entry, the entry's stored name, the folder.
using StartUnzipFunction = std::function<int(bool listMode, bool singleEntry,
                                             const QString& entryName, const QString& folder)>;

// The stored names of the selected rows in list order: the Path column, "/", the name (a row at
// the archive's root gives its bare name).
QStringList SelectedEntryNames(const browser::MainListModel& rows, const QAbstractItemView& view);

class Extraction {
public:
  // edtFileToUnzip: the open archive ("" when none); edtUnzipToDir: the extraction folder,
  // which every later listing passes too; ListView1 and its rows say what is selected.
  Extraction(const QString& edtFileToUnzip, QString& edtUnzipToDir,
             engine::UnzipOptionStore& options, StartUnzipFunction startUnzip,
             const QAbstractItemView& ListView1, const browser::MainListModel& rows,
             TGetFolderName& target);

  // The "Extract" command: asks for the target, then extracts.
  void btnUnZipClick();

  // Extracts into `folder` (created with its parents when missing). The folder and overwrite
  // choices hold only for this extraction: both are clear afterwards, also when it failed.
  void BeginningExtract(const QString& folder, bool withDirectories, bool alwaysOverwrite,
                        bool allFiles);

private:
  const QString& edtFileToUnzip_;
  QString& edtUnzipToDir_;
  engine::UnzipOptionStore& options_;
  StartUnzipFunction startUnzip_;
  const QAbstractItemView& listView_;
  const browser::MainListModel& rows_;
  TGetFolderName& target_;
};

} // namespace kx::operations
