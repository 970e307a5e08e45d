/*
 * Runs the unzip engine over the open archive, turns what it lists into rows of the main list
 * model, and handles that list's sorting by name, type-ahead and column widths. Listing an archive
 * takes two runs of StartUnzip: the first has counting_ set, so OnListedEntry only gathers names
 * into lvShadow_, whose size becomes the gauge's maximum; the second builds the rows. Each run
 * keeps the option store and restores it afterwards. OnListedEntry splits names, forms date and
 * icon data through caches that outlive one run, and queues rows, which ShowRowsSoFar hands to the
 * model at repaint points and at the end of the run.
 */
#include "browser/ArchiveListing.h"

#include "engine/EngineCallbacks.h"
#include "engine/UnZip32.h"
#include "engine/UnzipOptions.h"
#include "platform/dialogs/Dialogs.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeView>

#include <string_view>

namespace kx::browser {

namespace {

// The settings names of the stored widths, one per column in column order;
// SetWidthOfMainListColumns reads them by column index.
const char* const kWidthValues[ColCount] = {"WidthName",  "WidthModified", "WidthSize",
                                            "WidthRatio", "WidthPacked",   "WidthPath"};

// The engine reads include names as patterns; a backslash before each pattern character (and
// before a backslash) names the one stored entry exactly, whatever characters its name holds.
QByteArray ExactEntryName(const QString& entryName) {
  const QByteArray name = entryName.toUtf8();
  QByteArray exact;
  exact.reserve(name.size() * 2);
  for (const char c : name) {
    // Each of these bytes gets a backslash before it, so "a?.txt" is sent as "a\?.txt", and a name
    // that holds a backslash has it doubled.
    if (c == '*' || c == '?' || c == '[' || c == '\\')
      exact += '\\';
    exact += c;
  }
  return exact;
}

const QString kCloseQuestion =
    QStringLiteral("Archive is empty or failing to load. If fail occurred, please close it. Do "
                   "you want to close it?");

// Key releases on the list drive the type-ahead. The view's own keyboard search (on key press)
// would jump to rows as well, so letter presses are kept from it. Keys held with Ctrl or Alt are
// commands (Ctrl+A selects every row) and are left to the view.
class KeyUpFilter : public QObject {
public:
  KeyUpFilter(QObject* parent, std::function<void(int)> keyUp)
      : QObject(parent), keyUp_(std::move(keyUp)) {}

protected:
  // Ctrl and Alt combinations pass through untouched; so do plain keys outside the range below,
  // though their releases still reach keyUp_.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      const bool letterRange = key->key() >= 65 && key->key() <= 122;
      if (plain && event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
        keyUp_(key->key());
      // Plain keys in this range are swallowed on both press and release; on release keyUp_ has
      // already run.
      if (plain && letterRange)
        return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void(int)> keyUp_;
};

} // namespace

ArchiveListing::ArchiveListing(engine::EngineCallbacks& callbacks,
                               engine::UnzipOptionStore& options, ListingParts parts)
    : callbacks_(callbacks), options_(options), parts_(std::move(parts)), view_(parts_.listView) {
  model_.setIconSource(parts_.icon);
  if (QTreeView* view = parts_.listView) {
    if (parts_.setListModel)
      parts_.setListModel(&model_);
    else
      view->setModel(&model_);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting is left off in the view; header clicks are routed to ListView1ColumnClick, which
    // sorts the model itself.
    view->setSortingEnabled(false);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsClickable(true);
    QObject::connect(view->header(), &QHeaderView::sectionClicked, view,
                     [this](int column) { ListView1ColumnClick(column); });
    view->installEventFilter(new KeyUpFilter(view, [this](int key) { ListView1KeyUp(key); }));
  }
}

ArchiveListing::~ArchiveListing() {
  // view_ is a QPointer and is null once the view is gone. The model is detached only if the view
  // still shows it, because model_ is destroyed along with the listing.
  if (view_ && view_->model() == &model_)
    view_->setModel(nullptr);
}

void ArchiveListing::setProgramFolder(const QString& folder) {
  parts_.programFolder = folder;
  // Icon paths are built from the program folder, so cached indexes and the last-extension
  // shortcut are dropped.
  iconCache_.clear();
  lastIconValid_ = false;
}

// ---------------------------------------------------------------------------------------------
// The unzip run

int ArchiveListing::StartUnzip(bool listMode, bool singleEntry, const QString& entryName,
                               const QString& folder) {
  const QString archive = parts_.edtFileToUnzip ? *parts_.edtFileToUnzip : QString();
  if (archive.trimmed().isEmpty() || folder.trimmed().isEmpty())
    return -1;

  // Paired with keptOptions.restore() after the run, which puts back the options changed here,
  // such as chVFlag.
  engine::UnzipOptionsKept keptOptions(options_);
  options_.chVFlag = listMode;

  if (callbacks_.memo)
    callbacks_.memo->clear();
  QProgressBar* gauge = parts_.gauge;
  if (gauge)
    gauge->setVisible(true);
  // Only the real listing clears the model. The count pre-pass and non-list runs leave the rows in
  // place; those non-list runs instead count the gauge up to the current row count.
  if (listMode && !counting_) {
    model_.clear();
    if (gauge)
      model_.reserve(gauge->maximum()); // the count pre-pass sized the gauge
    model_.setNameCaption(kNameCaption);
    modifiedCache_.clear();
    lastFolder_.clear();
    lastFolderBytes_.clear();
    // autoSize_ is switched off for this call, so the columns of the empty list get the fixed or
    // stored widths rather than being fitted to no contents; they are fitted to the rows at the
    // end of the run.
    if (autoSize_) {
      autoSize_ = false;
      ResizeWidthOfMainListColumns();
      autoSize_ = true;
    }
  } else if (gauge) {
    gauge->setMinimum(0);
    gauge->setMaximum(model_.rowCount());
  }

  int result = 0;
  {
    // The braces end the run helpers' lifetimes before the remaining rows are shown below.
    engine::UnzipRun run(callbacks_,
                         [this](const engine::ListedEntry& entry) { OnListedEntry(entry); });
    engine::QuietGauge quietGauge(callbacks_.repaints(), gauge);
    // An extraction of many small entries prints a line for each; they go into the memo together.
    engine::MemoBatch memoBatch(callbacks_);
    DCL record{};
    options_.Set_UnZipOptions(record, folder.toStdString(), archive.toStdString());
    // One escaped name restricts the run to that entry. With no names, the engine works on the
    // whole archive.
    if (singleEntry) {
      QByteArray name = ExactEntryName(entryName);
      char* names[1] = {name.data()};
      result = Wiz_SingleEntryUnzip(1, names, 0, nullptr, &record, run.functions());
    } else {
      result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &record, run.functions());
    }
  }
  // Shows rows queued since the last repaint point; this does nothing if none are pending.
  ShowRowsSoFar();

  // The pre-pass keeps the gauge visible and neither beeps nor shows messages, since the listing
  // run follows it.
  if (!counting_) {
    if (gauge) {
      gauge->setVisible(false);
      gauge->setValue(gauge->minimum());
    }
    if (result != 0)
      dialogs::beep();
    if ((result != 0 || options_.chTFlag || options_.chZFlag) && parts_.showMessageOutput)
      parts_.showMessageOutput();
  }

  keptOptions.restore();

  // The close question comes up once for each archive path. After No, declinedClose_ holds that
  // path, so relisting the same empty archive stays silent, while a different one asks again.
  if (listMode && model_.rowCount() == 0 && !counting_) {
    const QString current = parts_.edtFileToUnzip ? *parts_.edtFileToUnzip : QString();
    if (current != declinedClose_) {
      dialogs::beep();
      if (dialogs::confirm(kCloseQuestion, dialogs::Buttons::YesNo) == dialogs::Answer::Yes) {
        if (parts_.edtFileToUnzip)
          parts_.edtFileToUnzip->clear();
        if (parts_.setStatusText) {
          parts_.setStatusText(0, QString());
          parts_.setStatusText(1, QString());
        }
      } else {
        declinedClose_ = current;
      }
    }
  }

  if (autoSize_ && !counting_)
    ResizeWidthOfMainListColumns();
  return result;
}

void ArchiveListing::UnzipWithVerboseToHaveNoOfFilesInArchive() {
  // While counting_ is set, OnListedEntry only appends names to lvShadow_. The catch clears it
  // before rethrowing, so a failed pre-pass does not leave later runs in count mode.
  counting_ = true;
  lvShadow_.clear();
  const QString folder = parts_.edtUnzipToDir ? *parts_.edtUnzipToDir : QString();
  try {
    StartUnzip(true, false, QString(), folder);
  } catch (...) {
    counting_ = false;
    throw;
  }
  counting_ = false;
}

void ArchiveListing::SetMaxValOfMainGaugeByFirstVerbose() {
  // The real listing run then reserves this many rows, sized from the gauge.
  UnzipWithVerboseToHaveNoOfFilesInArchive();
  if (parts_.gauge)
    parts_.gauge->setMaximum(lvShadowCount());
  lvShadow_.clear();
}

void ArchiveListing::ListCurrentArchive(const QString& folder) {
  SetMaxValOfMainGaugeByFirstVerbose();
  StartUnzip(true, false, QString(), folder);
}

void ArchiveListing::AnalyseUserDateOrder() {
  // The engine sends its date fields in the order the shared helper reads from the user's
  // locale; reading them in the same order keeps day and month apart whatever the locale. The
  // date is then written in the toolkit's short format.
  setDateOrder(dateorder::dateOrderFromEnvironment());
}

void ArchiveListing::setDateOrder(const DateOrder& order) {
  dateOrder_ = order;
  // Cached texts were made with the old field order, so they are dropped.
  modifiedCache_.clear();
}

// ---------------------------------------------------------------------------------------------
// The entry callback

void ArchiveListing::OnListedEntry(const engine::ListedEntry& entry) {
  // A null name is treated as an empty one.
  const std::string_view stored(entry.name ? entry.name : "");
  if (counting_) {
    lvShadow_.push_back(QString::fromUtf8(stored.data(), qsizetype(stored.size())));
    return;
  }
  // The split of SplitEntryName, done on the engine's bytes: the folder part is decoded only when
  // it differs from the previous entry's (entries of one folder usually come together) and then
  // shares one text.
  MainListRow row;
  // "docs/img/a.png" splits into folder "docs/img" and name "a.png". A name with no slash has an
  // empty folder, and "dir/" gives an empty name.
  const std::size_t cut = stored.find_last_of('/');
  if (cut == std::string_view::npos) {
    row.name = QString::fromUtf8(stored.data(), qsizetype(stored.size()));
  } else {
    const std::string_view folder = stored.substr(0, cut);
    // The folder is compared as bytes, so a run of entries from one folder decodes it once, and
    // their rows copy one QString.
    if (folder != lastFolderBytes_) {
      lastFolderBytes_.assign(folder);
      lastFolder_ = QString::fromUtf8(folder.data(), qsizetype(folder.size()));
    }
    row.folder = lastFolder_;
    const std::string_view name = stored.substr(cut + 1);
    row.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
  }
  row.modified = ModifiedText(entry.field1, entry.field2, entry.field3, entry.hour, entry.minute);
  row.size = entry.size;
  row.packed = entry.packed;
  row.factor = entry.factor;
  row.iconIndex = IconIndexFor(row.name);
  model_.addPending(std::move(row));
  rowsPending_ = true;

  // Each entry advances the gauge; when the repaint helper says progress is due, queued rows are
  // flushed and the main window repainted.
  const int progress = callbacks_.repaints().advance(parts_.gauge);
  if (callbacks_.repaints().due(progress, 5)) {
    ShowRowsSoFar();
    callbacks_.repaints().repaint(parts_.mainWindow);
  }
}

void ArchiveListing::ShowRowsSoFar() {
  if (!rowsPending_)
    return;
  rowsPending_ = false;
  model_.flushPending();
  // The count follows every row; it is put on screen when the rows are.
  if (parts_.setStatusText)
    parts_.setStatusText(1, FilesCountText(model_.rowCount()));
}

int ArchiveListing::IconIndexFor(const QString& name) {
  // Most entries share their extension with the entry before: that one is answered first.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The extension keeps its dot, so "a.txt" gives ".txt"; a name without a dot gives an empty
  // view, which the next dotless name then matches.
  const QStringView extension = dot < 0 ? QStringView() : QStringView(name).mid(dot);
  const bool ownIcon = HasOwnIcon(name);
  // Names with their own icon skip the shortcut and are never recorded as the last extension, so
  // "b.txt" after "a.txt" gets the same index without building a path.
  if (!ownIcon && lastIconValid_ && extension == lastIconExtension_)
    return lastIconIndex_;
  const QString path = IconPathFor(name, parts_.programFolder);
  auto it = iconCache_.constFind(path);
  int index;
  if (it != iconCache_.constEnd()) {
    index = it.value();
  } else {
    // Without an iconIndex callback the index is -1, which is cached like any other.
    index = parts_.iconIndex ? parts_.iconIndex(path) : -1;
    iconCache_.insert(path, index);
  }
  if (!ownIcon) {
    lastIconExtension_ = extension.toString();
    lastIconIndex_ = index;
    lastIconValid_ = true;
  }
  return index;
}

QString ArchiveListing::ModifiedText(int f1, int f2, int f3, int hour, int minute) {
  auto field = [](int v) { return quint64(quint16(v)); };
  // Each date field is cut to 16 bits, and hour and minute to 8 bits each. For example 12, 31,
  // 2020 at 14:05 gives 12<<48 | 31<<32 | 2020<<16 | 14<<8 | 5.
  const quint64 key = field(f1) << 48 | field(f2) << 32 | field(f3) << 16 |
                      quint64(quint8(hour)) << 8 | quint64(quint8(minute));
  auto it = modifiedCache_.constFind(key);
  if (it != modifiedCache_.constEnd())
    return it.value();
  // The cached text depends on dateOrder_, which is why setDateOrder empties the cache.
  const QString text = DateText(dateOrder_, f1, f2, f3) + QLatin1Char(' ') + TimeText(hour, minute);
  modifiedCache_.insert(key, text);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The main list's behaviour

void ArchiveListing::ListView1ColumnClick(int column) {
  // A click on an empty list changes nothing. Any other column is only recorded as sortColumn_,
  // which then makes ListView1Compare call every pair equal.
  if (model_.rowCount() == 0)
    return;
  sortColumn_ = column;
  if (column != ColName)
    return;
  // The name caption carries the sort direction: each click moves to the next caption and sorts
  // the way that caption means.
  const QString caption = NextNameCaption(model_.nameCaption());
  model_.setNameCaption(caption);
  model_.sortByName(CaptionMeansAscending(caption));
}

int ArchiveListing::ListView1Compare(int row1, int row2) const {
  if (sortColumn_ != ColName)
    return 0;
  const int c = CompareNamesFoldingAZ(model_.row(row1).name, model_.row(row2).name);
  return CaptionMeansAscending(model_.nameCaption()) ? c : -c;
}

void ArchiveListing::ListView1KeyUp(int keyCode) {
  QTreeView* view = parts_.listView;
  const int rows = model_.rowCount();
  if (TypeAheadKeyIgnored(keyCode, rows))
    return;
  // The selection is cleared before the step, so when no row matches, nothing stays selected.
  if (view && view->selectionModel())
    view->selectionModel()->clearSelection();
  const std::optional<int> row = TypeAheadStep(
      typeAhead_, keyCode, rows, [this](int r) -> const QString& { return model_.row(r).name; });
  if (row && view && view->selectionModel()) {
    const QModelIndex index = model_.index(*row, ColName);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
  }
}

QString ArchiveListing::GetPathFileName_FromSelected_Item() const {
  const QTreeView* view = parts_.listView;
  if (!view || !view->selectionModel())
    return {};
  int first = -1;
  // The lowest selected row wins, not the current one.
  for (const QModelIndex& index : view->selectionModel()->selectedRows())
    if (first < 0 || index.row() < first)
      first = index.row();
  if (first < 0)
    return {};
  const MainListRow& row = model_.row(first);
  // A row with an empty name, such as a folder entry, yields no path.
  if (row.name.isEmpty())
    return {};
  return row.folder.isEmpty() ? row.name : row.folder + QLatin1Char('/') + row.name;
}

void ArchiveListing::ResizeWidthOfMainListColumns() {
  QTreeView* view = parts_.listView;
  if (!view)
    return;
  // relayout_ is set for the duration so that others can see the widths are being changed through
  // relayoutRunning().
  relayout_ = true;
  QHeaderView* header = view->header();
  for (int column = ColCount - 1; column >= 0; --column) {
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    // With auto size each column is fitted to its contents; without it each is first set to 100
    // and then any stored width is applied.
    if (autoSize_)
      view->resizeColumnToContents(column);
    else
      header->resizeSection(column, 100);
  }
  if (!autoSize_)
    SetWidthOfMainListColumns();
  relayout_ = false;
}

void ArchiveListing::SetWidthOfMainListColumns() {
  QTreeView* view = parts_.listView;
  if (!view || !parts_.readSetting)
    return;
  for (int column = 0; column < ColCount; ++column) {
    const QString stored = parts_.readSetting(kWidthValues[column]);
    // StoredColumnWidth judges the stored text against the view's width; with no result the column
    // keeps the width it has.
    if (const std::optional<int> width = StoredColumnWidth(stored, view->width()))
      view->header()->resizeSection(column, *width);
  }
}

} // namespace kx::browser
