#pragma once
// The add-files browser's list without its widgets: the current folder, its items in display
// order, the filter and enumeration flags of the next listing, the sort state, and each item's
// details, fetched only when a row is about to be shown.

#include "platform/namespace/Namespace.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kx::addfiles {

// One listed item. Enumeration fills the ID, the display name and the folder attribute; the
// rest waits for FetchItemDetails.
struct TShellItem {
  ns::ItemIdList AbsoluteId; // made when details are fetched
  ns::ItemIdList RelativeId;
  bool IsFolder = false;
  bool DetailsPending = true;
  QString DisplayName;
  QString TypeName; // at most 80 characters
  int IconIndex = -1;
  int SizeKB = 0;
  std::uint32_t Attributes = 0; // read-only 1, hidden 2, system 4, archive 32
  QString ModifiedText;
};

// Enumeration flags: everything, and everything but folders.
inline constexpr std::uint32_t FlagsWithFolders =
    ns::EnumFolders | ns::EnumNonFolders | ns::EnumIncludeHidden;
inline constexpr std::uint32_t FlagsWithoutFolders = ns::EnumNonFolders | ns::EnumIncludeHidden;

// --- the rules, each on its own ----------------------------------------------------------------

// Whether a listing keeps an item: folders always; files when their lower-cased extension (from
// the last "." on) equals the filter, or the filter is ".*". "*.*" therefore keeps no file.
bool keepsItem(const QString& displayName, bool isFolder, const QString& filter);
// Kilobytes shown for a size: rounded up, at least 1.
int sizeInKB(std::uint64_t bytes);
// "R", "H", "S", "A" for the attributes that are set, in that order.
QString attributeLetters(std::uint32_t attributes);
// Local date in the short date format and time in the long one; the time is left out at exactly
// midnight; empty for 0.
QString modifiedText(std::int64_t secondsSinceEpoch);

// How a row is drawn: read-only grey, system in the highlight colour (over read-only), hidden
// struck out. Only the name column takes the colour; every column takes the strike-out.
enum class RowColour { Normal, Grey, Highlight };
struct DrawState {
  RowColour colour = RowColour::Normal;
  bool strikeOut = false;
};
DrawState drawState(std::uint32_t attributes, int column);

// The caption a sortable column takes after a click: "Name  a - z" / "Name  z - a" and
// "Modified  r - o" / "Modified  o - r". Empty for the other columns.
QString sortCaption(int column, bool descending);
QString plainCaption(int column);
inline bool isSortableColumn(int column) {
  return column == 0 || column == 3;
}

// --- the list ----------------------------------------------------------------------------------

class FolderListing {
public:
  explicit FolderListing(const ns::Namespace& shell);

  // Enumerates `folder` with the flags, keeps what the filter admits, sorts by name and makes
  // the folder current. Throws ns::ShellError when the folder cannot be enumerated; the previous
  // folder and items are then kept.
  void ListFolder(std::unique_ptr<ns::Folder> folder);

  // Details for the items from `first` to `last` whose details are pending. A range outside the
  // list is ignored.
  void FetchItemDetails(int first, int last);

  // Flips the direction and sorts by `column` (0 or 3); other columns do nothing.
  void columnClicked(int column);
  void sortItems();

  // The first item from `start` on (then from the top, when wrapping) whose name begins with
  // `text`, both in upper case; nothing when none.
  std::optional<int> findItem(const QString& text, int start, bool wrap) const;

  const ns::Folder* currentFolder() const { return folder_.get(); }
  int count() const { return int(items_.size()); }
  const TShellItem& ItemAt(int index) const { return items_[std::size_t(index)]; }
  TShellItem& ItemAt(int index) { return items_[std::size_t(index)]; }
  void ClearItems() { items_.clear(); }

  QString filter = QStringLiteral("*.*");
  std::uint32_t enumerationFlags = FlagsWithFolders;
  bool sortDescending = false;
  int sortColumn = 0;
  ns::ItemIdList currentId; // the absolute ID of the current folder

private:
  const ns::Namespace& shell_;
  std::unique_ptr<ns::Folder> folder_;
  std::vector<TShellItem> items_;
};

} // namespace kx::addfiles
