/*
 * Runs the add-files browser window: a folder is bound through the namespace and enumerated by the
 * FolderListing inside a model reset. Its place is recorded as an absolute ID (listing_.currentId)
 * and as text (currentPathText_, plus currentFolderPath_ with a trailing separator). Every
 * navigation handler ends in GoToFolderId, either directly or after GoToFolderPath turns an
 * existing absolute path into an ID. The Add page turns selected rows into paths under
 * currentFolderPath_ and hands them to the zip page or the folder walk. The Unzip page puts a
 * clicked file into edPath and confirms it. Closing goes through done, which sets tag_ from
 * confirmed_.
 */
#include "addfiles/TfrmAddFiles.h"

#include "addfiles/AddOptions.h"
#include "addfiles/FolderHistory.h"
#include "addfiles/InputMsgBox.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "platform/namespace/NameCodec.h"
#include "settings_store/RegistryNames.h"
#include "ui_TfrmAddFiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTreeView>

namespace kx::addfiles {
namespace {

namespace names = settings_store::names;

// Existence on disk of a path as the window shows it. Only absolute paths name files: a virtual
// folder's path ("Computer/") must not resolve against the program's working folder.
bool isExistingFolder(const QString& path) {
  return path.startsWith(QLatin1Char('/')) && fs::folderExists(ns::encodeFileName(path));
}
bool isExistingFile(const QString& path) {
  return path.startsWith(QLatin1Char('/')) && fs::fileExists(ns::encodeFileName(path));
}

// Appends one '/' only when it is missing: "/home/u" becomes "/home/u/", and "/home/u/" is
// returned as it is.
QString withTrailingSeparator(const QString& path) {
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The hourglass while a folder is enumerated, restored however the listing ends.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each set here is paired with exactly one restore in
  // the destructor; copying is deleted so no second object can restore it again.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The combo's entry carries the absolute ID of a visited folder as bytes.
QByteArray idBytes(const ns::ItemIdList& id) {
  // Copies the ID's raw bytes, size() of them, into the combo item's data; comboClick turns them
  // back into an ID with ItemIdList::fromBytes.
  return QByteArray(reinterpret_cast<const char*>(id.bytes().data()), qsizetype(id.size()));
}

} // namespace

TfrmAddFiles::TfrmAddFiles(const ns::Namespace& shell,
                           const settings_store::SettingsStore& settings,
                           engine::ZipOptionStore& zipOptions, engine::EngineCallbacks& callbacks,
                           engine::ZipPage& zipPage, engine::FolderWalk& folderWalk,
                           QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfrmAddFiles>()), shell_(shell),
      settings_(settings), zipOptions_(zipOptions), callbacks_(callbacks), zipPage_(zipPage),
      folderWalk_(folderWalk), listing_(shell), model_(listing_) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QApplication::windowIcon());
  // Centres the window in the primary screen's available area; with no primary screen it stays
  // where Qt puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ui_->ListView->setModel(&model_);
  // With no completers, text typed into either combo is not completed from the combo's entries.
  ui_->cbPath->setCompleter(nullptr);
  ui_->cbUpper->setCompleter(nullptr);
  ui_->edPath->clear();
  // The ratio combo starts on its second entry; loadSettings may replace this with the stored
  // index.
  ui_->cbCompressRatio->addItems(kCompressRatios);
  ui_->cbCompressRatio->setCurrentIndex(1);

  // Tool button pictures from the icon theme (full-colour names first, then symbolic ones);
  // their captions stay as tooltips and accessible names.
  const std::pair<QToolButton*, const char*> pictures[] = {
      {ui_->btnBrowse, "folder-open"},    {ui_->btnBack, "go-up"},
      {ui_->btnLargeIcons, "view-grid"},  {ui_->btnSmallIcons, "view-app-grid"},
      {ui_->btnList, "view-list-bullet"}, {ui_->btnReport, "view-list"}};
  for (const auto& [button, name] : pictures) {
    QIcon picture = QIcon::fromTheme(QString::fromLatin1(name));
    // Falls back to the "-symbolic" name; when neither icon exists, the button keeps its text
    // caption.
    if (picture.isNull())
      picture = QIcon::fromTheme(QString::fromLatin1(name) + QStringLiteral("-symbolic"));
    if (!picture.isNull()) {
      button->setIcon(picture);
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
  }

  // Commands that may show a modal window start after the press has returned, so a press made
  // over the accessibility bus is answered at once.
  connect(ui_->btnBrowse, &QToolButton::clicked, this, &TfrmAddFiles::btnBrowseClick,
          Qt::QueuedConnection);
  connect(ui_->btnBack, &QToolButton::clicked, this, &TfrmAddFiles::btnBackClick);
  for (QToolButton* b : {ui_->btnLargeIcons, ui_->btnSmallIcons, ui_->btnList, ui_->btnReport})
    connect(b, &QToolButton::clicked, this, [this, b] { btnLargeIconsClick(b); });
  connect(ui_->ListView->report()->header(), &QHeaderView::sectionClicked, this,
          &TfrmAddFiles::ListViewColumnClick);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(ui_->ListView->report()),
                               static_cast<QAbstractItemView*>(ui_->ListView->icons())}) {
    connect(v, &QAbstractItemView::doubleClicked, this, &TfrmAddFiles::ListViewDblClick);
    // Keys arrive at the view itself but mouse releases arrive at its viewport, so eventFilter
    // watches both.
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
  }
  ui_->cbPath->lineEdit()->installEventFilter(this);
  connect(ui_->cbPath, &QComboBox::activated, this, &TfrmAddFiles::cbPathClick);
  connect(ui_->cbUpper, &QComboBox::activated, this, &TfrmAddFiles::cbUpperClick);
  connect(ui_->cbPath, &DropDownCombo::dropDown, ui_->cbPath, &QComboBox::clearEditText);
  connect(ui_->cbUpper, &DropDownCombo::dropDown, ui_->cbUpper, &QComboBox::clearEditText);

  connect(ui_->btnAdd, &QPushButton::clicked, this, &TfrmAddFiles::btnAddClick,
          Qt::QueuedConnection);
  connect(ui_->btnCancelAdd, &QPushButton::clicked, this, &TfrmAddFiles::btnCancelAddClick);
  connect(ui_->btnComment, &QPushButton::clicked, this, &TfrmAddFiles::btnCommentClick,
          Qt::QueuedConnection);
  connect(ui_->btnAll, &QPushButton::clicked, this, &TfrmAddFiles::btnAllClick);
  connect(ui_->btnShowZips, &QPushButton::clicked, this, &TfrmAddFiles::btnShowZipsClick);
  connect(ui_->btnHideFolders, &QPushButton::clicked, this, &TfrmAddFiles::btnHideFoldersClick);
  connect(ui_->btnUnzipThis, &QPushButton::clicked, this, &TfrmAddFiles::btnUnzipThisClick,
          Qt::QueuedConnection);
  connect(ui_->btnCancelUnzipThis, &QPushButton::clicked, this,
          &TfrmAddFiles::btnCancelUnzipThisClick);

  // Browsing starts at the drives folder; the history is loaded after it, so that first folder
  // always lands among the recently visited ones.
  GoToFolderId(ns::Namespace::drivesFolder());
  // Focus goes to the path box with its text selected, so typing replaces the path at once.
  ui_->cbPath->setFocus();
  ui_->cbPath->lineEdit()->selectAll();
  ui_->cbPath->addItems(LoadFolderHistory(settings_));

  loadSettings();
  // The remembered boxes are written by the user's own changes, by mouse or space bar.
  connect(ui_->chKeepAboveSet, &QCheckBox::clicked, this,
          [this](bool on) { writeCheck(names::CheckKeepAboveSet, on); });
  connect(ui_->chAddWithDir, &QCheckBox::clicked, this,
          [this](bool on) { writeCheck(names::CheckAddWithDir, on); });
  connect(ui_->chOverwriteWithNew, &QCheckBox::clicked, this,
          [this](bool on) { writeCheck(names::CheckOverwriteWithNew, on); });
  // Connected only after loadSettings, so restoring the stored index does not write it straight
  // back.
  connect(ui_->cbCompressRatio, &QComboBox::currentIndexChanged, this,
          &TfrmAddFiles::cbCompressRatioChange);
}

TfrmAddFiles::~TfrmAddFiles() = default;

ShellListView* TfrmAddFiles::ListView() const {
  return ui_->ListView;
}

QString TfrmAddFiles::edPathText() const {
  return ui_->edPath->text();
}

void TfrmAddFiles::ShowPage(Page page) {
  ui_->pcPages->setTabVisible(ui_->pcPages->indexOf(ui_->tabAdd), page == Page::Add);
  ui_->pcPages->setTabVisible(ui_->pcPages->indexOf(ui_->tabUnzip), page == Page::Unzip);
  ui_->pcPages->setCurrentWidget(page == Page::Add ? ui_->tabAdd : ui_->tabUnzip);
}

void TfrmAddFiles::loadSettings() {
  if (const auto index = settings_.ReadIntFromReg(names::SettingsRoot, names::IndexOfCompressRatio))
    ui_->cbCompressRatio->setCurrentIndex(*index >= -1 && *index < 4 ? *index : -1);
  // Only an explicit "0" unchecks these two boxes, and only "1" checks KeepAboveSet; a missing or
  // different value keeps the form's own state.
  if (settings_.ReadIniFromReg(names::SettingsRoot, names::CheckAddWithDir) == "0")
    ui_->chAddWithDir->setChecked(false);
  if (settings_.ReadIniFromReg(names::SettingsRoot, names::CheckOverwriteWithNew) == "0")
    ui_->chOverwriteWithNew->setChecked(false);
  if (settings_.ReadIniFromReg(names::SettingsRoot, names::CheckKeepAboveSet) == "1")
    ui_->chKeepAboveSet->setChecked(true);
}

void TfrmAddFiles::writeCheck(const char* valueName, bool checked) {
  // Stored as the strings "1" and "0", the only values loadSettings acts on.
  settings_.WriteIniToReg(names::SettingsRoot, valueName, checked ? "1" : "0");
}

// ---- browsing ---------------------------------------------------------------------------------

void TfrmAddFiles::GoToFolderPath(const QString& path) {
  // Only an absolute path to an existing folder is followed; anything else, including a virtual
  // folder's text, is ignored without a message.
  if (!isExistingFolder(path))
    return;
  ns::ItemIdList id;
  try {
    // A parse failure is shown to the user, and the current folder stays.
    id = shell_.parseDisplayName(path);
  } catch (const ns::ShellError& e) {
    dialogs::errorBox(QString::fromStdString(e.what()));
    return;
  }
  GoToFolderId(id);
}

void TfrmAddFiles::GoToFolderId(const ns::ItemIdList& absolute) {
  std::unique_ptr<ns::Folder> folder;
  try {
    // Binding comes first, so a folder that cannot be opened leaves both the listing and the view
    // untouched.
    folder = shell_.bindToFolder(absolute);
  } catch (const ns::ShellError& e) {
    dialogs::errorBox(QString::fromStdString(e.what()));
    return;
  }
  ShellListView* list = ui_->ListView;
  // Painting stays off while the model is reset and the selection is moved, and it is turned back
  // on whether or not the listing succeeded.
  list->setUpdatesEnabled(false);
  try {
    {
      const WaitCursor wait;
      // The reset must be closed on every path: the inner catch ends it before passing the error
      // on, otherwise the view would be left in the middle of a reset.
      model_.beginChange();
      try {
        listing_.ListFolder(std::move(folder));
        // currentId changes only after ListFolder has returned, so a failed listing keeps the old
        // folder's ID.
        listing_.currentId = absolute;
      } catch (const std::exception&) {
        model_.endChange();
        throw;
      }
      model_.endChange();
    }
    currentPathText_ = shell_.displayNameOf(absolute, ns::NameForm::ForParsing);
    // A parse name of the form "::{...}" names a class object rather than a path; mid(2) drops the
    // two colons, and ResolveClassPath builds the shown text from class names read through the
    // namespace.
    if (currentPathText_.startsWith(QLatin1String("::{")))
      currentPathText_ = ResolveClassPath(currentPathText_.mid(2), [this](const QString& key) {
        return shell_.readClassName(key);
      });
    // Item names are appended to currentFolderPath_, so it always ends in '/'.
    currentFolderPath_ = withTrailingSeparator(currentPathText_);

    QStringList history;
    for (int i = 0; i < ui_->cbPath->count(); ++i)
      history << ui_->cbPath->itemText(i);
    // A folder already in the typed-path history is selected there. Any other folder is pushed to
    // the top of cbUpper together with its ID, and entries past UpperCapacity are dropped from the
    // bottom.
    if (const int at = indexOfPath(history, currentPathText_); at >= 0) {
      ui_->cbPath->setCurrentIndex(at);
      ui_->cbPath->setEditText(currentPathText_);
    } else {
      ui_->cbUpper->insertItem(0, currentPathText_, idBytes(absolute));
      ui_->cbUpper->setCurrentIndex(0);
      ui_->cbUpper->setEditText(currentPathText_);
      while (ui_->cbUpper->count() > UpperCapacity)
        ui_->cbUpper->removeItem(ui_->cbUpper->count() - 1);
    }
    // In a non-empty folder, row 0 becomes current and is scrolled into view; an empty folder has
    // no row to select.
    if (listing_.count() > 0) {
      const QModelIndex first = model_.index(0, 0);
      list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
      list->view()->scrollTo(first);
    }
  } catch (const std::exception&) {
    // A folder that cannot be listed keeps the previous listing, without a message.
  }
  list->setUpdatesEnabled(true);
  // Runs in every case, so a folder opens with nothing selected even though row 0 stays current.
  list->selectionModel()->clearSelection();
  ResetColumnCaptions();
}

void TfrmAddFiles::ResetColumnCaptions() {
  model_.setHeaderData(0, Qt::Horizontal, plainCaption(0), Qt::DisplayRole);
  model_.setHeaderData(3, Qt::Horizontal, plainCaption(3), Qt::DisplayRole);
}

void TfrmAddFiles::ListViewColumnClick(int column) {
  // Clicks on columns that isSortableColumn rejects change nothing.
  if (!isSortableColumn(column))
    return;
  // Re-sorting changes every row, so it is wrapped in a model reset and the view asks for its rows
  // again. Afterwards only the clicked column carries the sort caption for the new direction.
  model_.beginChange();
  listing_.columnClicked(column);
  model_.endChange();
  ResetColumnCaptions();
  model_.setHeaderData(column, Qt::Horizontal, sortCaption(column, listing_.sortDescending),
                       Qt::DisplayRole);
}

void TfrmAddFiles::ListViewDblClick() {
  // Acts on the first selected row in list order, not on the clicked index, so Return (through
  // eventFilter) and a double-click behave alike; files are ignored.
  const QList<int> rows = ui_->ListView->selectedRows();
  if (rows.isEmpty())
    return;
  const TShellItem& item = listing_.ItemAt(rows.first());
  if (!item.IsFolder)
    return;
  // The child's ID is the current folder's absolute ID with the item's relative ID joined on.
  GoToFolderId(ns::ItemIdList::join(listing_.currentId, item.RelativeId));
  ui_->ListView->selectionModel()->clearSelection();
}

void TfrmAddFiles::btnBackClick() {
  // stripLast fails on an empty ID, and a one-element ID strips to empty; both cases beep. A
  // two-element ID moves up to its one-element parent.
  ns::ItemIdList up = listing_.currentId;
  // The desktop itself is never reached: a top-level folder has nowhere to go back to.
  if (up.stripLast() && !up.isEmpty())
    GoToFolderId(up);
  else
    dialogs::beep();
  ui_->ListView->selectionModel()->clearSelection();
}

void TfrmAddFiles::btnBrowseClick() {
  // Nothing happens when the folder dialog is cancelled.
  if (const auto folder = ns::Namespace::browseForFolder(QStringLiteral("Select Directory")))
    GoToFolderPath(*folder);
}

void TfrmAddFiles::cbPathKeyDown() {
  GoToFolderPath(ui_->cbPath->currentText());
}

void TfrmAddFiles::comboClick(QComboBox* combo) {
  const QString text = combo->currentText();
  // The entry is found by its exact text, and the first match wins. cbUpper entries carry ID bytes
  // and are revisited by ID. cbPath entries carry none, so their text is parsed as a path, as is
  // typed text that matches no entry or bytes that fail to decode.
  if (text.isEmpty())
    return;
  int at = -1;
  for (int i = 0; i < combo->count() && at < 0; ++i)
    if (combo->itemText(i) == text)
      at = i;
  const QByteArray bytes = at >= 0 ? combo->itemData(at).toByteArray() : QByteArray();
  ns::ItemIdList id;
  if (!bytes.isEmpty() &&
      ns::ItemIdList::fromBytes(
          {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())},
          id))
    GoToFolderId(id);
  else
    GoToFolderPath(text);
}

void TfrmAddFiles::cbPathClick() {
  comboClick(ui_->cbPath);
}

void TfrmAddFiles::cbUpperClick() {
  comboClick(ui_->cbUpper);
}

void TfrmAddFiles::btnLargeIconsClick(QObject* button) {
  // Any button other than the three icon buttons selects the report style.
  if (button == ui_->btnLargeIcons)
    ui_->ListView->setViewStyle(ViewStyle::LargeIcons);
  else if (button == ui_->btnSmallIcons)
    ui_->ListView->setViewStyle(ViewStyle::SmallIcons);
  else if (button == ui_->btnList)
    ui_->ListView->setViewStyle(ViewStyle::List);
  else
    ui_->ListView->setViewStyle(ViewStyle::Report);
}

void TfrmAddFiles::AddFolderHistory(const QString& folder) {
  // The combo's entries are the history. When the helper returns false the combo is left alone;
  // otherwise it is refilled and the typed text is put back, since clear() empties it.
  QStringList history;
  for (int i = 0; i < ui_->cbPath->count(); ++i)
    history << ui_->cbPath->itemText(i);
  if (!addfiles::AddFolderHistory(history, folder, settings_))
    return;
  const QString text = ui_->cbPath->currentText();
  ui_->cbPath->clear();
  ui_->cbPath->addItems(history);
  ui_->cbPath->setEditText(text);
}

bool TfrmAddFiles::eventFilter(QObject* watched, QEvent* event) {
  // Return or Enter in the path box goes to the typed path and is consumed, so the combo does not
  // also handle the key; other keys pass on.
  if (watched == ui_->cbPath->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      cbPathKeyDown();
      return true;
    }
    return false;
  }
  const bool isView = watched == ui_->ListView->report() || watched == ui_->ListView->icons();
  // Backspace goes up a folder and Return opens the selected folder; both keys are consumed.
  if (isView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backspace) {
      btnBackClick();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ListViewDblClick();
      return true;
    }
  }
  // Key and mouse releases are not consumed: the view still handles them, and the handlers read
  // the selection as it stands.
  if (isView && event->type() == QEvent::KeyRelease)
    ListViewKeyUp();
  const bool isViewport = watched == ui_->ListView->report()->viewport() ||
                          watched == ui_->ListView->icons()->viewport();
  if (isViewport && event->type() == QEvent::MouseButtonRelease)
    ListViewClick();
  return QDialog::eventFilter(watched, event);
}

// ---- the two pages ----------------------------------------------------------------------------

void TfrmAddFiles::showEvent(QShowEvent* event) {
  // Every showing starts unconfirmed, so a tag of 0 comes only from this showing's unzip
  // confirmation.
  confirmed_ = false;
  QDialog::showEvent(event);
}

void TfrmAddFiles::btnAddClick() {
  const QList<int> rows = ui_->ListView->selectedRows();
  if (rows.isEmpty()) {
    dialogs::beep();
    dialogs::errorBox(QStringLiteral("Selected nothing. Please try again."));
    return;
  }
  // The options are applied before any files are gathered.
  ApplyAddOptions(zipOptions_, *ui_->cbCompressRatio, *ui_->chAddWithDir, *ui_->chOverwriteWithNew);
  for (int row : rows) {
    // Each item's path is the current folder plus its display name: "/home/u/" and "docs" give
    // "/home/u/docs", which is walked as "/home/u/docs/". An item that is neither an existing
    // folder nor an existing file, such as one in a virtual folder, is skipped.
    const QString path = currentFolderPath_ + listing_.ItemAt(row).DisplayName;
    if (isExistingFolder(path))
      folderWalk_.ReadFilesOrFolders(path + QLatin1Char('/'));
    else if (isExistingFile(path))
      zipPage_.lboFilesToZip.append(path);
  }
  // confirmed_ is not set here, so after an Add, tag() reads 1.
  close();
}

void TfrmAddFiles::btnCancelAddClick() {
  confirmed_ = false;
  close();
}

void TfrmAddFiles::btnCommentClick() {
  AskForComment(this, zipOptions_, callbacks_);
}

void TfrmAddFiles::cbCompressRatioChange() {
  // The index is stored as decimal text; -1 is written when nothing is selected.
  settings_.WriteIniToReg(names::SettingsRoot, names::IndexOfCompressRatio,
                          std::to_string(ui_->cbCompressRatio->currentIndex()));
}

void TfrmAddFiles::btnAllClick() {
  // The filter takes effect through a relisting. When the current folder is not an existing
  // absolute path, the relisting does nothing and the filter waits for the next folder listed.
  SetFilterForListView(QStringLiteral(".*"));
  GoToFolderPath(currentFolderPath_);
}

void TfrmAddFiles::btnShowZipsClick() {
  SetFilterForListView(QStringLiteral(".zip"));
  GoToFolderPath(currentFolderPath_);
}

void TfrmAddFiles::btnHideFoldersClick() {
  // When the button is checked, folders are hidden; RefreshListView relists the current folder
  // path under the new flags.
  SetFlagsForListView(ui_->btnHideFolders->isChecked() ? FlagsWithoutFolders : FlagsWithFolders);
  RefreshListView();
}

void TfrmAddFiles::ListViewClick() {
  const QList<int> rows = ui_->ListView->selectedRows();
  // Needs a selected row and a folder that exists on disk; edPath then receives the first selected
  // item's full path.
  if (rows.isEmpty() || !isExistingFolder(currentFolderPath_))
    return;
  ui_->edPath->setText(currentFolderPath_ + listing_.ItemAt(rows.first()).DisplayName);
}

void TfrmAddFiles::ListViewKeyUp() {
  // Keyboard moves update edPath only on the Unzip page, while mouse releases update it on either
  // page.
  if (ui_->pcPages->currentWidget() == ui_->tabUnzip)
    ListViewClick();
}

void TfrmAddFiles::btnUnzipThisClick() {
  const QString path = ui_->edPath->text();
  // The folder holding the file is added to the history, worked out on the encoded name and
  // decoded back without its trailing separator; the window then closes confirmed.
  if (!path.isEmpty() && isExistingFile(path)) {
    const std::string folder = fs::excludeTrailingSeparator(fs::folderOf(ns::encodeFileName(path)));
    AddFolderHistory(ns::decodeFileName(folder));
    confirmed_ = true;
    close();
    return;
  }
  dialogs::beep();
  confirmed_ = false;
  dialogs::errorBox(QStringLiteral("File does not exist."));
}

void TfrmAddFiles::btnCancelUnzipThisClick() {
  confirmed_ = false;
  close();
}

void TfrmAddFiles::done(int result) {
  // tag_ is 0 only after a confirmed unzip and 1 otherwise. The folder flags and the hide-folders
  // button are reset, so the next showing lists folders again.
  tag_ = confirmed_ ? 0 : 1;
  SetFlagsForListView(FlagsWithFolders);
  ui_->btnHideFolders->setChecked(false);
  QDialog::done(result);
}

} // namespace kx::addfiles
