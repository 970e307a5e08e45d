/*
 * Presents a FolderListing as a five-column table: it reads items by row, fetches a row's details
 * the first time a role that needs them is asked for, and hands type-ahead in the name column to
 * findItem. The listing is held by reference, so it must outlive the model. Captions start as the
 * plain column names, and setHeaderData replaces them, for example with a sort caption after a
 * click.
 */
#include "addfiles/ShellListModel.h"

#include "platform/shell/ShellInfo.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace kx::addfiles {

ShellListModel::ShellListModel(FolderListing& listing, QObject* parent)
    : QAbstractTableModel(parent), listing_(listing) {
  for (int c = 0; c < 5; ++c)
    captions_[c] = plainCaption(c);
}

int ShellListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: no row has children.
  return parent.isValid() ? 0 : listing_.count();
}

int ShellListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 5;
}

QVariant ShellListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= listing_.count())
    return {};
  const int row = index.row(), column = index.column();
  // The name is answered before any fetch, so asking for names alone never fetches details.
  if (role == Qt::DisplayRole && column == 0)
    return listing_.ItemAt(row).DisplayName;
  // Any other role returns nothing and never triggers a fetch.
  if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ForegroundRole &&
      role != Qt::FontRole && role != Qt::TextAlignmentRole)
    return {};
  if (role == Qt::TextAlignmentRole)
    return (column == 1 || column == 4) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  // The view asks only for rows it shows: this is where details are fetched on demand.
  if (listing_.ItemAt(row).DetailsPending)
    listing_.FetchItemDetails(row, row);
  const TShellItem& item = listing_.ItemAt(row);
  switch (role) {
  case Qt::DecorationRole:
    // Only the name column shows an icon.
    return column == 0 ? QVariant(shell::IconList::system().icon(item.IconIndex)) : QVariant();
  case Qt::ForegroundRole: {
    const QPalette palette = QGuiApplication::palette();
    switch (drawState(item.Attributes, column).colour) {
    case RowColour::Grey:
      return palette.color(QPalette::Disabled, QPalette::Text);
    case RowColour::Highlight:
      return palette.color(QPalette::Highlight);
    case RowColour::Normal:
      // Normal rows leave column 0 to the view's default colour and give the other columns the
      // window text colour.
      return column == 0 ? QVariant() : QVariant(palette.color(QPalette::WindowText));
    }
    return {};
  }
  case Qt::FontRole: {
    // The strike-out font is returned only for hidden items; other rows keep the view's font.
    if (!drawState(item.Attributes, column).strikeOut)
      return {};
    QFont font = QGuiApplication::font();
    font.setStrikeOut(true);
    return font;
  }
  default:
    break;
  }
  switch (column) {
  case 1:
    // Folders show no size; a file with SizeKB 2 shows "2KB".
    return item.IsFolder ? QString() : QStringLiteral("%1KB").arg(item.SizeKB);
  case 2:
    return item.TypeName;
  case 3:
    return item.ModifiedText;
  case 4:
    return attributeLetters(item.Attributes);
  default:
    return {};
  }
}

QVariant ShellListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= 5)
    return {};
  if (role == Qt::DisplayRole)
    return captions_[section];
  if (role == Qt::TextAlignmentRole && (section == 1 || section == 4))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

bool ShellListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                   int role) {
  // Only horizontal display captions can be changed; any other request returns false.
  if (orientation != Qt::Horizontal || section < 0 || section >= 5 || role != Qt::DisplayRole)
    return false;
  captions_[section] = value.toString();
  // The signal makes the view repaint just that one header section.
  emit headerDataChanged(orientation, section, section);
  return true;
}

QModelIndexList ShellListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                      int hits, Qt::MatchFlags flags) const {
  // Other roles and columns go to the default matching.
  if (role != Qt::DisplayRole || start.column() != 0)
    return QAbstractTableModel::match(start, role, value, hits, flags);
  const auto found =
      listing_.findItem(value.toString(), start.row(), flags.testFlag(Qt::MatchWrap));
  return found ? QModelIndexList{index(*found, 0)} : QModelIndexList{};
}

} // namespace kx::addfiles
