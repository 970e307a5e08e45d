/*
 * Widget-free rules for the main list: a name comparison that folds only ASCII a-z, toggling of
 * the Name column's sort caption, a letter-key type-ahead search, and decoding of a stored column
 * width. Type-ahead keeps its position in a caller-owned TypeAhead, so repeated presses of the
 * same key continue after the previous match. The QStringList overload of TypeAheadStep only wraps
 * the list in a row accessor for the general overload.
 */
#include "browser/ListBehaviour.h"

#include <cstdint>

namespace kx::browser {

namespace {
char16_t FoldAZ(char16_t c) {
  // Only ASCII lower-case letters are shifted; any other character, accented letters included,
  // keeps its code and so compares by it.
  return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}
} // namespace

int CompareNamesFoldingAZ(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar* pa = a.constData();
  const QChar* pb = b.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ca = FoldAZ(pa[i].unicode());
    const char16_t cb = FoldAZ(pb[i].unicode());
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  // When one name is a prefix of the other, the shorter sorts first: "ab" comes before "abc", and
  // "AB" equals "ab".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString NextNameCaption(const QString& current) {
  return current == kNameAscending ? kNameDescending : kNameAscending;
}

bool CaptionMeansAscending(const QString& caption) {
  return caption != kNameDescending;
}

bool TypeAheadKeyIgnored(int keyCode, int rowCount) {
  return rowCount <= 0 || keyCode < 65 || keyCode > 122;
}

std::optional<int> TypeAheadStep(TypeAhead& state, int keyCode, const QStringList& names) {
  return TypeAheadStep(state, keyCode, int(names.size()),
                       [&names](int row) -> const QString& { return names.at(row); });
}

std::optional<int> TypeAheadStep(TypeAhead& state, int keyCode, int rowCount,
                                 const std::function<const QString&(int row)>& nameOf) {
  if (TypeAheadKeyIgnored(keyCode, rowCount))
    return std::nullopt;
  // The same key as last time resumes one row past the previous match, and a new key starts at row
  // 0. With rows "Apple", "Bee", "Ant", two presses of one key select row 0 and then row 2.
  const int start = keyCode == state.key ? state.row + 1 : 0;
  state.key = keyCode;
  const QChar wanted{char16_t(keyCode)};
  for (int i = start; i < rowCount; ++i) {
    const QString& name = nameOf(i);
    if (!name.isEmpty() && name.at(0).toUpper() == wanted) {
      state.row = i;
      return i;
    }
  }
  // When nothing matches from `start` onward, the remembered row goes back to 0 and nothing is
  // returned.
  state.row = 0;
  return std::nullopt;
}

std::optional<int> StoredColumnWidth(const QString& stored, int listWidth) {
  if (stored.isEmpty())
    return std::nullopt;
  bool ok = false;
  const int value = stored.toInt(&ok, 10); // a 32-bit decimal integer, as the program writes
  if (!ok)
    return std::nullopt;
  // Only the low 16 bits count, read as signed: "65546" gives 10 and is rejected, "65535" gives
  // -1.
  const int w = std::int16_t(std::uint16_t(std::uint32_t(value) & 0xFFFFu));
  if (w > 10 && w <= listWidth)
    return w;
  return std::nullopt;
}

} // namespace kx::browser
