/*
 * A table model with two row stores: rows_ is what the view sees, and pending_ collects rows
 * during a listing until flushPending moves them in with a single insert notification. Rows keep
 * the engine's numbers, and data() builds the column texts with the ListingText helpers on each
 * request. sortByName reorders rows_ through an index permutation and remaps persistent indices,
 * so selections follow their rows. The Name header's caption lives in nameCaption_ and its changes
 * are announced as header changes.
 */
#include "browser/MainListModel.h"

#include "browser/ListBehaviour.h"
#include "browser/ListingText.h"

#include <algorithm>
#include <numeric>

namespace kx::browser {

MainListModel::MainListModel(QObject* parent)
    : QAbstractTableModel(parent), nameCaption_(kNameCaption) {}

int MainListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int MainListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColCount;
}

QVariant MainListModel::data(const QModelIndex& index, int role) const {
  // Rejects an index whose row no longer exists, for example one made before a removal.
  if (!index.isValid() || index.row() >= int(rows_.size()))
    return {};
  const MainListRow& r = rows_[std::size_t(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
    case ColName:
      return r.name;
    case ColModified:
      return r.modified;
    case ColSize:
      return SizeText(r.size);
    case ColRatio:
      return RatioText(r.size, r.packed, r.factor);
    case ColPacked:
      return SizeText(r.packed);
    case ColPath:
      return r.folder;
    }
  } else if (role == Qt::DecorationRole && index.column() == ColName) {
    // A row gets no icon when its index is -1 or no icon source has been set.
    if (r.iconIndex >= 0 && icons_)
      return icons_(r.iconIndex);
  } else if (role == Qt::TextAlignmentRole) {
    // Relies on the column order: Modified through Packed are right-aligned, while Name and Path
    // are left-aligned.
    const bool right = index.column() >= ColModified && index.column() <= ColPacked;
    return QVariant::fromValue(
        Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  return {};
}

QVariant MainListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
    case ColName:
      return nameCaption_;
    case ColModified:
      return QStringLiteral("Modified");
    case ColSize:
      return QStringLiteral("Size");
    case ColRatio:
      return QStringLiteral("Ratio");
    case ColPacked:
      return QStringLiteral("Packed");
    case ColPath:
      return QStringLiteral("Path");
    }
  } else if (role == Qt::TextAlignmentRole) {
    const bool right = section >= ColModified && section <= ColPacked;
    return QVariant::fromValue(
        Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  return {};
}

void MainListModel::setNameCaption(const QString& caption) {
  // An unchanged caption sends no header update.
  if (caption == nameCaption_)
    return;
  nameCaption_ = caption;
  emit headerDataChanged(Qt::Horizontal, ColName, ColName);
}

void MainListModel::clear() {
  // Waiting rows are dropped even when no rows are shown, so rows from an abandoned listing never
  // reach a later flush.
  pending_.clear();
  if (rows_.empty())
    return;
  beginResetModel();
  rows_.clear();
  // Gives back the memory of a large listing, not just its elements.
  rows_.shrink_to_fit();
  endResetModel();
}

void MainListModel::removeRow(int r) {
  if (r < 0 || r >= int(rows_.size()))
    return;
  beginRemoveRows(QModelIndex(), r, r);
  rows_.erase(rows_.begin() + r);
  endRemoveRows();
}

void MainListModel::reserve(int rows) {
  // A hint from the count pre-pass; a stale or absurd count only costs a smaller reserve.
  rows_.reserve(std::size_t(std::clamp(rows, 0, 1 << 22)));
}

void MainListModel::flushPending() {
  if (pending_.empty())
    return;
  const int first = int(rows_.size());
  // The view must be told before the rows arrive. With 100 rows shown and 50 waiting, rows
  // 100..149 are announced.
  beginInsertRows({}, first, first + int(pending_.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
  pending_.clear(); // keeps its room for the next batch
  endInsertRows();
}

QStringList MainListModel::names() const {
  QStringList out;
  out.reserve(qsizetype(rows_.size()));
  for (const MainListRow& r : rows_)
    out.push_back(r.name);
  return out;
}

void MainListModel::sortByName(bool ascending) {
  if (rows_.size() < 2)
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, and descending uses c > 0 rather than reversing, so names that compare
  // equal keep their earlier order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = CompareNamesFoldingAZ(rows_[std::size_t(a)].name, rows_[std::size_t(b)].name);
    return ascending ? c < 0 : c > 0;
  });
  std::vector<int> newRowOf(rows_.size());
  std::vector<MainListRow> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // newRowOf maps each old row to its new one: order {2, 0, 1} gives newRowOf[2] = 0,
    // newRowOf[0] = 1 and newRowOf[1] = 2.
    newRowOf[std::size_t(order[i])] = int(i);
    sorted.push_back(std::move(rows_[std::size_t(order[i])]));
  }
  rows_.swap(sorted);
  // The persistent indices still carry the old row numbers here, so they are remapped through
  // newRowOf before layoutChanged.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before)
    after.push_back(index(newRowOf[std::size_t(i.row())], i.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace kx::browser
