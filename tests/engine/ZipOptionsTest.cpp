// The zip option store against the real zip engine: the record it builds field by field (a set
// box is -1, an empty level gives '8', recursion and repair read as decimals), what the engine
// keeps when it is applied and the box shown when it refuses, the page read back from the
// engine, and the bracket that puts every box back, also when the operation inside it returns
// early or throws.

#include "engine/ZipOptions.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using kx::engine::ZipOptionBracket;
using kx::engine::ZipOptionStore;

namespace {

// The exact text of the box shown when the engine refuses a record; ScriptedDialogs matches a
// scripted answer to a box by this text.
const QString kRefused = QStringLiteral("Error when setting Zip Options");

// Dialogs that fail the test on any box the script did not expect.
struct User : ScriptedDialogs {
  User() {
    // Any box the script did not expect becomes a non-fatal gtest failure carrying that box's
    // line, so the test goes on and reports every surprise instead of stopping at the first.
    setFailureHandler([](const QString& line) { ADD_FAILURE() << line.toStdString(); });
  }
};

// Each check box with the record field it must set, in record order.
struct BoxCase {
  // Pointers to members let one loop set or read any box and its record field without naming each
  // one.
  bool ZipOptionStore::*box;
  std::int32_t ZPOPT::*field;
  const char* name;
};
// The order here must equal ZipOptionStore::checkBoxes(), which StartsAtThePageStartValues checks
// entry by entry; SetBoxes and the snapshot test also rely on these indices.
const BoxCase kBoxes[] = {
    {&ZipOptionStore::chSuffix, &ZPOPT::suffixes, "chSuffix"},
    {&ZipOptionStore::chEncrypt, &ZPOPT::encrypt, "chEncrypt"},
    {&ZipOptionStore::chSystem, &ZPOPT::systemFiles, "chSystem"},
    {&ZipOptionStore::chVolume, &ZPOPT::volumeLabel, "chVolume"},
    {&ZipOptionStore::chExtra, &ZPOPT::excludeExtraAttributes, "chExtra"},
    {&ZipOptionStore::chNoDirEntries, &ZPOPT::noFolderEntries, "chNoDirEntries"},
    {&ZipOptionStore::chExcludeDate, &ZPOPT::excludeBeforeDate, "chExcludeDate"},
    {&ZipOptionStore::chIncludeDate, &ZPOPT::includeBeforeDate, "chIncludeDate"},
    {&ZipOptionStore::chVerbose, &ZPOPT::verbose, "chVerbose"},
    {&ZipOptionStore::chQuiet, &ZPOPT::quiet, "chQuiet"},
    {&ZipOptionStore::chCRLF_LF, &ZPOPT::crlfToLf, "chCRLF_LF"},
    {&ZipOptionStore::chLF_CRLF, &ZPOPT::lfToCrlf, "chLF_CRLF"},
    {&ZipOptionStore::chJunkDir, &ZPOPT::junkFolders, "chJunkDir"},
    {&ZipOptionStore::chGrow, &ZPOPT::grow, "chGrow"},
    {&ZipOptionStore::chForce, &ZPOPT::dosNames, "chForce"},
    {&ZipOptionStore::chMove, &ZPOPT::move, "chMove"},
    {&ZipOptionStore::chDeleteEntries, &ZPOPT::deleteEntries, "chDeleteEntries"},
    {&ZipOptionStore::chUpdate, &ZPOPT::update, "chUpdate"},
    {&ZipOptionStore::chFreshen, &ZPOPT::freshen, "chFreshen"},
    {&ZipOptionStore::chJunkSFX, &ZPOPT::junkSfx, "chJunkSFX"},
    {&ZipOptionStore::chLatestTime, &ZPOPT::latestTime, "chLatestTime"},
    {&ZipOptionStore::chComment, &ZPOPT::comment, "chComment"},
    {&ZipOptionStore::chOffsets, &ZPOPT::offsets, "chOffsets"},
    {&ZipOptionStore::chPrivilege, &ZPOPT::privileges, "chPrivilege"},
    {&ZipOptionStore::chEncryption, &ZPOPT::encryptionSupported, "chEncryption"},
};

// Sets every box that `pick` says, the others clear.
void SetBoxes(ZipOptionStore& store, bool (*pick)(int)) {
  // i is the box's index in kBoxes, passed to pick; with i % 3 == 0, boxes 0, 3, 6 and so on
  // (chSuffix, chVolume, chNoDirEntries, ...) are set.
  int i = 0;
  for (const BoxCase& c : kBoxes)
    store.*c.box = pick(i++);
}

} // namespace

TEST(ZipOptionStore, StartsAtThePageStartValues) {
  const ZipOptionStore store;
  for (const BoxCase& c : kBoxes)
    EXPECT_FALSE(store.*c.box) << c.name;
  // The date edit starts as one space, not empty.
  EXPECT_EQ(store.edtDate, QStringLiteral(" "));
  EXPECT_EQ(store.edtRecurse, QStringLiteral("0"));
  EXPECT_EQ(store.edtRepair, QStringLiteral("0"));
  EXPECT_EQ(store.edtLevel, QStringLiteral("6"));
  EXPECT_FALSE(store.edtTempDir.isEmpty());
  // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list when the
  // sizes differ.
  ASSERT_EQ(ZipOptionStore::checkBoxes().size(), std::size(kBoxes));
  for (std::size_t i = 0; i < std::size(kBoxes); ++i)
    EXPECT_EQ(ZipOptionStore::checkBoxes()[i], kBoxes[i].box) << kBoxes[i].name;
}

// One box at a time: the record must hold -1 in that box's field and 0 in all the others, so two
// boxes mapped to the same field or a swapped pair show up as a failure.
TEST(ZipOptionStore, EachBoxSetsItsOwnFieldAsMinusOne) {
  for (const BoxCase& c : kBoxes) {
    ZipOptionStore store;
    store.*c.box = true;
    const ZPOPT record = store.BuildZipOptions();
    for (const BoxCase& other : kBoxes)
      EXPECT_EQ(record.*other.field, other.field == c.field ? -1 : 0)
          << c.name << " set, " << other.name << " read";
    // With the default edits the pointer fields stay null and the temp folder is not used.
    EXPECT_EQ(record.dateAfter, nullptr);
    EXPECT_EQ(record.rootFolder, nullptr);
    EXPECT_EQ(record.tempFolder, nullptr);
    EXPECT_EQ(record.useTempFolder, 0);
  }
}

TEST(ZipOptionStore, NumbersAndLevelAsTheEngineTakesThem) {
  struct Case {
    const char* recurse;
    const char* repair;
    const char* level;
    std::int32_t recursion, repairValue;
    char levelChar;
  };
  // An empty level falls back to '8', and "37" gives '3': only the first character is kept, so a
  // two-digit level is cut rather than refused.
  const Case cases[] = {
      {"0", "0", "6", 0, 0, '6'}, {"1", "2", "9", 1, 2, '9'},  {"2", "1", "0", 2, 1, '0'},
      {"0", "0", "", 0, 0, '8'},  {"0", "0", "37", 0, 0, '3'},
  };
  for (const Case& c : cases) {
    ZipOptionStore store;
    store.edtRecurse = QString::fromLatin1(c.recurse);
    store.edtRepair = QString::fromLatin1(c.repair);
    store.edtLevel = QString::fromLatin1(c.level);
    const ZPOPT record = store.BuildZipOptions();
    EXPECT_EQ(record.recursion, c.recursion) << c.recurse;
    EXPECT_EQ(record.repair, c.repairValue) << c.repair;
    EXPECT_EQ(record.level, c.levelChar) << c.level;
  }
  // The repair edit must be a plain decimal integer: an empty edit, a letter, a fraction or a hex
  // form all throw, although an empty level has a default.
  for (const char* notANumber : {"", "x", "1.5", "0x1"}) {
    ZipOptionStore store;
    store.edtRepair = QString::fromLatin1(notANumber);
    EXPECT_THROW(store.BuildZipOptions(), std::invalid_argument) << notANumber;
  }
}

TEST(ZipOptionStore, ApplyHandsTheRecordToTheEngine) {
  User user;
  ZipOptionStore store;
  store.chSystem = store.chUpdate = store.chComment = true;
  store.edtLevel = QStringLiteral("3");
  store.edtRecurse = QStringLiteral("1");
  // ApplyZipOptions builds the record and hands it to the engine; ZpGetOptions then shows what the
  // engine kept, and on success no box is shown.
  ASSERT_TRUE(store.ApplyZipOptions());
  const ZPOPT kept = ZpGetOptions();
  EXPECT_EQ(kept.systemFiles, -1);
  EXPECT_EQ(kept.update, -1);
  EXPECT_EQ(kept.comment, -1);
  EXPECT_EQ(kept.junkFolders, 0);
  EXPECT_EQ(kept.recursion, 1);
  EXPECT_EQ(kept.level, '3');
  EXPECT_TRUE(user.calls().empty());
}

TEST(ZipOptionStore, ARefusedRecordIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    void (*spoil)(ZipOptionStore&);
  };
  // Three records the engine refuses: a level that is not a digit, a recursion of 3 (0 to 2 are
  // accepted elsewhere), and both line-end translations at once.
  const Case cases[] = {
      {"level not a digit", [](ZipOptionStore& s) { s.edtLevel = QStringLiteral("x"); }},
      {"recursion out of range", [](ZipOptionStore& s) { s.edtRecurse = QStringLiteral("3"); }},
      {"both line-end translations", [](ZipOptionStore& s) { s.chCRLF_LF = s.chLF_CRLF = true; }},
  };
  for (const Case& c : cases) {
    User user;
    ZipOptionStore good;
    good.edtLevel = QStringLiteral("9");
    // A good record is applied first, so the level '9' still kept afterwards shows that the
    // refused record changed nothing in the engine.
    ASSERT_TRUE(good.ApplyZipOptions());
    ZipOptionStore bad;
    c.spoil(bad);
    // The answer is scripted before the call that shows the box; allAnswered then proves the box
    // did appear.
    user.answer(kRefused, Answer::Ok);
    EXPECT_FALSE(bad.ApplyZipOptions()) << c.what;
    EXPECT_TRUE(user.allAnswered()) << c.what;
    EXPECT_EQ(ZpGetOptions().level, '9') << c.what;
  }
}

TEST(ZipOptionStore, ResetReadsThePageBackFromTheEngine) {
  User user;
  ZPOPT record{};
  char date[] = "12/31/25";
  char root[] = "/srv/base/";
  char temp[] = "/var/tmp";
  record.dateAfter = date;
  record.rootFolder = root;
  record.tempFolder = temp;
  record.junkFolders = -1;
  record.latestTime = -1;
  record.recursion = 2;
  record.repair = 1;
  record.level = '4';
  // ZpSetOptions returns nonzero when the engine accepts the record.
  ASSERT_NE(ZpSetOptions(&record), 0);

  ZipOptionStore store;
  // chSystem is set beforehand to prove that the reset clears boxes the engine's record leaves at
  // 0, and does not only set the ones it has.
  store.chSystem = true;
  store.ResetZipOptionPage();
  EXPECT_EQ(store.edtDate, QStringLiteral("12/31/25"));
  EXPECT_EQ(store.edtRootDir, QStringLiteral("/srv/base/"));
  EXPECT_EQ(store.edtTempDir, QStringLiteral("/var/tmp"));
  for (const BoxCase& c : kBoxes)
    EXPECT_EQ(store.*c.box,
              c.box == &ZipOptionStore::chJunkDir || c.box == &ZipOptionStore::chLatestTime)
        << c.name;
  EXPECT_EQ(store.edtRecurse, QStringLiteral("2"));
  EXPECT_EQ(store.edtRepair, QStringLiteral("1"));
  EXPECT_EQ(store.edtLevel, QStringLiteral("4"));
}

TEST(ZipOptionStore, SnapshotCoversTheBoxesAndNotTheEdits) {
  ZipOptionStore store;
  SetBoxes(store, [](int i) { return i % 3 == 0; });
  // The snapshot is taken while boxes 0, 3, 6, ... are set; clearing, then setting every box and
  // restoring must bring back exactly that pattern.
  store.SaveStatusOfZipOption();
  store.SetZipOptionAllDisable();
  for (const BoxCase& c : kBoxes)
    EXPECT_FALSE(store.*c.box) << c.name;
  // A level changed between save and restore survives, so the snapshot does not hold the edits.
  store.edtLevel = QStringLiteral("0");
  SetBoxes(store, [](int) { return true; });
  store.RestoreStatusOfZipOption();
  int i = 0;
  for (const BoxCase& c : kBoxes)
    EXPECT_EQ(store.*c.box, i++ % 3 == 0) << c.name;
  EXPECT_EQ(store.edtLevel, QStringLiteral("0"));
}

TEST(ZipOptionBracket, PutsTheOptionsBackHoweverTheOperationEnds) {
  enum class End { Normal, EarlyReturn, Exception };
  for (End end : {End::Normal, End::EarlyReturn, End::Exception}) {
    User user;
    ZipOptionStore store;
    store.chSystem = store.chJunkDir = store.chComment = true;
    ASSERT_TRUE(store.ApplyZipOptions());

    // An operation as the zip operations run one: cleared, a few boxes set and applied, then it
    // ends one way or another.
    const auto operation = [&](End how) {
      // Building the bracket clears every box (checked just below); when it goes out of scope it
      // puts the boxes back and applies them to the engine again.
      ZipOptionBracket bracket(store);
      for (const BoxCase& c : kBoxes)
        EXPECT_FALSE(store.*c.box) << c.name;
      // options() reaches the bracketed store, so changes made through it are the ones the bracket
      // later undoes.
      bracket.options().chDeleteEntries = true;
      bracket.options().ApplyZipOptions();
      EXPECT_EQ(ZpGetOptions().deleteEntries, -1);
      EXPECT_EQ(ZpGetOptions().systemFiles, 0);
      if (how == End::EarlyReturn)
        return;
      if (how == End::Exception)
        throw std::runtime_error("the run failed");
    };
    // EXPECT_THROW catches the exception, so the loop goes on; the bracket's destructor has
    // already run during the unwinding.
    if (end == End::Exception)
      EXPECT_THROW(operation(end), std::runtime_error);
    else
      operation(end);

    // Only the three boxes set before the operation are set again, whichever way it ended.
    for (const BoxCase& c : kBoxes)
      EXPECT_EQ(store.*c.box, c.box == &ZipOptionStore::chSystem ||
                                  c.box == &ZipOptionStore::chJunkDir ||
                                  c.box == &ZipOptionStore::chComment)
          << c.name << " after end " << int(end);
    // ... and the engine has them again.
    const ZPOPT kept = ZpGetOptions();
    // The engine holds the restored record too: deleteEntries back to 0 and the three boxes back
    // at -1, so the bracket reapplies and does not only restore the store.
    EXPECT_EQ(kept.deleteEntries, 0);
    EXPECT_EQ(kept.systemFiles, -1);
    EXPECT_EQ(kept.junkFolders, -1);
    EXPECT_EQ(kept.comment, -1);
  }
}
