// What the callbacks make of printed lines, and how the unzip option store fills the engine's
// option record and brings its check boxes back after a run.

#include "engine/CallbackTexts.h"
#include "engine/UnzipOptions.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace kx::engine;

// PrintedLine drops every line feed and carriage return wherever it stands but keeps blanks, so
// "a\nb\r\n" becomes "ab". The cases show when a line counts as progress: once blanks and breaks
// are trimmed, the line must be non-empty and not exactly "OK". The match is exact and
// case-sensitive, so "ok" and "OK." both advance.
TEST(PrintedLines, LineBreaksGoAndOnlyRealTextMovesTheGauge) {
  EXPECT_EQ(PrintedLine("  OK \n"), QStringLiteral("  OK "));
  EXPECT_EQ(PrintedLine("a\nb\r\n"), QStringLiteral("ab"));
  struct Case {
    const char* text;
    bool advances;
  } cases[] = {{"OK", false}, {"  OK \n", false},       {"\r\n\tOK\t", false},
               {"", false},   {" \n ", false},          {"ok", true},
               {"OK.", true}, {"testing: a.txt", true}, {"  inflating: x  ", true}};
  for (const Case& c : cases)
    EXPECT_EQ(UnzipPrintAdvances(QString::fromLatin1(c.text)), c.advances) << c.text;
}

// Both parts must appear: "skipping:" in lower case and "incorrect password". Leading blanks are
// allowed. A capitalised "Skipping:" or the phrase on its own is not taken.
TEST(PrintedLines, WrongPasswordNeedsBothPartsInExactCase) {
  EXPECT_TRUE(IsWrongPasswordLine("   skipping: secret.txt   incorrect password"));
  EXPECT_FALSE(IsWrongPasswordLine("skipping: secret.txt  unsupported method"));
  EXPECT_FALSE(IsWrongPasswordLine("Skipping: secret.txt  incorrect password"));
  EXPECT_FALSE(IsWrongPasswordLine("incorrect password"));
  EXPECT_EQ(WrongPasswordMessage("a/b.txt"),
            QStringLiteral("Wrong password! a/b.txt will not be extracted. Please make sure you "
                           "have the correct input."));
}

// Lines starting with lower-case "zip warning:", "zip error:" or "zip diagnostic:" are collected.
// The "not found or empty" notice is dropped only while a new archive is made, and then whether it
// comes as a warning or an error. Progress lines and "Zip warning:" are never collected.
TEST(PrintedLines, ZipProblemsCollectedExceptTheNewArchiveNotice) {
  struct Case {
    const char* line;
    bool newArchive;
    bool collected;
  } cases[] = {
      {"zip warning: name not matched: x", false, true},
      {"zip error: Nothing to do!", false, true},
      {"zip diagnostic: odd header", true, true},
      {"zip warning: a.zip not found or empty", false, true},
      {"zip warning: a.zip not found or empty", true, false},
      {"zip error: a.zip not found or empty", true, false},
      {"  adding: a.txt (deflated 50%)", false, false},
      {"Zip warning: x", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZipLineIsCollected(QString::fromLatin1(c.line), c.newArchive), c.collected)
        << c.line << " new-archive " << c.newArchive;
}

namespace {
// The record's 15 option fields come out in a fixed order. The 1-based field numbers in the tests
// below index this array, so reordering it changes every expected array.
std::array<int32_t, 15> Fields(const DCL& r) {
  return {r.extractOnlyNewer,  r.spaceToUnderscore,
          r.promptToOverwrite, r.quietLevel,
          r.toPrintCallback,   r.test,
          r.verboseList,       r.update,
          r.showComment,       r.keepFolders,
          r.overwriteAll,      r.textConvert,
          r.zipInfo,           r.caseInsensitive,
          r.privilege};
}
} // namespace

// privilege (field 15) comes out as 1 although no control was touched, which is the store's start
// value. Both paths reach the record unchanged, the space and the trailing separator included.
TEST(UnzipOptionStore, StartValuesGiveAListingRecord) {
  UnzipOptionStore store;
  store.chVFlag = true; // what StartUnzip sets for a listing
  DCL record{};
  store.Set_UnZipOptions(record, "/tmp/out/", "/data/a b.zip");
  EXPECT_EQ(Fields(record), (std::array<int32_t, 15>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_STREQ(record.archivePath, "/data/a b.zip");
  EXPECT_STREQ(record.targetFolder, "/tmp/out/");
}

// Each case starts from a fresh store and sets one box, so the expected record is all zeros except
// privilege's start value of 1 and that box's field. For example, chCFlag gives field 5,
// toPrintCallback. Fields 4 and 15 have no box; they come from the spins.
TEST(UnzipOptionStore, EachControlFillsItsOwnField) {
  // Field number (1-based) of each check box in the record.
  struct Case {
    // A pointer to member lets each case name the box it sets, and the loop writes it with
    // store.*c.box.
    bool UnzipOptionStore::*box;
    int field;
  } cases[] = {
      {&UnzipOptionStore::chExtractOnlyNewer, 1},
      {&UnzipOptionStore::chSpaceToUnderscore, 2},
      {&UnzipOptionStore::chPromptToOverwrite, 3},
      {&UnzipOptionStore::chCFlag, 5},
      {&UnzipOptionStore::chTFlag, 6},
      {&UnzipOptionStore::chVFlag, 7},
      {&UnzipOptionStore::chUFlag, 8},
      {&UnzipOptionStore::chZFlag, 9},
      {&UnzipOptionStore::chDFlag, 10},
      {&UnzipOptionStore::chOFlag, 11},
      {&UnzipOptionStore::chAFlag, 12},
      {&UnzipOptionStore::chZIFlag, 13},
      {&UnzipOptionStore::chC_flag, 14},
  };
  for (const Case& c : cases) {
    UnzipOptionStore store;
    store.*c.box = true;
    DCL record{};
    store.Set_UnZipOptions(record, "d/", "a.zip");
    std::array<int32_t, 15> expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    expected[std::size_t(c.field - 1)] = 1;
    EXPECT_EQ(Fields(record), expected) << "field " << c.field;
  }
  // The setters keep values in range: 7 is held to 2 for quiet and 0 is raised to 1 for privilege.
  // In-range values such as 1 and 2 then reach quietLevel and privilege unchanged.
  UnzipOptionStore spins;
  spins.setQuiet(7);
  spins.setPrivilege(0);
  EXPECT_EQ(spins.spinQuiet, 2);
  EXPECT_EQ(spins.spinPrivilege, 1);
  spins.setQuiet(1);
  spins.setPrivilege(2);
  DCL record{};
  spins.Set_UnZipOptions(record, "d/", "a.zip");
  EXPECT_EQ(record.quietLevel, 1);
  EXPECT_EQ(record.privilege, 2);
}

// UnzipOptionsKept records the check boxes when built and puts them back when destroyed. chTFlag
// comes back true and chVFlag and chC_flag come back false, while spinQuiet keeps the 2 set inside
// the block.
TEST(UnzipOptionStore, SnapshotBringsBackTheCheckBoxesButNotTheSpins) {
  UnzipOptionStore store;
  store.chTFlag = true;
  store.chOFlag = true;
  {
    kx::engine::UnzipOptionsKept kept(store);
    store.chTFlag = false;
    store.chVFlag = true;
    store.chC_flag = true;
    store.setQuiet(2);
  }
  EXPECT_TRUE(store.chTFlag);
  EXPECT_TRUE(store.chOFlag);
  EXPECT_FALSE(store.chVFlag);
  EXPECT_FALSE(store.chC_flag);
  EXPECT_EQ(store.spinQuiet, 2);

  // A run that ends by an exception leaves the options as they were too; restore() sets them
  // back at once and only once.
  try {
    // Unwinding from the throw runs the guard's destructor, which puts chVFlag back before the
    // catch.
    kx::engine::UnzipOptionsKept kept(store);
    store.chVFlag = true;
    throw std::runtime_error("engine run ended");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(store.chVFlag);
  {
    kx::engine::UnzipOptionsKept kept(store);
    store.chZFlag = true;
    // After an explicit restore() the destructor restores nothing more, which is why the true set
    // afterwards survives the block.
    kept.restore();
    EXPECT_FALSE(store.chZFlag);
    store.chZFlag = true; // set after the bracket: the guard's end leaves it
  }
  EXPECT_TRUE(store.chZFlag);
}
