#pragma once
// The main window: toolbar, main list, gauge and status bar, main menu and the list's pop-up
// menu. It owns the program's working state (plain objects below) and forwards each command to
// its handler; the handlers keep the names of their controls and events (btnUnZipClick,
// FormCreate, ...), and each command has one implementation: menu items call the handler of
// the matching toolbar button.
//
// Every control has its own name as objectName, so tests find them with findChild; the
// generated form (ui()) reaches all of them in code.

#include "addfiles/AddOptions.h"
#include "app/MainState.h"
#include "engine/EngineCallbacks.h"
#include "engine/FolderWalk.h"
#include "engine/UnzipOptions.h"
#include "engine/ZipCommand.h"
#include "engine/ZipOptions.h"
#include "platform/dialogs/Dialogs.h"
#include "settings_store/SettingsStore.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAbstractItemModel;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QStandardItemModel;
class QTreeView;
class TGetFolderName;
class THourGlass;
class TMessageOutput;
namespace kx::addfiles {
class TfrmAddFiles;
}
namespace kx::browser {
class ArchiveListing;
class ArchiveOpening;
} // namespace kx::browser
namespace kx::operations {
class Extraction;
}
namespace kx::operations {
class AddFiles;
class ArchiveCommands;
class OpenEntry;
} // namespace kx::operations

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow {
  Q_OBJECT

public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // --- controls ---
  Ui::TfrmMain& ui() const { return *ui_; }
  QTreeView* ListView1() const;
  // Gives the main list its model (the stand-in holds only the six captions); the columns keep
  // their widths.
  void SetListModel(QAbstractItemModel* model);
  QProgressBar* Gauge1() const;
  QStatusBar* StatusBar1() const;
  QLabel* StatusPanel(int index) const; // panel 0: archive path, panel 1: entry count
  void SetStatusPanelText(int index, const QString& text);
  QString StatusPanelText(int index) const;
  QMenu* PopupMenu1() const { return popupMenu1_; }
  QMenu* OpenedFilesPopup() const { return openedFilesPopup_; }
  // The open and save dialogs the windows share; a filter set on one stays for the next use.
  kx::dialogs::FileDialog& OpenDialog1() { return openDialog1_; }
  kx::dialogs::FileDialog& SaveDialog() { return saveDialog_; }

  // --- state ---
  kx::app::ShadowPanel& shadow() { return shadow_; }
  kx::app::ZipPage& zipPage() { return zipPage_; }
  const kx::app::ProgramFolders& folders() const { return folders_; }
  kx::app::AppControl& application() { return application_; }

  // The long-lived windows, handed over by the program entry once they exist.
  void SetLongLivedWindows(TMessageOutput* messageOutput, THourGlass* hourGlass);
  // The add-files browser, handed over once it exists; "Add" shows it in its "Add files" role.
  void SetAddFilesWindow(kx::addfiles::TfrmAddFiles* window) { frmAddFiles_ = window; }
  TMessageOutput* MessageOutput() const { return messageOutput_; }
  THourGlass* HourGlass() const { return hourGlass_; }
  // The extract-target window, created once at start-up; extraction works once it is known.
  void SetExtractTargetWindow(TGetFolderName* window);
  TGetFolderName* GetFolderName() const { return getFolderName_; }

  // --- settings store (every window reads and writes its settings through these) ---
  void WriteIniToReg(const QString& keyPath, const QString& valueName, const QString& text) const;
  QString ReadIniFromReg(const QString& keyPath, const QString& valueName) const;
  const kx::settings_store::SettingsStore& settings() const { return settings_; }

  // --- temporary folder ---
  // Makes the next numbered temporary folder; "" on failure (the user was told why).
  QString MakeTemporaryFolder();
  // Empties and removes the folder in edShadow; edShadow keeps its text.
  void RemoveTemporaryFolder();
  // The guard every caller uses: removes it only when it was made and edShadow names it.
  void RemoveTemporaryFolderIfMade();

  // The built-in widths of the six main-list columns: 180, 140, 60, 48, 70, 300.
  void SetDefaultColumnWidths();

  // --- engines and listing (engine/, browser/) ---
  kx::engine::EngineCallbacks& engineCallbacks() { return engineCallbacks_; }
  kx::engine::UnzipOptionStore& unzipOptions() { return unzipOptions_; }
  kx::engine::ZipOptionStore& zipOptions() { return zipOptions_; }
  kx::engine::FolderWalk& folderWalk() { return *folderWalk_; }
  // The add-options window's answer, kept here so it outlives the window.
  kx::addfiles::GoOnFlag& addGoOn() { return addGoOn_; }
  kx::browser::ArchiveListing& listing() { return *listing_; }
  // Opening, closing and the recent archives; extraction (once the target window is known).
  kx::browser::ArchiveOpening& opening() { return *opening_; }
  kx::operations::Extraction* extraction() { return extraction_.get(); }
  // Extracts the current archive into `folder` (the shell's extract request calls it too).
  void BeginningExtract(const QString& folder, bool withDirectories, bool alwaysOverwrite,
                        bool allFiles);
  // The comment text the zip callbacks hand to the engine ("MakeNoComment": keep the comment).
  QString Get_Msg_Of_Comment() const { return engineCallbacks_.Get_Msg_Of_Comment(); }
  void Set_Msg_Of_Comment(const QString& text) { engineCallbacks_.Set_Msg_Of_Comment(text); }
  // Makes `archive` the current archive and lists it: the path into edtFileToUnzip and status
  // panel 0, the count pre-pass, then the listing into ListView1.
  void ListArchive(const QString& archive);
  // The listing's operations under the names the other windows call them by.
  int StartUnzip(bool listMode, bool singleEntry, const QString& entryName, const QString& folder);
  void SetMaxValOfMainGaugeByFirstVerbose();
  QString GetPathFileName_FromSelected_Item() const;
  void ResizeWidthOfMainListColumns();
  void SetWidthOfMainListColumns();
  void SetStatusOfchkAutoSizeToVar(bool on);
  // The zip run and its page under the names the other windows call them by.
  // Adding: the add sequence and New; files-gathered mode is set on it by its callers.
  kx::operations::AddFiles& addFiles() { return *addFiles_; }
  int RunZip(const QString& archive, const QStringList& names);
  void ReadFilesOrFolders(const QString& folder);
  void btnZipFilesClick();
  void btnSetOptionsClick();

signals:
  // The window has closed (its close was allowed); the program ends with it.
  void closed();

public slots:
  // Toolbar
  void btnNewClick();
  void btnPopupOpenClick();
  void btnCloseClick();
  void btnAddFilesClick();
  void btnUnZipClick();
  void btnExitClick();
  void btnSFXClick();
  // Menu "File"
  void mnuFile1Click();
  void mnuSubNew1Click();
  void mnuSubOpen1Click();
  void mnuSubClose1Click();
  void mnuSubExitClick();
  // Menu "Actions"
  void mnuActionsClick();
  void mnuSubAddClick();
  void mnuSubExtractClick();
  void mnuSubSFXClick();
  void mnuSubViewCommentClick();
  void mnuSubTestClick();
  void mnuAddCommentClick();
  // Menus "Settings", "Version", "Help"
  void mnuSettings1Click();
  void mnuDllVerClick();
  void smHelpFileClick();
  void smAboutClick();
  // Pop-up menu of the main list
  void SetStatusOfPopupUnzip();
  void mnuOpenedByClick();
  void mnuDeleteClick();
  void mnuAddFilesToZipClick();
  void mnuViewCommentClick();
  void mnuTestClick();
  void pm1AddCommentClick();
  void mnuCloseAchiveClick();
  void ListView1ContextPopup(const QPoint& where);
  void ListView1DblClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Files dropped from the file manager: listed, or gathered for adding.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void FormCreate();
  bool FormCloseQuery();
  void FormDestroy();
  void FormCanResize();
  void FormPaint();
  void FormResize();

  void BuildPopupMenus();
  void CreateListing();
  void CreateZipRun();
  void CreateArchiveCommands();
  void CreateAddFiles();
  void CreateOpenEntry();
  void ConnectHandlers();
  // Connects a signal to a handler that runs under the general error report, once the control
  // that asked for it has returned (see the definition).
  template <typename Sender, typename Signal>
  void Handle(Sender* sender, Signal signal, void (TfrmMain::*handler)());

  Ui::TfrmMain* ui_;
  int commandDepth_ = 0; // commands started through Handle that are running now
  QMenu* popupMenu1_ = nullptr;
  QMenu* openedFilesPopup_ = nullptr;
  QLabel* panels_[2] = {nullptr, nullptr};
  QStandardItemModel* headerModel_ = nullptr;

  kx::dialogs::FileDialog openDialog1_;
  kx::dialogs::FileDialog saveDialog_;
  kx::app::ShadowPanel shadow_;
  kx::app::ZipPage zipPage_;
  kx::app::ProgramFolders folders_;
  kx::app::AppControl application_;
  kx::settings_store::SettingsStore settings_;

  kx::engine::EngineCallbacks engineCallbacks_;
  kx::engine::UnzipOptionStore unzipOptions_;
  kx::engine::ZipOptionStore zipOptions_;
  kx::addfiles::GoOnFlag addGoOn_;
  std::unique_ptr<kx::browser::ArchiveListing> listing_;
  std::unique_ptr<kx::browser::ArchiveOpening> opening_;
  std::unique_ptr<kx::operations::Extraction> extraction_;
  TGetFolderName* getFolderName_ = nullptr;
  std::unique_ptr<kx::engine::FolderWalk> folderWalk_;
  std::unique_ptr<kx::engine::ZipFilesCommand> zipFiles_;
  std::unique_ptr<kx::operations::ArchiveCommands> archiveCommands_;
  std::unique_ptr<kx::operations::AddFiles> addFiles_;
  std::unique_ptr<kx::operations::OpenEntry> openEntry_;

  TMessageOutput* messageOutput_ = nullptr;
  kx::addfiles::TfrmAddFiles* frmAddFiles_ = nullptr;
  THourGlass* hourGlass_ = nullptr;
  bool destroyed_ = false;
};
