/*
 * Runs the extract-target window: a folder tree and a folder list, each on its own
 * QFileSystemModel, a drive box and a history box of earlier targets. Creation reads the history
 * and "Last Directory" from the settings store, roots the tree at the desktop folder, fills the
 * drive box and restores the layout. Each showing sets tag_ to 1 and goes to that last directory.
 * Picking a folder in the tree shows it in the list. While the "Extract to" page is shown, a press
 * in the tree or a move in the list copies the folder into edToPath. Extract stores the typed
 * path, with a trailing separator, as the last directory and in the history, sets tag_ to 0 and
 * accepts. Every closing passes done, which saves the layout.
 */
#include "operations/TGetFolderName.h"

#include "operations/DirectoryRules.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "settings_store/RegistryNames.h"
#include "ui_TGetFolderName.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStorageInfo>

namespace names = kx::settings_store::names;

namespace {

// Converts to the std::string form the fs and settings helpers take, through QString::toStdString.
std::string local(const QString& text) {
  return text.toStdString();
}

// The folder with a separator added when it lacks one, followed by the name.
QString joined(const QString& folder, const QString& name) {
  return QString::fromStdString(kx::fs::includeTrailingSeparator(local(folder))) + name;
}

// The file-system folder behind the user's desktop; the home folder where there is none.
QString desktopFolder() {
  // The desktop location can be empty or name a folder that does not exist; either case falls back
  // to the home folder.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && kx::fs::folderExists(local(desktop)))
    return desktop;
  return QDir::homePath();
}

} // namespace

TGetFolderName::TGetFolderName(const kx::settings_store::SettingsStore& settings, QWidget* parent)
    : QDialog(parent), ui_(new Ui::TGetFolderName), settings_(settings) {
  ui_->setupUi(this);
  move(240, 32); // the form's own place; a top-level window takes only its size from the form
  // No minimize button hint is set; the window keeps title, system menu, maximize and close.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  ui_->btnUpOneLevel->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  ui_->btnCollapse->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));

  // The tree holds folders only; the list folders and, for the main window's callers, files.
  treeModel_ = new QFileSystemModel(this);
  treeModel_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
  // The model reads from the file-system root. Which folder the view shows comes later from
  // SetTreeRoot.
  treeModel_->setRootPath(QStringLiteral("/"));
  ui_->stvDirectory->setModel(treeModel_);
  // Folders are read in the background; once the ones around the selected folder are in, the
  // tree shows the selected folder again.
  connect(treeModel_, &QFileSystemModel::directoryLoaded, this, [this] {
    const QModelIndex current = ui_->stvDirectory->currentIndex();
    if (current.isValid())
      ui_->stvDirectory->scrollTo(current);
  });
  // Hides every column but the first (the name), so the tree shows names only.
  for (int c = 1; c < treeModel_->columnCount(); ++c)
    ui_->stvDirectory->hideColumn(c);
  listModel_ = new QFileSystemModel(this);
  listModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  listModel_->setReadOnly(false); // names are edited in place
  ui_->ShellListView1->setModel(listModel_);
  // The list sorts by name ascending and opens its name column at 180 pixels.
  ui_->ShellListView1->sortByColumn(0, Qt::AscendingOrder);
  ui_->ShellListView1->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  ui_->ShellListView1->header()->resizeSection(0, 180);
  // On resizing, the list takes the extra width while the tree keeps its size.
  ui_->Splitter1->setStretchFactor(0, 0);
  ui_->Splitter1->setStretchFactor(1, 1);
  // Right clicks select in the tree as left clicks do (the view's own press handling).
  ui_->stvDirectory->setContextMenuPolicy(Qt::PreventContextMenu);

  // The "Extract to" page is hidden until a caller shows it.
  ui_->PageControl1->setVisible(false);
  // setTabVisible(0, false) hides the tab as well, so ExtractPageShown needs both the page and its
  // tab turned back on.
  ui_->PageControl1->setTabVisible(0, false);
  // Set before the textChanged connection below, so no signal fires; FormCreate calls
  // edToPathChange itself.
  ui_->edToPath->setText(QDir::tempPath());

  ui_->cbHistoryPath->setOnDropDown([this] { cbHistoryPathDropDown(); });
  // activated is emitted only for a user's choice, not when the code changes the index.
  connect(ui_->cbHistoryPath, &QComboBox::activated, this, [this] { cbHistoryPathClick(); });
  connect(ui_->btnUpOneLevel, &QToolButton::clicked, this, [this] { btnUpOneLevelClick(); });
  connect(ui_->btnCollapse, &QToolButton::clicked, this, [this] { btnCollapseClick(); });
  // pressed is emitted after the press has made the row current, so selectedFolder already returns
  // the pressed folder.
  connect(ui_->stvDirectory, &QTreeView::pressed, this, [this] { stvDirectoryMouseDown(); });
  // Clearing the current index (SetTreeRoot) gives an invalid index here, which leaves the list
  // alone.
  connect(ui_->stvDirectory->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid())
              ShowInList(treeModel_->filePath(current));
          });
  connect(ui_->ShellListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ShellListView1Change(); });
  connect(ui_->ShellListView1, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& index) { ShellListView1DblClick(index); });
  connect(ui_->edToPath, &QLineEdit::textChanged, this, [this] { edToPathChange(); });
  connect(ui_->btnExtract, &QPushButton::clicked, this, [this] { btnExtractClick(); });
  connect(ui_->btnQuit, &QPushButton::clicked, this, [this] { btnQuitClick(); });

  // Runs after every connection above, but FillDrives connects the drive box itself, after setting
  // its index.
  FormCreate();
}

TGetFolderName::~TGetFolderName() {
  delete ui_;
}

void TGetFolderName::FormCreate() {
  setWindowIcon(QApplication::windowIcon());
  setWindowTitle(QStringLiteral("Qel Kestrix v2.0...Directory"));
  // The "0" marker makes the first dcDriveChange call only arm the handler (see dcDriveChange).
  previousDrive_ = QStringLiteral("0");

  ui_->cbHistoryPath->clear();
  // The history is read with its capacity; the box lists its entries in the stored order.
  history_ =
      kx::settings_store::ReadHistory(settings_, names::HistoryDir, names::HistoryDirCapacity);
  for (const std::string& entry : history_)
    ui_->cbHistoryPath->addItem(QString::fromStdString(entry));

  // Read only here: later extractions write the setting but not this member.
  lastDirectory_ = ReadSetting(names::LastDirectory);

  // The tree starts at the desktop folder. FillDrives' first drive report is swallowed by the "0"
  // marker, so the tree stays on the desktop folder.
  SetTreeRoot(desktopFolder());
  FillDrives();
  edToPathChange();
  LoadWindowLayout();
}

void TGetFolderName::FillDrives() {
  // The box lists the mounted volumes that hold files (not the kernel's pseudo file systems)
  // and starts at the volume of the current folder, announcing it once as a drive box does.
  const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Drive);
  // The volume holding the current folder; it is listed even when its storage info looks empty.
  const std::string current = kx::fs::driveOf(local(QDir::currentPath()));
  int currentRow = 0;
  for (const std::string& root : kx::fs::drives()) {
    const QString path = QString::fromStdString(root);
    const QStorageInfo info(path);
    // "/" and the current volume are always listed. Any other root is skipped when its storage
    // info is invalid or reports no bytes.
    if (root != "/" && root != current && (!info.isValid() || info.bytesTotal() <= 0))
      continue;
    const QString volume = info.name();
    ui_->dcDrive->addItem(
        icon, volume.isEmpty() ? path : path + QStringLiteral("  [") + volume + ']', path);
    if (root == current)
      currentRow = ui_->dcDrive->count() - 1;
  }
  // The change signal is not connected yet, so dcDriveChange is called directly. This first call
  // sets the marker to "1" and leaves the tree alone; only then is the handler connected.
  ui_->dcDrive->setCurrentIndex(currentRow);
  dcDriveChange();
  connect(ui_->dcDrive, &QComboBox::currentIndexChanged, this, [this] { dcDriveChange(); });
}

QString TGetFolderName::ReadSetting(const char* valueName) const {
  return QString::fromStdString(settings_.ReadIniFromReg(names::SettingsRoot, valueName));
}

void TGetFolderName::WriteSetting(const char* valueName, const QString& text) const {
  settings_.WriteIniToReg(names::SettingsRoot, valueName, local(text));
}

// ---------------------------------------------------------------------------------------------
// Layout

void TGetFolderName::LoadWindowLayout() {
  // Falls back to 1024x768 when there is no primary screen.
  const QSize screen =
      QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(1024, 768);
  // In the maximized state, the stored bounds are not read.
  if (ReadSetting(names::DirWindowState) == QLatin1String(names::StateMaximized)) {
    setWindowState(Qt::WindowMaximized);
  } else {
    kx::operations::StoredBounds stored;
    stored.top = kx::operations::LayoutNumber(local(ReadSetting(names::DirTop)));
    stored.left = kx::operations::LayoutNumber(local(ReadSetting(names::DirLeft)));
    stored.width = kx::operations::LayoutNumber(local(ReadSetting(names::DirWidth)));
    stored.height = kx::operations::LayoutNumber(local(ReadSetting(names::DirHeight)));
    // AcceptedBounds keeps only the values it accepts; each missing one leaves the current
    // position or size as it is.
    const auto bounds = kx::operations::AcceptedBounds(stored, screen.width(), screen.height());
    move(bounds.left.value_or(x()), bounds.top.value_or(y()));
    resize(bounds.width.value_or(width()), bounds.height.value_or(height()));
  }
  const auto tree = kx::operations::LayoutNumber(local(ReadSetting(names::DirWidthOfShellTree)));
  // The list gets the rest of the window width, at least 1 pixel.
  if (tree && kx::operations::TreeWidthAccepted(*tree, screen.width()))
    ui_->Splitter1->setSizes({*tree, std::max(1, width() - *tree)});
}

void TGetFolderName::SaveWindowLayout() {
  // The state stays "" unless maximized. When minimized, the bounds are not written, so the ones
  // stored before are kept.
  QString state;
  if (isMaximized()) {
    state = QLatin1String(names::StateMaximized);
  } else if (!isMinimized()) {
    WriteSetting(names::DirTop, QString::number(y()));
    WriteSetting(names::DirLeft, QString::number(x()));
    WriteSetting(names::DirWidth, QString::number(width()));
    WriteSetting(names::DirHeight, QString::number(height()));
  }
  WriteSetting(names::DirWindowState, state);
  // The tree's present widget width, read back by LoadWindowLayout as the splitter size.
  WriteSetting(names::DirWidthOfShellTree, QString::number(ui_->stvDirectory->width()));
}

// ---------------------------------------------------------------------------------------------
// The callers' side

void TGetFolderName::PrepareForExtract(bool entriesSelected, bool listShowsFiles) {
  // "All files" is checked before "Selected files" is disabled, so a disabled button is never left
  // checked.
  if (entriesSelected) {
    ui_->rbSelectedFiles->setEnabled(true);
    ui_->rbSelectedFiles->setChecked(true);
  } else {
    ui_->rbtnAllFiles->setChecked(true);
    ui_->rbSelectedFiles->setEnabled(false);
  }
  // With listShowsFiles false, the list shows folders only.
  listModel_->setFilter(listShowsFiles ? QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot
                                       : QDir::AllDirs | QDir::NoDotAndDotDot);
  ui_->PageControl1->setVisible(true);
  ui_->PageControl1->setTabVisible(0, true);
}

QString TGetFolderName::TargetPath() const {
  return ui_->edToPath->text();
}
bool TGetFolderName::WithDirectories() const {
  return ui_->chkWithDir->isChecked();
}
bool TGetFolderName::AlwaysOverwrite() const {
  return ui_->chkAlwaysOverwrite->isChecked();
}
bool TGetFolderName::AllFiles() const {
  return ui_->rbtnAllFiles->isChecked();
}

bool TGetFolderName::ExtractPageShown() const {
  // isVisibleTo(this) also works while the window itself is hidden, where isVisible would be
  // false.
  return ui_->PageControl1->isVisibleTo(this) && ui_->PageControl1->isTabVisible(0);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TGetFolderName::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring from minimized.
  // Only a show asked for by the program runs FormShow.
  if (!event->spontaneous())
    FormShow();
}

void TGetFolderName::FormShow() {
  tag_ = 1;
  SetLastPath();
}

void TGetFolderName::SetLastPath() {
  GoToPath(lastDirectory_);
}

void TGetFolderName::done(int result) {
  // Saves on every closing path, before the base class hides the window and sets the result.
  SaveWindowLayout();
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// The tree and the list

QString TGetFolderName::treeRoot() const {
  return treeModel_->filePath(ui_->stvDirectory->rootIndex());
}

QString TGetFolderName::selectedFolder() const {
  const QModelIndex current = ui_->stvDirectory->currentIndex();
  return current.isValid() ? treeModel_->filePath(current) : QString();
}

QString TGetFolderName::listFolder() const {
  return listModel_->filePath(ui_->ShellListView1->rootIndex());
}

void TGetFolderName::SetTreeRoot(const QString& folder) {
  ui_->stvDirectory->setRootIndex(treeModel_->index(folder));
  // After a root change no folder is selected, so selectedFolder returns "".
  ui_->stvDirectory->setCurrentIndex(QModelIndex());
  ShowInList(folder);
}

void TGetFolderName::SelectInTree(const QModelIndex& index) {
  ui_->stvDirectory->setCurrentIndex(index);
  ui_->stvDirectory->scrollTo(index);
  if (ui_->stvDirectory->isVisible())
    ui_->stvDirectory->setFocus();
}

void TGetFolderName::ShowInList(const QString& folder) {
  // setRootPath starts reading the folder in the background and returns its index for the view.
  ui_->ShellListView1->setRootIndex(listModel_->setRootPath(folder));
}

void TGetFolderName::GoToPath(const QString& path) {
  const std::string text = local(path);
  if (text.empty() || text.front() != kx::fs::Separator)
    return; // a relative path names no place in the tree
  // Needs both a split and an existing folder; otherwise nothing moves.
  const auto steps = kx::operations::SplitTargetPath(text, kx::fs::driveOf(text));
  if (!steps || !kx::fs::folderExists(steps->folder))
    return;
  const QString drive = QString::fromStdString(steps->drive);
  // When the box already shows this drive, setting its index emits no change, so the tree is
  // rerooted here.
  if (ui_->dcDrive->currentData().toString() == drive)
    SetTreeRoot(drive);
  const int row = ui_->dcDrive->findData(drive);
  if (row >= 0)
    ui_->dcDrive->setCurrentIndex(row);
  else
    SetTreeRoot(drive); // a volume mounted after the box was filled

  // Walks the components down from the tree root, selecting and expanding each level found. It
  // stops at the first one missing, so the deepest folder found stays selected.
  QModelIndex node = ui_->stvDirectory->rootIndex();
  for (const std::string& component : steps->components) {
    node = FindChildFolder(node, QString::fromStdString(component));
    if (!node.isValid())
      break;
  }
}

QModelIndex TGetFolderName::FindChildFolder(const QModelIndex& node, const QString& name) {
  const QString path = joined(treeModel_->filePath(node), name);
  // Returns an invalid index when the folder is not on disk, or when the model does not place it
  // directly under node.
  if (!kx::fs::folderExists(local(path)))
    return {};
  const QModelIndex child = treeModel_->index(path);
  if (!child.isValid() || child.parent() != node)
    return {};
  SelectInTree(child);
  ui_->stvDirectory->expand(child);
  return child;
}

void TGetFolderName::dcDriveChange() {
  const QString drive = ui_->dcDrive->currentData().toString();
  // The box announces its first drive once while it is filled; that report only arms it.
  if (previousDrive_ == QLatin1String("0")) {
    previousDrive_ = QStringLiteral("1");
    return;
  }
  // Reselecting the drive already shown does nothing.
  if (previousDrive_ == drive)
    return;
  previousDrive_ = drive;
  // A root that is not an existing folder only beeps and reports the drive as not ready.
  if (kx::fs::folderExists(local(drive))) {
    SetTreeRoot(drive);
    if (ui_->stvDirectory->isVisible())
      ui_->stvDirectory->setFocus();
  } else {
    kx::dialogs::beep();
    kx::dialogs::errorBox(QStringLiteral("Drive ") + drive + QStringLiteral(" not ready."));
  }
}

void TGetFolderName::cbHistoryPathDropDown() {
  // Clears the shown choice, so activated then needs a real pick. Shows every entry without
  // scrolling, with at least 1 visible row.
  ui_->cbHistoryPath->setCurrentIndex(-1);
  ui_->cbHistoryPath->setMaxVisibleItems(std::max(1, ui_->cbHistoryPath->count()));
}

void TGetFolderName::cbHistoryPathClick() {
  const QString chosen = ui_->cbHistoryPath->currentText();
  // A real pick is needed (index >= 0). History entries end in a separator, which is removed
  // before the existence check.
  if (ui_->cbHistoryPath->currentIndex() >= 0 &&
      kx::fs::folderExists(kx::fs::excludeTrailingSeparator(local(chosen)))) {
    GoToPath(chosen);
    return;
  }
  kx::dialogs::beep();
  kx::dialogs::errorBox(QStringLiteral("Directory does not exist."));
}

void TGetFolderName::btnUpOneLevelClick() {
  const QModelIndex current = ui_->stvDirectory->currentIndex();
  if (!current.isValid())
    return;
  const QModelIndex parent = current.parent();
  // Never climbs to or above the tree's root.
  if (!parent.isValid() || parent == ui_->stvDirectory->rootIndex())
    return;
  SelectInTree(parent);
}

void TGetFolderName::btnCollapseClick() {
  ui_->stvDirectory->collapseAll();
  ui_->stvDirectory->setFocus();
}

void TGetFolderName::stvDirectoryMouseDown() {
  const QString folder = selectedFolder();
  // Only copies while the "Extract to" page is shown, and only when a folder is selected.
  if (ExtractPageShown() && !folder.isEmpty())
    ui_->edToPath->setText(folder);
}

void TGetFolderName::ShellListView1Change() {
  if (!ExtractPageShown())
    return;
  const QModelIndex current = ui_->ShellListView1->currentIndex();
  if (!current.isValid())
    return;
  const QString path = listModel_->filePath(current);
  // Files in the list are ignored; only folders go into edToPath.
  if (kx::fs::folderExists(local(path)))
    ui_->edToPath->setText(path);
}

void TGetFolderName::ShellListView1DblClick(const QModelIndex& index) {
  const QString path = listModel_->filePath(index);
  if (!kx::fs::folderExists(local(path)))
    return;
  const QModelIndex node = treeModel_->index(path);
  // A folder the tree model cannot index is only shown in the list.
  if (node.isValid()) {
    SelectInTree(node);
  } else {
    ShowInList(path);
  }
}

void TGetFolderName::edToPathChange() {
  QFont font = ui_->edToPath->font();
  // A target that does not exist yet is shown in bold.
  font.setBold(!kx::fs::folderExists(local(ui_->edToPath->text())));
  ui_->edToPath->setFont(font);
}

// ---------------------------------------------------------------------------------------------
// Extract and Cancel

void TGetFolderName::btnExtractClick() {
  const QString typed = ui_->edToPath->text();
  // An empty target closes like Cancel, and tag_ stays 1.
  if (typed.isEmpty()) {
    reject();
    return;
  }
  // Example: "/tmp/out" is stored and added to the history as "/tmp/out/".
  const QString target = QString::fromStdString(kx::fs::includeTrailingSeparator(local(typed)));
  WriteSetting(names::LastDirectory, target);
  AddToHistory(target);
  // Set before accept, so a caller reading Tag() after the modal run sees 0.
  tag_ = 0;
  accept();
}

void TGetFolderName::AddToHistory(const QString& path) {
  // When AddToHistory reports no change, the box is not rebuilt and the history is not written.
  if (!kx::settings_store::AddToHistory(history_, local(path), names::HistoryDirCapacity))
    return;
  ui_->cbHistoryPath->clear();
  for (const std::string& entry : history_)
    ui_->cbHistoryPath->addItem(QString::fromStdString(entry));
  kx::settings_store::WriteHistory(settings_, names::HistoryDir, history_);
}

void TGetFolderName::btnQuitClick() {
  reject();
}
