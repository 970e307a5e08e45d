#pragma once
// The extract-target window: the user picks the folder to extract into in a folder tree and a
// folder list (or from the history of earlier targets) and chooses all or the selected
// entries, with or without their folders, overwriting or not. Created once at start-up and
// kept until the program ends; its controls keep their state from one showing to the next.
//
// It remembers through the settings store: the last ten target folders ("HistoryDir"), the
// last folder extracted into ("Last Directory", read once at creation) and its own bounds,
// state and tree width. Callers prepare it (PrepareForExtract), show it modally through
// platform/dialogs, then read Tag() and, when it is 0, the four choices.

#include "settings_store/HistoryList.h"
#include "settings_store/SettingsStore.h"

#include <QDialog>
#include <QModelIndex>
#include <QString>

class QFileSystemModel;
namespace Ui {
class TGetFolderName;
}

class TGetFolderName : public QDialog {
  Q_OBJECT

public:
  explicit TGetFolderName(const kx::settings_store::SettingsStore& settings,
                          QWidget* parent = nullptr);
  ~TGetFolderName() override;

  Ui::TGetFolderName& ui() const { return *ui_; }

  // --- the callers' side ---
  // Sets the two radio buttons (only "All files" when nothing is selected in the main list,
  // else "Selected files" enabled and checked), what the list shows (files too, or folders
  // only) and makes the "Extract to" page and its tab visible.
  void PrepareForExtract(bool entriesSelected, bool listShowsFiles);
  // 0 once the user confirmed with Extract, 1 otherwise; back to 1 at every showing.
  int Tag() const { return tag_; }
  QString TargetPath() const; // edToPath exactly as typed
  bool WithDirectories() const;
  bool AlwaysOverwrite() const;
  bool AllFiles() const;

  // --- state, for the window's own use and its tests ---
  const kx::settings_store::History& history() const { return history_; }
  const QString& lastDirectory() const { return lastDirectory_; }
  const QString& previousDrive() const { return previousDrive_; }
  QString treeRoot() const;       // the folder the tree shows the contents of
  QString selectedFolder() const; // the folder selected in the tree; "" when none
  QString listFolder() const;     // the folder the list shows

  // --- operations ---
  void GoToPath(const QString& path);
  QModelIndex FindChildFolder(const QModelIndex& node, const QString& name);
  void AddToHistory(const QString& path);
  void SetLastPath();

  // --- handlers ---
  void dcDriveChange();
  void cbHistoryPathDropDown();
  void cbHistoryPathClick();
  void btnUpOneLevelClick();
  void btnCollapseClick();
  void stvDirectoryMouseDown();
  void ShellListView1Change();
  void ShellListView1DblClick(const QModelIndex& index);
  void edToPathChange();
  void btnExtractClick();
  void btnQuitClick();

  // Every closing (Extract, Cancel, the close box, Escape) ends here and saves the layout.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void LoadWindowLayout();
  void SaveWindowLayout();
  void FillDrives();
  void SetTreeRoot(const QString& folder);
  void SelectInTree(const QModelIndex& index);
  void ShowInList(const QString& folder);
  bool ExtractPageShown() const;
  QString ReadSetting(const char* valueName) const;
  void WriteSetting(const char* valueName, const QString& text) const;

  Ui::TGetFolderName* ui_;
  const kx::settings_store::SettingsStore& settings_;
  QFileSystemModel* treeModel_ = nullptr;
  QFileSystemModel* listModel_ = nullptr;
  int tag_ = 1;
  QString lastDirectory_;
  QString previousDrive_;
  kx::settings_store::History history_;
};
