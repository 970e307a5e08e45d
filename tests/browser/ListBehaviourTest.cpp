// The main list's rules without a widget: name order, sort captions, type-ahead stepping and
// stored column widths.

#include "browser/ListBehaviour.h"

#include <gtest/gtest.h>

using namespace kx::browser;

TEST(NameOrder, FoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(CompareNamesFoldingAZ("apple", "APPLE"), 0);
  EXPECT_LT(CompareNamesFoldingAZ("apple", "Banana"), 0);
  EXPECT_GT(CompareNamesFoldingAZ("bob", "Banana"), 0);
  EXPECT_LT(CompareNamesFoldingAZ("ab", "abc"), 0);
  // '_' (95) lies between 'Z' (90) and 'a' (97): folded to upper case, letters come first.
  EXPECT_LT(CompareNamesFoldingAZ("a", "_"), 0);
  // Letters outside A-Z are not folded.
  EXPECT_NE(CompareNamesFoldingAZ(QStringLiteral("\u00e9"), QStringLiteral("\u00c9")), 0);
}

TEST(SortCaption, AlternatesFromAscending) {
  QString caption = kNameCaption;
  const char* expected[] = {"Name  a-z", "Name  z-a", "Name  a-z"};
  for (const char* e : expected) {
    caption = NextNameCaption(caption);
    EXPECT_EQ(caption, QString::fromLatin1(e));
  }
  EXPECT_TRUE(CaptionMeansAscending(kNameAscending));
  EXPECT_FALSE(CaptionMeansAscending(kNameDescending));
}

TEST(TypeAhead, StepsThroughNamesWithTheLetter) {
  const QStringList names{"Banana", "bob", "Cat"};
  struct Press {
    int key;
    int selected; // -1: nothing selected
  } presses[] = {{'B', 0},  {'B', 1}, {'B', -1}, {'B', 1}, {'C', 2},
                 {'C', -1}, {'B', 0}, {'Z', -1}, {'C', 2}};
  TypeAhead state;
  int n = 0;
  for (const Press& p : presses) {
    const std::optional<int> row = TypeAheadStep(state, p.key, names);
    EXPECT_EQ(row.value_or(-1), p.selected) << "press " << n;
    ++n;
  }
}

TEST(TypeAhead, IgnoresKeysOutsideTheLetterRangeAndEmptyLists) {
  TypeAhead state{'B', 1};
  for (int key : {64, 123, 0x01000004 /* Return */})
    EXPECT_TRUE(TypeAheadKeyIgnored(key, 3)) << key;
  EXPECT_TRUE(TypeAheadKeyIgnored('B', 0));
  EXPECT_FALSE(TypeAheadStep(state, 200, QStringList{"Banana"}).has_value());
  EXPECT_EQ(state.key, 'B'); // untouched by an ignored key
  EXPECT_EQ(state.row, 1);
}

TEST(StoredWidth, AppliedOnlyWhenSensible) {
  struct Case {
    const char* stored;
    int listWidth;
    int width; // -1: not applied
  } cases[] = {
      {"", 500, -1},
      {"5", 500, -1},
      {"10", 500, -1},
      {"11", 500, 11},
      {"500", 500, 500},
      {"501", 500, -1},
      {"70000", 5000, 4464},
      {"70000", 4000, -1},
      {"65535", 500, -1},
      {"-20", 500, -1},
      {"12px", 500, -1},
      {"abc", 500, -1},
      {"4294967396", 5000, -1}, // 2^32 + 100: beyond 32 bits, no integer
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredColumnWidth(QString::fromLatin1(c.stored), c.listWidth).value_or(-1), c.width)
        << c.stored << " in " << c.listWidth;
}
