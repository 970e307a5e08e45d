#include "app/TfrmMain.h"

#include "addfiles/AddFilesRoles.h"
#include "app/ErrorReport.h"
#include "app/IncomingWork.h"
#include "app/MainLayout.h"
#include "app/TempFolder.h"
#include "browser/ArchiveListing.h"
#include "browser/ArchiveOpening.h"
#include "dialogs/HelpFile.h"
#include "dialogs/TAboutBox.h"
#include "dialogs/THourGlass.h"
#include "dialogs/TMessageOutput.h"
#include "dialogs/TVerOfZipUnzipDll.h"
#include "operations/AddFiles.h"
#include "operations/ArchiveCommands.h"
#include "operations/CommandStatus.h"
#include "operations/Extraction.h"
#include "operations/OpenEntry.h"
#include "operations/TGetFolderName.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/process/Process.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellInfo.h"
#include "settings/Association.h"
#include "settings/TfrmSettings.h"
#include "sfx/TMakeSfx.h"
#include "ui_TfrmMain.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>

#include <QMimeData>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <type_traits>

#include <algorithm>

// Resources of a static library are linked in only when something names them.
static void InitButtonPictures() {
  Q_INIT_RESOURCE(buttons);
}

namespace {

constexpr int kColumnCount = 6;
const char* const kColumnCaptions[kColumnCount] = {"Name",  "Modified", "Size",
                                                   "Ratio", "Packed",   "Path"};
constexpr int kDefaultColumnWidths[kColumnCount] = {180, 140, 60, 48, 70, 300};

// Status panel 1 keeps this width; panel 0 takes the rest of the status bar.
constexpr int kCountPanelWidth = 100;

QString withSeparator(QString path) {
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  return path;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui_(new Ui::TfrmMain) {
  InitButtonPictures();
  ui_->setupUi(this);

  // Until the listing gives the main list its own model, the six captions stand in a plain one.
  headerModel_ = new QStandardItemModel(0, kColumnCount, this);
  for (int c = 0; c < kColumnCount; ++c)
    headerModel_->setHorizontalHeaderItem(c, new QStandardItem(QString(kColumnCaptions[c])));
  ui_->ListView1->setModel(headerModel_);
  ui_->ListView1->header()->setStretchLastSection(false);

  // The panels' texts change and may be empty; their names say what they show.
  const QString panelNames[2] = {QStringLiteral("Archive path"), QStringLiteral("Entry count")};
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(ui_->StatusBar1);
    panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    panels_[i]->setAccessibleName(panelNames[i]);
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    panels_[i]->setIndent(2);
  }
  // A long archive path must not keep the window from shrinking.
  panels_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui_->StatusBar1->addWidget(panels_[0], 1);
  ui_->StatusBar1->addWidget(panels_[1], 0);
  // The panels follow the status bar's own width, known only once its layout has placed it.
  ui_->StatusBar1->installEventFilter(this);

  BuildPopupMenus();
  ConnectHandlers();
  CreateListing();
  CreateZipRun();
  CreateArchiveCommands();
  CreateAddFiles();
  CreateOpenEntry();
  // An error in a start-up step ends FormCreate there, is reported, and the window stays.
  kx::app::RunGuarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  openEntry_.reset();
  addFiles_.reset();
  archiveCommands_.reset();
  extraction_.reset();
  opening_.reset();
  listing_.reset();
  delete ui_;
}

void TfrmMain::CreateListing() {
  // The engines' progress goes to the busy window's gauge while it shows, else to Gauge1.
  engineCallbacks_.progressTarget = [this] {
    if (hourGlass_ && hourGlass_->isShowing())
      return kx::engine::GaugeTarget{hourGlass_->gauge(), hourGlass_};
    return kx::engine::GaugeTarget{ui_->Gauge1, this};
  };
  kx::browser::ListingParts parts;
  parts.mainWindow = this;
  parts.listView = ui_->ListView1;
  parts.setListModel = [this](QAbstractItemModel* model) { SetListModel(model); };
  parts.gauge = ui_->Gauge1;
  parts.edtFileToUnzip = &shadow_.edtFileToUnzip;
  parts.edtUnzipToDir = &shadow_.edtUnzipToDir;
  parts.setStatusText = [this](int panel, const QString& text) { SetStatusPanelText(panel, text); };
  parts.showMessageOutput = [this] {
    if (messageOutput_)
      kx::dialogs::showModal(*messageOutput_);
  };
  // Row icons come from the shell's one icon list, by file type; the path need not exist.
  parts.iconIndex = [](const QString& path) { return kx::shell::iconIndex(path); };
  parts.icon = [](int index) { return kx::shell::IconList::system().icon(index); };
  parts.readSetting = [this](const char* valueName) {
    return ReadIniFromReg(QStringLiteral("SOFTWARE\\Qel\\Kestrix v2.0"),
                          QString::fromLatin1(valueName));
  };
  listing_ = std::make_unique<kx::browser::ArchiveListing>(engineCallbacks_, unzipOptions_,
                                                           std::move(parts));
  opening_ = std::make_unique<kx::browser::ArchiveOpening>(
      kx::browser::OpeningState{shadow_.edtFileToUnzip, shadow_.edtUnzipToDir, shadow_.edShadow,
                                shadow_.tempFolderMade},
      *listing_, *ui_->ListView1, *openedFilesPopup_, settings_,
      [this](int panel, const QString& text) { SetStatusPanelText(panel, text); },
      [this] { RemoveTemporaryFolder(); }, kx::browser::ArchiveOpening::BrowseForArchive());
}

void TfrmMain::SetExtractTargetWindow(TGetFolderName* window) {
  getFolderName_ = window;
  extraction_.reset();
  if (!window)
    return;
  extraction_ = std::make_unique<kx::operations::Extraction>(
      shadow_.edtFileToUnzip, shadow_.edtUnzipToDir, unzipOptions_,
      [this](bool listMode, bool singleEntry, const QString& entryName, const QString& folder) {
        return listing_->StartUnzip(listMode, singleEntry, entryName, folder);
      },
      *ui_->ListView1, listing_->model(), *window);
}

void TfrmMain::BeginningExtract(const QString& folder, bool withDirectories, bool alwaysOverwrite,
                                bool allFiles) {
  if (extraction_)
    extraction_->BeginningExtract(folder, withDirectories, alwaysOverwrite, allFiles);
}

void TfrmMain::CreateZipRun() {
  // The folder walk lets the window repaint and take input while a big tree is read.
  folderWalk_ =
      std::make_unique<kx::engine::FolderWalk>(zipPage_.lboFilesToZip, kx::engine::EventTurns());
  kx::engine::ZipFilesParts parts;
  parts.gauge = ui_->Gauge1;
  parts.selectedRowCount = [this] {
    const QItemSelectionModel* selection = ui_->ListView1->selectionModel();
    return selection ? int(selection->selectedRows().size()) : 0;
  };
  parts.showMessageOutput = [this] {
    if (messageOutput_)
      kx::dialogs::showModal(*messageOutput_);
  };
  zipFiles_ = std::make_unique<kx::engine::ZipFilesCommand>(engineCallbacks_, zipOptions_, zipPage_,
                                                            std::move(parts));
}

void TfrmMain::CreateArchiveCommands() {
  kx::operations::ArchiveCommandParts parts;
  parts.mainWindow = this;
  parts.listView = ui_->ListView1;
  parts.gauge = ui_->Gauge1;
  parts.edtFileToUnzip = &shadow_.edtFileToUnzip;
  parts.edtUnzipToDir = &shadow_.edtUnzipToDir;
  parts.setStatusText = [this](int panel, const QString& text) { SetStatusPanelText(panel, text); };
  parts.messageOutput = [this] { return messageOutput_; };
  archiveCommands_ = std::make_unique<kx::operations::ArchiveCommands>(
      engineCallbacks_, zipOptions_, zipPage_, unzipOptions_, *listing_, std::move(parts));
}

void TfrmMain::CreateAddFiles() {
  kx::operations::AddFilesParts parts;
  parts.owner = this;
  parts.edtFileToUnzip = &shadow_.edtFileToUnzip;
  parts.edtUnzipToDir = &shadow_.edtUnzipToDir;
  parts.tempFolderMade = &shadow_.tempFolderMade;
  parts.openDialog = &openDialog1_;
  parts.setStatusText = [this](int panel, const QString& text) { SetStatusPanelText(panel, text); };
  parts.showAddFilesBrowser = [this] {
    if (frmAddFiles_)
      kx::addfiles::ShowForAdding(*frmAddFiles_, zipPage_);
  };
  parts.btnZipFilesClick = [this] { btnZipFilesClick(); };
  parts.removeTemporaryFolderIfMade = [this] { RemoveTemporaryFolderIfMade(); };
  addFiles_ = std::make_unique<kx::operations::AddFiles>(
      engineCallbacks_, zipOptions_, zipPage_, *listing_, settings_, addGoOn_, std::move(parts));
}

void TfrmMain::CreateOpenEntry() {
  kx::operations::OpenEntryParts parts;
  parts.edShadow = &shadow_.edShadow;
  parts.tempFolderMade = &shadow_.tempFolderMade;
  parts.openDialog = &openDialog1_;
  parts.makeTemporaryFolder = [this] { return MakeTemporaryFolder(); };
  parts.shellOpen = [](const QString& file) { return kx::shell::shellOpen(file); };
  parts.winExec = [](const QString& commandLine) { return kx::process::winExec(commandLine); };
  parts.shortPath = [](const QString& path) {
    return QString::fromStdString(kx::fs::shortPath(path.toStdString()));
  };
  openEntry_ =
      std::make_unique<kx::operations::OpenEntry>(unzipOptions_, *listing_, std::move(parts));
}

int TfrmMain::RunZip(const QString& archive, const QStringList& names) {
  return kx::engine::RunZip(engineCallbacks_, zipOptions_, archive, names);
}
void TfrmMain::ReadFilesOrFolders(const QString& folder) {
  folderWalk_->ReadFilesOrFolders(folder);
}
void TfrmMain::btnZipFilesClick() {
  zipFiles_->btnZipFilesClick();
}
void TfrmMain::btnSetOptionsClick() {
  zipOptions_.ApplyZipOptions();
}

void TfrmMain::ListArchive(const QString& archive) {
  shadow_.edtFileToUnzip = archive;
  SetStatusPanelText(0, archive);
  listing_->ListCurrentArchive(shadow_.edtUnzipToDir);
}

int TfrmMain::StartUnzip(bool listMode, bool singleEntry, const QString& entryName,
                         const QString& folder) {
  return listing_->StartUnzip(listMode, singleEntry, entryName, folder);
}
void TfrmMain::SetMaxValOfMainGaugeByFirstVerbose() {
  listing_->SetMaxValOfMainGaugeByFirstVerbose();
}
QString TfrmMain::GetPathFileName_FromSelected_Item() const {
  return listing_->GetPathFileName_FromSelected_Item();
}
void TfrmMain::ResizeWidthOfMainListColumns() {
  listing_->ResizeWidthOfMainListColumns();
}
void TfrmMain::SetWidthOfMainListColumns() {
  listing_->SetWidthOfMainListColumns();
}
void TfrmMain::SetStatusOfchkAutoSizeToVar(bool on) {
  listing_->SetStatusOfchkAutoSizeToVar(on);
}

void TfrmMain::BuildPopupMenus() {
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  const struct {
    const char* name;
    const char* caption; // nullptr: a separator
    bool enabled;
  } items[] = {
      {"mnuOpenedBy", "Open with", true},
      {"N1", nullptr, true},
      {"mnuDelete", "Delete", false},
      {"mnuAddFilesToZip", "Add", false},
      {"mnuViewComment", "View comment", false},
      {"mnuTest", "Test", false},
      {"pm1AddComment", "Add comment", false},
      {"N2", nullptr, true},
      {"mnuCloseAchive", "Close archive", false},
  };
  for (const auto& item : items) {
    QAction* action =
        item.caption ? popupMenu1_->addAction(QString(item.caption)) : popupMenu1_->addSeparator();
    action->setObjectName(QString(item.name));
    action->setEnabled(item.enabled);
  }

  // The recent archives drop down from the Open button; entries are added by the recent list.
  openedFilesPopup_ = new QMenu(this);
  openedFilesPopup_->setObjectName(QStringLiteral("OpenedFilesPopup"));
  ui_->btnPopupOpen->setMenu(openedFilesPopup_);
}

template <typename Sender, typename Signal>
void TfrmMain::Handle(Sender* sender, Signal signal, void (TfrmMain::*handler)()) {
  // A command the user asks for starts once the click or menu choice has returned: a command
  // that shows a modal window would otherwise hold up whoever pressed the control, such as a
  // screen reader's or test tool's "press" over the accessibility bus, until that window
  // closes. A command that presses another control runs that one at once, as part of itself,
  // and a menu's aboutToShow runs before the menu is drawn.
  constexpr bool beforeShowing = std::is_same_v<Signal, decltype(&QMenu::aboutToShow)>;
  connect(sender, signal, this, [this, handler] {
    const auto run = [this, handler] {
      ++commandDepth_;
      kx::app::RunGuarded([this, handler] { (this->*handler)(); });
      --commandDepth_;
    };
    if (beforeShowing || commandDepth_ > 0)
      run();
    else
      QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
  });
}

void TfrmMain::ConnectHandlers() {
  Ui::TfrmMain& u = *ui_;
  Handle(u.btnNew, &QToolButton::clicked, &TfrmMain::btnNewClick);
  Handle(u.btnPopupOpen, &QToolButton::clicked, &TfrmMain::btnPopupOpenClick);
  Handle(u.btnClose, &QToolButton::clicked, &TfrmMain::btnCloseClick);
  Handle(u.btnAddFiles, &QToolButton::clicked, &TfrmMain::btnAddFilesClick);
  Handle(u.btnUnZip, &QToolButton::clicked, &TfrmMain::btnUnZipClick);
  Handle(u.btnExit, &QToolButton::clicked, &TfrmMain::btnExitClick);
  Handle(u.btnSFX, &QToolButton::clicked, &TfrmMain::btnSFXClick);

  Handle(u.mnuFile1, &QMenu::aboutToShow, &TfrmMain::mnuFile1Click);
  Handle(u.mnuSubNew1, &QAction::triggered, &TfrmMain::mnuSubNew1Click);
  Handle(u.mnuSubOpen1, &QAction::triggered, &TfrmMain::mnuSubOpen1Click);
  Handle(u.mnuSubClose1, &QAction::triggered, &TfrmMain::mnuSubClose1Click);
  Handle(u.mnuSubExit, &QAction::triggered, &TfrmMain::mnuSubExitClick);

  Handle(u.mnuActions, &QMenu::aboutToShow, &TfrmMain::mnuActionsClick);
  Handle(u.mnuSubAdd, &QAction::triggered, &TfrmMain::mnuSubAddClick);
  Handle(u.mnuSubExtract, &QAction::triggered, &TfrmMain::mnuSubExtractClick);
  Handle(u.mnuSubSFX, &QAction::triggered, &TfrmMain::mnuSubSFXClick);
  Handle(u.mnuSubViewComment, &QAction::triggered, &TfrmMain::mnuSubViewCommentClick);
  Handle(u.mnuSubTest, &QAction::triggered, &TfrmMain::mnuSubTestClick);
  Handle(u.mnuAddComment, &QAction::triggered, &TfrmMain::mnuAddCommentClick);

  Handle(u.mnuSettings1, &QAction::triggered, &TfrmMain::mnuSettings1Click);
  Handle(u.mnuDllVer, &QAction::triggered, &TfrmMain::mnuDllVerClick);
  Handle(u.smHelpFile, &QAction::triggered, &TfrmMain::smHelpFileClick);
  Handle(u.smAbout, &QAction::triggered, &TfrmMain::smAboutClick);

  const struct {
    const char* name;
    void (TfrmMain::*handler)();
  } popup[] = {
      {"mnuOpenedBy", &TfrmMain::mnuOpenedByClick},
      {"mnuDelete", &TfrmMain::mnuDeleteClick},
      {"mnuAddFilesToZip", &TfrmMain::mnuAddFilesToZipClick},
      {"mnuViewComment", &TfrmMain::mnuViewCommentClick},
      {"mnuTest", &TfrmMain::mnuTestClick},
      {"pm1AddComment", &TfrmMain::pm1AddCommentClick},
      {"mnuCloseAchive", &TfrmMain::mnuCloseAchiveClick},
  };
  for (const auto& item : popup)
    Handle(popupMenu1_->findChild<QAction*>(QString(item.name)), &QAction::triggered, item.handler);
  Handle(popupMenu1_, &QMenu::aboutToShow, &TfrmMain::SetStatusOfPopupUnzip);
  connect(openedFilesPopup_, &QMenu::triggered, this, [this](QAction* entry) {
    kx::app::RunGuarded([this, entry] { opening_->OpenRecentArchive(entry); });
  });
  connect(u.ListView1, &QWidget::customContextMenuRequested, this,
          &TfrmMain::ListView1ContextPopup);
  Handle(u.ListView1, &QAbstractItemView::doubleClicked, &TfrmMain::ListView1DblClick);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TfrmMain::FormCreate() {
  // The program starts with no archive open and no temporary folder made.
  shadow_.edtFileToUnzip.clear();
  shadow_.edShadow.clear();

  SetDefaultColumnWidths();

  // The busy window's clip and the list's own icons are looked up in the program folder.
  folders_.program = QString::fromStdString(kx::fs::programFolder());
  listing_->setProgramFolder(folders_.program);

  // Temporary folders for opened entries live under the Windows folder; without it the
  // program cannot keep opened entries anywhere, so it tells the user and ends.
  if (const auto windows = kx::fs::windowsFolder()) {
    folders_.windows = withSeparator(QString::fromStdString(*windows));
  } else {
    kx::dialogs::errorBox(QStringLiteral(
        "Failing to get folder name of Windows. Qel Kestrix v2.0 cannot get this folder name, "
        "it does not know where to create temporary folder under Windows. This problem is "
        "rare. If you still have problem, contact Author. Press OK to quit."));
    application_.Terminate(1);
  }

  // The system folder holds the context-menu registration tool; without it the program still
  // works, so the user is only told.
  if (const auto system = kx::fs::systemFolder()) {
    folders_.system = withSeparator(QString::fromStdString(*system));
  } else {
    kx::dialogs::informationBox(QStringLiteral("Failing to get folder name of Windows System."));
  }

  // The zip options' root folder (edtRootDir) starts as the folder of the temporary folders.
  folders_.rootDir = folders_.windows + QStringLiteral("Temp/");
  zipOptions_.edtRootDir = folders_.rootDir;

  // The zip engine starts from the store's options, at the normal level.
  zipOptions_.edtLevel = QStringLiteral("6");
  zipOptions_.ApplyZipOptions();

  // Archives and files dropped from a file manager are taken.
  setAcceptDrops(true);

  // Extraction goes to the system's temporary folder until the user picks another.
  shadow_.edtUnzipToDir = withSeparator(QDir::tempPath());

  // The listing reads the engine's date fields in the user's short date order.
  listing_->AnalyseUserDateOrder();

  // The shell's icon list is built once, before the first listing needs a row icon.
  kx::shell::IconList::system();

  // The layout of the last run: font, bounds or maximized state, column widths.
  kx::app::MainLayout(settings_, *this, *ui_->ListView1)
      .LoadMainWindowLayout([this](bool on) { SetStatusOfchkAutoSizeToVar(on); },
                            [this] { SetWidthOfMainListColumns(); });

  opening_->LoadRecentArchives();

  kx::settings::CheckFileAssociation(settings_, QString::fromStdString(kx::fs::programFile()));
}

void TfrmMain::SetDefaultColumnWidths() {
  QHeaderView* header = ui_->ListView1->header();
  for (int c = 0; c < kColumnCount && c < header->count(); ++c)
    header->resizeSection(c, kDefaultColumnWidths[c]);
}

void TfrmMain::SetLongLivedWindows(TMessageOutput* messageOutput, THourGlass* hourGlass) {
  messageOutput_ = messageOutput;
  hourGlass_ = hourGlass;
  engineCallbacks_.memo = messageOutput_ ? messageOutput_->memo() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Controls and settings

QTreeView* TfrmMain::ListView1() const {
  return ui_->ListView1;
}

void TfrmMain::SetListModel(QAbstractItemModel* model) {
  QHeaderView* header = ui_->ListView1->header();
  QList<int> widths;
  for (int c = 0; c < header->count(); ++c)
    widths << header->sectionSize(c);
  QItemSelectionModel* oldSelection = ui_->ListView1->selectionModel();
  ui_->ListView1->setModel(model);
  delete oldSelection;
  for (int c = 0; c < widths.size() && c < header->count(); ++c)
    header->resizeSection(c, widths[c]);
  if (model != headerModel_) {
    delete headerModel_;
    headerModel_ = nullptr;
  }
}
QProgressBar* TfrmMain::Gauge1() const {
  return ui_->Gauge1;
}
QStatusBar* TfrmMain::StatusBar1() const {
  return ui_->StatusBar1;
}

QLabel* TfrmMain::StatusPanel(int index) const {
  return index == 0 || index == 1 ? panels_[index] : nullptr;
}

void TfrmMain::SetStatusPanelText(int index, const QString& text) {
  if (QLabel* panel = StatusPanel(index)) {
    panel->setText(text);
    // The panel's fixed name hides its text from screen readers; they read it here.
    panel->setAccessibleDescription(text);
  }
}

QString TfrmMain::StatusPanelText(int index) const {
  const QLabel* panel = StatusPanel(index);
  return panel ? panel->text() : QString();
}

void TfrmMain::WriteIniToReg(const QString& keyPath, const QString& valueName,
                             const QString& text) const {
  settings_.WriteIniToReg(keyPath.toStdString(), valueName.toStdString(), text.toStdString());
}

QString TfrmMain::ReadIniFromReg(const QString& keyPath, const QString& valueName) const {
  return QString::fromStdString(
      settings_.ReadIniFromReg(keyPath.toStdString(), valueName.toStdString()));
}

// ---------------------------------------------------------------------------------------------
// Temporary folder

QString TfrmMain::MakeTemporaryFolder() {
  return kx::app::MakeTempFolder(folders_.windows);
}

void TfrmMain::RemoveTemporaryFolder() {
  kx::app::RemoveTempFolder(shadow_.edShadow);
}

void TfrmMain::RemoveTemporaryFolderIfMade() {
  if (shadow_.tempFolderMade && !shadow_.edShadow.isEmpty())
    RemoveTemporaryFolder();
}

// ---------------------------------------------------------------------------------------------
// Window events

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool allowed = true;
  kx::app::RunGuarded([&] { allowed = FormCloseQuery(); });
  if (allowed) {
    event->accept();
    emit closed();
  } else {
    event->ignore();
  }
}

bool TfrmMain::FormCloseQuery() {
  // The closing is never refused; the layout and the program folder are stored on the way.
  const kx::app::MainLayout layout(settings_, *this, *ui_->ListView1);
  layout.SaveMainWindowLayout(listing_->autoSize());
  layout.WriteRootDir(folders_.program);
  return true;
}

void TfrmMain::FormDestroy() {
  if (destroyed_)
    return;
  destroyed_ = true;
  RemoveTemporaryFolderIfMade();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Only a real change of size re-lays the columns: the first placing of the window (no size
  // before it) keeps the widths set at start-up.
  if (event->oldSize().isValid())
    FormResize();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->StatusBar1 && event->type() == QEvent::Resize)
    FormCanResize();
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormCanResize() {
  // The hidden list of names to zip has no width of its own here.
  const int width = ui_->StatusBar1->width();
  const int panel0 = std::max(0, width - kCountPanelWidth);
  panels_[0]->setMaximumWidth(panel0);
  panels_[1]->setFixedWidth(std::min(width, width - panel0));
}

void TfrmMain::FormResize() {
  if (listing_ && !listing_->relayoutRunning())
    listing_->ResizeWidthOfMainListColumns();
}

void TfrmMain::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  FormPaint();
}

void TfrmMain::FormPaint() {
  ui_->StatusBar1->update();
}

// ---------------------------------------------------------------------------------------------
// Commands. Menu items forward to the toolbar button or pop-up item that does the same.

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile())
      names.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
  }
  event->acceptProposedAction();
  if (!names.isEmpty())
    kx::app::RunGuarded([&] { kx::app::FilesDropped(names, *this); });
}

void TfrmMain::btnNewClick() {
  addFiles_->btnNewClick();
}
void TfrmMain::btnPopupOpenClick() {
  opening_->OpenArchiveFromBrowser();
}
void TfrmMain::btnCloseClick() {
  opening_->btnCloseClick();
}
void TfrmMain::btnAddFilesClick() {
  mnuAddFilesToZipClick();
}
void TfrmMain::btnUnZipClick() {
  if (extraction_)
    extraction_->btnUnZipClick();
}
void TfrmMain::btnExitClick() {
  close();
}
void TfrmMain::btnSFXClick() {
  TMakeSfx window(openDialog1_, saveDialog_, folders_.program);
  kx::dialogs::showModal(window);
}

void TfrmMain::mnuFile1Click() {
  ui_->mnuSubClose1->setEnabled(opening_->archiveOpen());
}
void TfrmMain::mnuSubNew1Click() {
  btnNewClick();
}
void TfrmMain::mnuSubOpen1Click() {
  btnPopupOpenClick();
}
void TfrmMain::mnuSubClose1Click() {
  mnuCloseAchiveClick();
}
void TfrmMain::mnuSubExitClick() {
  close();
}

void TfrmMain::mnuActionsClick() {
  SetStatusOfPopupUnzip();
}
void TfrmMain::mnuSubAddClick() {
  btnAddFilesClick();
}
void TfrmMain::mnuSubExtractClick() {
  btnUnZipClick();
}
void TfrmMain::mnuSubSFXClick() {
  ui_->btnSFX->click();
}
void TfrmMain::mnuSubViewCommentClick() {
  mnuViewCommentClick();
}
void TfrmMain::mnuSubTestClick() {
  mnuTestClick();
}
void TfrmMain::mnuAddCommentClick() {
  pm1AddCommentClick();
}

void TfrmMain::mnuSettings1Click() {
  TfrmSettings window(
      settings_, *ui_->ListView1,
      [this](bool on) {
        SetStatusOfchkAutoSizeToVar(on);
        ResizeWidthOfMainListColumns();
      },
      kx::settings::ShellPaths{QString::fromStdString(kx::fs::programFile()), folders_.program,
                               folders_.system},
      this);
  kx::dialogs::showModal(window);
}
void TfrmMain::mnuDllVerClick() {
  TVerOfZipUnzipDll window(this);
  window.ShowVersion();
  kx::dialogs::showModal(window);
}
void TfrmMain::smHelpFileClick() {
  kx::dialogs::openHelpFile(folders_.program);
}
void TfrmMain::smAboutClick() {
  TAboutBox window(this);
  kx::dialogs::showModal(window);
}

void TfrmMain::SetStatusOfPopupUnzip() {
  const QItemSelectionModel* selection = ui_->ListView1->selectionModel();
  const kx::operations::CommandStatus status = kx::operations::StatusOfPopupUnzip(
      !shadow_.edtFileToUnzip.isEmpty(), selection ? int(selection->selectedRows().size()) : 0);
  const auto popup = [this](const char* name) {
    return popupMenu1_->findChild<QAction*>(QString::fromLatin1(name));
  };
  for (QAction* action :
       {popup("mnuViewComment"), popup("mnuTest"), popup("pm1AddComment"), popup("mnuCloseAchive"),
        ui_->mnuSubClose1, ui_->mnuSubAdd, ui_->mnuSubExtract, ui_->mnuSubViewComment,
        ui_->mnuSubTest, ui_->mnuAddComment})
    action->setEnabled(status.archiveOpen);
  popup("mnuAddFilesToZip")->setEnabled(status.add);
  popup("mnuOpenedBy")->setEnabled(status.openWith);
  popup("mnuDelete")->setEnabled(status.deleteRows);
}
void TfrmMain::mnuOpenedByClick() {
  openEntry_->mnuOpenedByClick();
}
void TfrmMain::ListView1DblClick() {
  openEntry_->ListView1DblClick();
}
void TfrmMain::mnuDeleteClick() {
  archiveCommands_->mnuDeleteClick();
}
void TfrmMain::mnuAddFilesToZipClick() {
  addFiles_->mnuAddFilesToZipClick();
}
void TfrmMain::mnuViewCommentClick() {
  archiveCommands_->mnuViewCommentClick();
}
void TfrmMain::mnuTestClick() {
  archiveCommands_->mnuTestClick();
}
void TfrmMain::pm1AddCommentClick() {
  archiveCommands_->pm1AddCommentClick();
}
void TfrmMain::mnuCloseAchiveClick() {
  opening_->mnuCloseAchiveClick();
}

void TfrmMain::ListView1ContextPopup(const QPoint& where) {
  popupMenu1_->popup(ui_->ListView1->viewport()->mapToGlobal(where));
}

// ---------------------------------------------------------------------------------------------

void kx::app::AppControl::Terminate(int code) {
  terminated = true;
  exitCode = code;
  if (QCoreApplication::instance())
    QCoreApplication::exit(code);
}
