#pragma once
// The rows of the main list ListView1: one per listed entry, six columns (Name, Modified, Size,
// Ratio, Packed, Path). A model of our own under a QTreeView, so that a listing of 100,000
// entries stays quick: rows keep the engine's numbers and their texts are made when the view asks.
//
// While an engine run lists entries, rows are collected with addPending() and handed to the view
// in batches by flushPending(), at the points where the listing repaints the window anyway.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kx::browser {

enum MainListColumn { ColName, ColModified, ColSize, ColRatio, ColPacked, ColPath, ColCount };

struct MainListRow {
  QString name;     // caption: the part of the stored name after its last "\"
  QString modified; // date text + " " + time text
  QString folder;   // the Path column: the stored name up to its last "\"
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  int factor = 0;     // compression factor in percent, as the engine reports it
  int iconIndex = -1; // index into the shell's icon list, -1 for none
};

class MainListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit MainListModel(QObject* parent = nullptr);

  // Icons for the rows' indices: the shell's icon list. Without one, rows have no icon.
  void setIconSource(std::function<QIcon(int)> source) { icons_ = std::move(source); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Column 0's caption: "Name", or the sort mark "Name  a-z" / "Name  z-a".
  QString nameCaption() const { return nameCaption_; }
  void setNameCaption(const QString& caption);

  // Empties the list (rows shown and rows waiting).
  void clear();
  // Takes one shown row out; the rows below it move up.
  void removeRow(int r);
  // A row waiting to be shown; rowsIncludingPending() counts it already.
  void addPending(MainListRow row) { pending_.push_back(std::move(row)); }
  int rowsIncludingPending() const { return int(rows_.size() + pending_.size()); }
  // Hands the waiting rows to the view in one insertion.
  void flushPending();
  // Makes room for the rows a listing is about to bring.
  void reserve(int rows);

  const MainListRow& row(int r) const { return rows_[std::size_t(r)]; }
  // The names of the shown rows, in row order (for type-ahead).
  QStringList names() const;

  // Sorts the rows by name, A-Z folded; selected rows stay selected (persistent indices follow).
  void sortByName(bool ascending);

private:
  std::vector<MainListRow> rows_;
  std::vector<MainListRow> pending_;
  QString nameCaption_;
  std::function<QIcon(int)> icons_;
};

} // namespace kx::browser
