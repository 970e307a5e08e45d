/*
 * The free functions each turn one raw value (name, size, attributes, time, column) into what the
 * list shows. FolderListing keeps the current folder and its filtered items, sorts them with that
 * folder's own column comparison, and fills each item's costlier details only on request. Sorting
 * and detail fetching do nothing until ListFolder has set a folder. The caller must keep currentId
 * at the folder's absolute ID, because FetchItemDetails joins it with each relative ID.
 */
#include "addfiles/FolderListing.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace kx::addfiles {

bool keepsItem(const QString& displayName, bool isFolder, const QString& filter) {
  // Example: with filter ".zip", "Data.ZIP" gives ".zip" and is kept; "README" has no dot, so its
  // extension is empty and only ".*" keeps it.
  if (isFolder || filter == QLatin1String(".*"))
    return true;
  const qsizetype dot = displayName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : displayName.mid(dot).toLower();
  return ext == filter;
}

int sizeInKB(std::uint64_t bytes) {
  // The low 32 bits, as the find data's size field holds them.
  const std::uint64_t kb = ((bytes & 0xFFFFFFFFu) + 1023) / 1024;
  return kb == 0 ? 1 : int(kb);
}

QString attributeLetters(std::uint32_t attributes) {
  QString out;
  if (attributes & 0x01)
    out += QLatin1Char('R');
  if (attributes & 0x02)
    out += QLatin1Char('H');
  if (attributes & 0x04)
    out += QLatin1Char('S');
  if (attributes & 0x20)
    out += QLatin1Char('A');
  return out;
}

QString modifiedText(std::int64_t secondsSinceEpoch) {
  // 0 stands for no known time and shows nothing.
  if (secondsSinceEpoch == 0)
    return {};
  const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime();
  if (!local.isValid())
    return {};
  const QLocale locale = QLocale::system();
  QString text = locale.toString(local.date(), QLocale::ShortFormat);
  if (local.time() != QTime(0, 0)) {
    // The long time format without a time zone, as a clock shows it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing 't' drops the time-zone field; trimmed() removes the space it leaves behind.
    format.remove(QLatin1Char('t'));
    text += QLatin1Char(' ') + locale.toString(local.time(), format.trimmed());
  }
  return text;
}

DrawState drawState(std::uint32_t attributes, int column) {
  DrawState s;
  // System is tested before read-only, so a row with both takes the highlight colour.
  s.strikeOut = attributes & 0x02;
  if (column == 0) {
    if (attributes & 0x04)
      s.colour = RowColour::Highlight;
    else if (attributes & 0x01)
      s.colour = RowColour::Grey;
  }
  return s;
}

QString sortCaption(int column, bool descending) {
  if (column == 0)
    return descending ? QStringLiteral("Name  z - a") : QStringLiteral("Name  a - z");
  if (column == 3)
    return descending ? QStringLiteral("Modified  o - r") : QStringLiteral("Modified  r - o");
  return {};
}

QString plainCaption(int column) {
  static const char* const captions[] = {"Name", "Size", "Type", "Modified", "Attributes"};
  return column >= 0 && column < 5 ? QString::fromLatin1(captions[column]) : QString();
}

FolderListing::FolderListing(const ns::Namespace& shell) : shell_(shell) {}

void FolderListing::ListFolder(std::unique_ptr<ns::Folder> folder) {
  // Enumerating first: a folder that cannot be listed leaves the list as it was.
  std::vector<ns::ItemIdList> ids = folder->enumerate(enumerationFlags);
  // The folder is replaced and the items cleared only after enumeration has succeeded.
  folder_ = std::move(folder);
  ClearItems();
  items_.reserve(ids.size());
  for (ns::ItemIdList& id : ids) {
    TShellItem item;
    item.DisplayName = folder_->displayNameOf(id, ns::NameForm::Normal);
    item.IsFolder = folder_->isFolder(id);
    // Rejected items are skipped before their ID is moved out.
    if (!keepsItem(item.DisplayName, item.IsFolder, filter))
      continue;
    item.RelativeId = std::move(id);
    items_.push_back(std::move(item));
  }
  // Every new listing sorts by name again but keeps the current direction.
  sortColumn = 0;
  sortItems();
}

void FolderListing::sortItems() {
  if (!folder_)
    return;
  const ns::Folder& f = *folder_;
  const int column = sortColumn;
  const bool descending = sortDescending;
  // stable_sort keeps enumeration order for items the folder compares as equal; descending swaps
  // the arguments rather than negating the result.
  std::stable_sort(items_.begin(), items_.end(), [&](const TShellItem& a, const TShellItem& b) {
    // The folder's answer is read as a signed 16-bit number, as the shell returns it.
    const int r = descending ? f.compareIds(column, b.RelativeId, a.RelativeId)
                             : f.compareIds(column, a.RelativeId, b.RelativeId);
    // Example: an answer of 0xFFFF reads as -1, so the first item sorts before the second.
    return std::int16_t(r & 0xFFFF) < 0;
  });
}

void FolderListing::columnClicked(int column) {
  if (!isSortableColumn(column))
    return;
  // The direction flips on every click, even when the click moves to the other sortable column.
  sortDescending = !sortDescending;
  sortColumn = column;
  sortItems();
}

void FolderListing::FetchItemDetails(int first, int last) {
  if (first < 0 || last >= count() || first > last || !folder_)
    return;
  for (int i = first; i <= last; ++i) {
    TShellItem& item = items_[std::size_t(i)];
    if (!item.DetailsPending)
      continue;
    // The absolute ID, icon and type name are made here rather than at enumeration, so only rows
    // that are shown pay for them.
    item.AbsoluteId = ns::ItemIdList::join(currentId, item.RelativeId);
    item.IconIndex = shell_.iconIndex(item.AbsoluteId);
    item.TypeName = shell_.typeName(item.AbsoluteId).left(80);
    if (const auto data = folder_->findData(item.RelativeId)) {
      item.SizeKB = sizeInKB(data->size);
      item.ModifiedText = modifiedText(data->modified);
      item.Attributes = data->attributes;
    } else {
      item.SizeKB = sizeInKB(0);
    }
    // Cleared in both cases, so a failed lookup is not retried.
    item.DetailsPending = false;
  }
}

std::optional<int> FolderListing::findItem(const QString& text, int start, bool wrap) const {
  const QString wanted = text.toUpper();
  const auto matches = [&](int i) {
    return items_[std::size_t(i)].DisplayName.toUpper().startsWith(wanted);
  };
  // A negative start counts from row 0; the wrapping pass covers only the rows before start, so no
  // row is tested twice.
  for (int i = std::max(start, 0); i < count(); ++i)
    if (matches(i))
      return i;
  if (wrap)
    for (int i = 0; i < std::min(start, count()); ++i)
      if (matches(i))
        return i;
  return std::nullopt;
}

} // namespace kx::addfiles
