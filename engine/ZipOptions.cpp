/*
 * Converts between the zip page's editable state and the engine's ZPOPT record. BuildZipOptions
 * and ResetZipOptionPage pair each check box with a ZPOPT boolean by index, through two parallel
 * member-pointer tables. ApplyZipOptions hands the built record to ZpSetOptions. ZipOptionBracket
 * saves and clears the boxes when made and, when it goes, restores them and applies them again.
 */
#include "engine/ZipOptions.h"

#include "platform/dialogs/Dialogs.h"

#include <QDir>

#include <stdexcept>

namespace kx::engine {

namespace {

// The engine counts any non-zero value as set.
constexpr std::int32_t kSet = -1; // all bits set: the engine's "true"

// A text read as a decimal integer, as the page's number edits are read; anything else stops
// the operation with the reason.
std::int32_t DecimalOf(const QString& text) {
  bool ok = false;
  // Surrounding spaces are ignored, so " 2 " reads as 2, while "2a" or an empty edit throws.
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok)
    throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

// The record's twenty-five booleans in their order, as members of ZPOPT.
using RecordFlag = std::int32_t ZPOPT::*;
// Entry i is the flag for check box i of checkBoxes(). For example, index 14 pairs chForce with
// dosNames. Reordering either table alone pairs boxes with the wrong flags without any error.
constexpr std::array<RecordFlag, ZipOptionStore::kCheckBoxes> kRecordFlags = {
    &ZPOPT::suffixes,
    &ZPOPT::encrypt,
    &ZPOPT::systemFiles,
    &ZPOPT::volumeLabel,
    &ZPOPT::excludeExtraAttributes,
    &ZPOPT::noFolderEntries,
    &ZPOPT::excludeBeforeDate,
    &ZPOPT::includeBeforeDate,
    &ZPOPT::verbose,
    &ZPOPT::quiet,
    &ZPOPT::crlfToLf,
    &ZPOPT::lfToCrlf,
    &ZPOPT::junkFolders,
    &ZPOPT::grow,
    &ZPOPT::dosNames,
    &ZPOPT::move,
    &ZPOPT::deleteEntries,
    &ZPOPT::update,
    &ZPOPT::freshen,
    &ZPOPT::junkSfx,
    &ZPOPT::latestTime,
    &ZPOPT::comment,
    &ZPOPT::offsets,
    &ZPOPT::privileges,
    &ZPOPT::encryptionSupported};

QString TextOf(const char* text) {
  // The engine's texts may be null; they become empty strings.
  return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// ResetZipOptionPage later replaces this with the engine's temp folder text.
ZipOptionStore::ZipOptionStore() : edtTempDir(QDir::tempPath()) {}

const std::array<bool ZipOptionStore::*, ZipOptionStore::kCheckBoxes>&
ZipOptionStore::checkBoxes() {
  static constexpr std::array<bool ZipOptionStore::*, kCheckBoxes> boxes = {
      &ZipOptionStore::chSuffix,        &ZipOptionStore::chEncrypt,
      &ZipOptionStore::chSystem,        &ZipOptionStore::chVolume,
      &ZipOptionStore::chExtra,         &ZipOptionStore::chNoDirEntries,
      &ZipOptionStore::chExcludeDate,   &ZipOptionStore::chIncludeDate,
      &ZipOptionStore::chVerbose,       &ZipOptionStore::chQuiet,
      &ZipOptionStore::chCRLF_LF,       &ZipOptionStore::chLF_CRLF,
      &ZipOptionStore::chJunkDir,       &ZipOptionStore::chGrow,
      &ZipOptionStore::chForce,         &ZipOptionStore::chMove,
      &ZipOptionStore::chDeleteEntries, &ZipOptionStore::chUpdate,
      &ZipOptionStore::chFreshen,       &ZipOptionStore::chJunkSFX,
      &ZipOptionStore::chLatestTime,    &ZipOptionStore::chComment,
      &ZipOptionStore::chOffsets,       &ZipOptionStore::chPrivilege,
      &ZipOptionStore::chEncryption};
  return boxes;
}

ZPOPT ZipOptionStore::BuildZipOptions() const {
  // Value-initialised, so every field not set below is zero.
  ZPOPT record{};
  // The engine's texts stay unset: the page's folders and date are shown, never passed.
  record.dateAfter = nullptr;
  record.rootFolder = nullptr;
  record.tempFolder = nullptr;
  record.useTempFolder = 0;
  const auto& boxes = checkBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i)
    record.*kRecordFlags[i] = this->*boxes[i] ? kSet : 0;
  // A non-number throws before anything reaches the engine. The 0..2 range is checked only by
  // ZpSetOptions.
  record.recursion = DecimalOf(edtRecurse);
  record.repair = DecimalOf(edtRepair);
  // An empty edit means level '8'. Otherwise only the first character counts, so "9x" gives '9',
  // and ZpSetOptions refuses a non-digit.
  record.level = edtLevel.isEmpty() ? '8' : char(edtLevel.at(0).unicode());
  return record;
}

bool ZipOptionStore::ApplyZipOptions() const {
  ZPOPT record = BuildZipOptions();
  // Non-zero means accepted. A refused record leaves the engine's previous options in force. An
  // exception from BuildZipOptions passes straight to the caller.
  if (ZpSetOptions(&record) != 0)
    return true;
  dialogs::informationBox(QStringLiteral("Error when setting Zip Options"));
  return false;
}

void ZipOptionStore::ResetZipOptionPage() {
  // Refills the page from what the engine holds, not from this store, so edits that were never
  // applied are lost.
  const ZPOPT record = ZpGetOptions();
  edtDate = TextOf(record.dateAfter);
  edtRootDir = TextOf(record.rootFolder);
  edtTempDir = TextOf(record.tempFolder);
  const auto& boxes = checkBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i)
    this->*boxes[i] = record.*kRecordFlags[i] != 0;
  edtRecurse = QString::number(record.recursion);
  edtRepair = QString::number(record.repair);
  edtLevel = QString(QLatin1Char(record.level));
}

void ZipOptionStore::SaveStatusOfZipOption() {
  const auto& boxes = checkBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i)
    snapshot_[i] = this->*boxes[i];
}

void ZipOptionStore::RestoreStatusOfZipOption() {
  const auto& boxes = checkBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i)
    this->*boxes[i] = snapshot_[i];
}

void ZipOptionStore::SetZipOptionAllDisable() {
  // This changes the store only. The engine keeps its record until ApplyZipOptions runs.
  for (bool ZipOptionStore::*box : checkBoxes())
    this->*box = false;
}

ZipOptionBracket::ZipOptionBracket(ZipOptionStore& store) : store_(store) {
  store_.SaveStatusOfZipOption();
  store_.SetZipOptionAllDisable();
}

ZipOptionBracket::~ZipOptionBracket() {
  // The boxes are restored first, so the engine receives the state from before the bracket.
  store_.RestoreStatusOfZipOption();
  // A failure here (an edit that stopped being a number) must not escape a destructor; it is
  // shown as the general error report shows it.
  try {
    store_.ApplyZipOptions();
  } catch (const std::exception& e) {
    dialogs::errorBox(QString::fromUtf8(e.what()));
  }
}

} // namespace kx::engine
