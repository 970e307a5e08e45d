#pragma once
// The main list's rules that need no widget: the name order used for sorting, the type-ahead
// stepping, the stored column widths and the sort captions.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kx::browser {

// Compares two names with the letters A-Z folded to one case; every other character compares by
// its code. Negative, zero or positive like strcmp.
int CompareNamesFoldingAZ(const QString& a, const QString& b);

// Column 0's caption after a click on the Name header: "Name  z-a" after "Name  a-z", else
// "Name  a-z". Ascending() tells which order a caption stands for.
QString NextNameCaption(const QString& current);
bool CaptionMeansAscending(const QString& caption);
inline const QString kNameCaption = QStringLiteral("Name");
inline const QString kNameAscending = QStringLiteral("Name  a-z");
inline const QString kNameDescending = QStringLiteral("Name  z-a");

// Type-ahead state: the last letter key handled and the row it selected.
struct TypeAhead {
  int key = 0;
  int row = 0;
};

// One key release over the list's names. Returns the row to select, or nothing when no row is to
// stay selected (also when the key is ignored: empty list, key code outside 65..122; then `state`
// is unchanged and the selection is left alone — see TypeAheadKeyIgnored).
bool TypeAheadKeyIgnored(int keyCode, int rowCount);
std::optional<int> TypeAheadStep(TypeAhead& state, int keyCode, int rowCount,
                                 const std::function<const QString&(int row)>& nameOf);
std::optional<int> TypeAheadStep(TypeAhead& state, int keyCode, const QStringList& names);

// A stored column width as the list applies it: the decimal text's low 16 bits taken as a signed
// number, used only when it is greater than 10 and not greater than the list's width. Empty text,
// text that is no decimal integer, and widths failing the tests give nothing.
std::optional<int> StoredColumnWidth(const QString& stored, int listWidth);

} // namespace kx::browser
