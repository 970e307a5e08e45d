#pragma once
// The add-files browser: a modal window that walks the shell namespace and lists the current
// folder's items, from which the user picks files and folders to add ("Add files" page) or an
// archive to open ("Unzip" page). Created once and kept, so the folder, the view and the folder
// lists survive between showings.
//
// The window takes what it uses: the namespace, the settings, and for "Add" the zip options, the
// engine callbacks (for the comment), the zip page whose list receives the files and the folder
// walk that fills it. Callers read tag() after a showing: 0 when "Start unzip" confirmed a file.

#include "addfiles/FolderListing.h"
#include "addfiles/ShellListModel.h"
#include "engine/EngineCallbacks.h"
#include "engine/FolderWalk.h"
#include "engine/ZipOptions.h"
#include "engine/ZipPage.h"
#include "platform/namespace/Namespace.h"
#include "settings_store/SettingsStore.h"

#include <QComboBox>
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmAddFiles;
}

namespace kx::addfiles {

class ShellListView;

class TfrmAddFiles : public QDialog {
  Q_OBJECT
public:
  enum class Page { Add, Unzip };

  TfrmAddFiles(const ns::Namespace& shell, const settings_store::SettingsStore& settings,
               engine::ZipOptionStore& zipOptions, engine::EngineCallbacks& callbacks,
               engine::ZipPage& zipPage, engine::FolderWalk& folderWalk, QWidget* parent = nullptr);
  ~TfrmAddFiles() override;

  // --- what callers use before and after a showing ---
  void SetFilterForListView(const QString& filter) { listing_.filter = filter; }
  void SetFlagsForListView(std::uint32_t flags) { listing_.enumerationFlags = flags; }
  void RefreshListView() { GoToFolderPath(CurrentFolderPath()); }
  // Shows the tab of one page and hides the other's.
  void ShowPage(Page page);
  int tag() const { return tag_; }
  QString edPathText() const;

  // --- browsing ---
  void GoToFolderPath(const QString& path);
  void GoToFolderId(const ns::ItemIdList& absolute);
  void AddFolderHistory(const QString& folder);
  const QString& CurrentFolderPath() const { return currentFolderPath_; }
  const QString& currentPathText() const { return currentPathText_; }
  const FolderListing& listing() const { return listing_; }
  ShellListView* ListView() const;

  // --- handlers, named after their control and event ---
  void btnBrowseClick();
  void btnBackClick();
  void ListViewDblClick();
  void ListViewClick();
  void ListViewKeyUp();
  void ListViewColumnClick(int column);
  void cbPathKeyDown();
  void cbPathClick();
  void cbUpperClick();
  void btnLargeIconsClick(QObject* button);
  void btnAddClick();
  void btnCancelAddClick();
  void btnCommentClick();
  void cbCompressRatioChange();
  void btnAllClick();
  void btnShowZipsClick();
  void btnHideFoldersClick();
  void btnUnzipThisClick();
  void btnCancelUnzipThisClick();

  void done(int result) override; // closing, by any route

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ResetColumnCaptions();
  void comboClick(QComboBox* combo);
  void loadSettings();
  void writeCheck(const char* valueName, bool checked);

  std::unique_ptr<Ui::TfrmAddFiles> ui_;
  const ns::Namespace& shell_;
  const settings_store::SettingsStore& settings_;
  engine::ZipOptionStore& zipOptions_;
  engine::EngineCallbacks& callbacks_;
  engine::ZipPage& zipPage_;
  engine::FolderWalk& folderWalk_;
  FolderListing listing_;
  ShellListModel model_;
  QString currentPathText_;
  QString currentFolderPath_;
  bool confirmed_ = false;
  int tag_ = 1;
};

} // namespace kx::addfiles
