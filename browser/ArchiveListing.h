#pragma once
// The one unzip run of the program (StartUnzip), the listing of the current archive into the main
// list ListView1, and the list's behaviour: sorting by name, type-ahead and column widths.
//
// The main window owns one ArchiveListing and forwards its handlers to it. The widgets and the
// state it works on belong to the main window and are handed over as ListingParts; everything
// the user is asked goes through platform/dialogs.

#include "browser/ListBehaviour.h"
#include "browser/ListingText.h"
#include "browser/MainListModel.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QAbstractItemModel;
class QProgressBar;
class QTreeView;
class QWidget;

namespace kx::engine {
class EngineCallbacks;
class UnzipOptionStore;
struct ListedEntry;
} // namespace kx::engine

namespace kx::browser {

// What the listing works on; the main window fills it once.
struct ListingParts {
  QWidget* mainWindow = nullptr; // repainted while rows arrive
  QTreeView* listView = nullptr; // ListView1; gets the model
  // Gives ListView1 its model; without it the listing sets the model on the view itself.
  std::function<void(QAbstractItemModel* model)> setListModel;
  QProgressBar* gauge = nullptr;     // Gauge1
  QString* edtFileToUnzip = nullptr; // the open archive's path; empty: none
  QString* edtUnzipToDir = nullptr;  // the default extraction folder; list runs pass it
  std::function<void(int panel, const QString& text)> setStatusText; // StatusBar1 panels 0, 1
  std::function<void()> showMessageOutput; // the message output window, modally
  QString programFolder;                   // with a trailing separator
  // The shell's icon list: the index for a file (which need not exist) and the icon of an index.
  std::function<int(const QString& path)> iconIndex;
  std::function<QIcon(int index)> icon;
  // A stored setting of the settings root ("" when absent): the column widths.
  std::function<QString(const char* valueName)> readSetting;
};

class ArchiveListing {
public:
  ArchiveListing(engine::EngineCallbacks& callbacks, engine::UnzipOptionStore& options,
                 ListingParts parts);
  ~ArchiveListing();

  MainListModel& model() { return model_; }
  // The program folder (with its trailing separator), known once start-up has fixed it.
  void setProgramFolder(const QString& folder);

  // --- the unzip run and the listing ---

  // One unzip-engine run over the current archive: list it into ListView1 (listMode), or test,
  // show the comment, extract everything or the one entry `entryName` (its stored path, "/" between
  // folders) into `folder`, as the option store says. The entry name is exact, never a pattern:
  // "a?.txt" is that entry alone. Returns the engine's result, or -1 when nothing ran (no archive
  // open, or a blank folder).
  int StartUnzip(bool listMode, bool singleEntry, const QString& entryName, const QString& folder);

  // The count pre-pass: lists the archive into the hidden count list only.
  void UnzipWithVerboseToHaveNoOfFilesInArchive();
  // The pre-pass, then Gauge1's maximum = the count, then the count list is emptied.
  void SetMaxValOfMainGaugeByFirstVerbose();
  // Rows in the hidden count list lvShadow, and its emptying (callers that keep the count).
  int lvShadowCount() const { return int(lvShadow_.size()); }
  const QStringList& lvShadow() const { return lvShadow_; }
  void ClearShadowList() { lvShadow_.clear(); }
  // pre-pass + listing, as every caller that opens an archive does it.
  void ListCurrentArchive(const QString& folder);

  // The date order of the user's short date format, worked out at start-up: the order the
  // engine's date fields are read in.
  void AnalyseUserDateOrder();
  const DateOrder& dateOrder() const { return dateOrder_; }
  void setDateOrder(const DateOrder& order);

  bool counting() const { return counting_; }
  const QString& declinedCloseArchive() const { return declinedClose_; }

  // --- the main list's behaviour ---
  void ListView1ColumnClick(int column);
  int ListView1Compare(int row1, int row2) const;
  void ListView1KeyUp(int keyCode);
  QString GetPathFileName_FromSelected_Item() const;
  void ResizeWidthOfMainListColumns();
  void SetWidthOfMainListColumns();
  void SetStatusOfchkAutoSizeToVar(bool on) { autoSize_ = on; }
  bool autoSize() const { return autoSize_; }
  bool relayoutRunning() const { return relayout_; }
  int sortColumn() const { return sortColumn_; }

  // The entry callback's work for one listed entry (also reachable for tests of the row rules).
  void OnListedEntry(const engine::ListedEntry& entry);

private:
  int IconIndexFor(const QString& name);
  QString ModifiedText(int f1, int f2, int f3, int hour, int minute);
  void ShowRowsSoFar();

  engine::EngineCallbacks& callbacks_;
  engine::UnzipOptionStore& options_;
  ListingParts parts_;
  QPointer<QTreeView> view_; // the list may go before the listing
  MainListModel model_;

  bool counting_ = false;
  QStringList lvShadow_;
  QString declinedClose_;
  DateOrder dateOrder_{DatePart::Month, DatePart::Day, DatePart::Year};

  bool autoSize_ = false;
  bool relayout_ = false;
  int sortColumn_ = 0;
  TypeAhead typeAhead_;

  // Caches for one program run: many entries share an extension, a date, a folder.
  QHash<QString, int> iconCache_;
  QHash<quint64, QString> modifiedCache_;
  QString lastFolder_;
  std::string lastFolderBytes_;
  QString lastIconExtension_;
  int lastIconIndex_ = -1;
  bool lastIconValid_ = false;
  bool rowsPending_ = false;
};

} // namespace kx::browser
