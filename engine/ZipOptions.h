#pragma once
// The zip option store: the program's only record of the zip engine's options. Each member keeps
// the name of the check box or edit it stands for on the hidden "Zip options" page and starts
// with that control's start value. Operations set a few check boxes just before a zip-engine
// call and put them back afterwards, always through ZipOptionBracket.

#include "engine/Zip32.h"

#include <QString>

#include <array>

namespace kx::engine {

class ZipOptionStore {
public:
  static constexpr int kCheckBoxes = 25;

  // Check boxes, in the order of the engine's option record. The captions of the four that
  // adding and deleting set begin with "* ".
  bool chSuffix = false;        // "Include suffixes (not implemented)"
  bool chEncrypt = false;       // "Encrypt files"
  bool chSystem = false;        // "* Include system and hidden files"
  bool chVolume = false;        // "Include volume label"
  bool chExtra = false;         // "Exclude extra attributes"
  bool chNoDirEntries = false;  // "Do not add directory entries"
  bool chExcludeDate = false;   // "Exclude files earlier than specified date"
  bool chIncludeDate = false;   // "Include only files earlier than specified date"
  bool chVerbose = false;       // "Mention oddities in zip file structure"
  bool chQuiet = false;         // "Quiet operation"
  bool chCRLF_LF = false;       // "Translate CR/LF to LF"
  bool chLF_CRLF = false;       // "Translate LF to CR/LF"
  bool chJunkDir = false;       // "* Junk directory names"
  bool chGrow = false;          // "Allow appending to a zip file"
  bool chForce = false;         // "Make entries using DOS names (k for Katz)"
  bool chMove = false;          // "Delete files added or updated in zip file"
  bool chDeleteEntries = false; // "* Delete files from zip file"
  bool chUpdate = false;        // "* Update zip file, overwrite only if newer"
  bool chFreshen = false;       // "Freshen zip file--overwrite only"
  bool chJunkSFX = false;       // "Junk SFX prefix"
  bool chLatestTime = false;    // "Set zip file time to time of latest file in it"
  bool chComment = false;       // "Put comment in zip file"
  bool chOffsets = false;       // "Update archive offsets for SFX files"
  bool chPrivilege = false;     // "Use privileges (WIN32 only)"
  bool chEncryption = false;    // "encryption supported"

  // Edits. Only the level reaches the engine; the texts are shown on the page alone.
  QString edtTempDir;                       // "Temporary directory": the system's temporary folder
  QString edtRootDir;                       // "Directory to use as base for zipping" (start-up)
  QString edtDate = QStringLiteral(" ");    // "Date to include after (mm/dd/yy)"
  QString edtRecurse = QStringLiteral("0"); // "Recurse subdirs. 1 => -r, 2 => -R"
  QString edtRepair = QStringLiteral("0");  // "Repair archive. 1 => -F, 2 => -FF"
  QString edtLevel = QStringLiteral("6");   // "Compression level (0 - 9)"

  ZipOptionStore();

  // The engine's option record as the page stands: no texts, set boxes as -1, recursion and
  // repair as decimal integers, the level's first character ('8' when the edit is empty).
  // A recursion or repair text that is not a decimal integer throws std::invalid_argument.
  ZPOPT BuildZipOptions() const;

  // Hands the record to the engine; when it refuses, the information box "Error when setting
  // Zip Options". Returns whether the engine took it.
  bool ApplyZipOptions() const;

  // Reads the engine's options into the page, field for field the reverse of BuildZipOptions.
  void ResetZipOptionPage();

  // The snapshot of the twenty-five check boxes; the edits are not part of it.
  void SaveStatusOfZipOption();
  void RestoreStatusOfZipOption();
  void SetZipOptionAllDisable();

  // The check boxes in record order, from chSuffix to chEncryption.
  static const std::array<bool ZipOptionStore::*, kCheckBoxes>& checkBoxes();

private:
  std::array<bool, kCheckBoxes> snapshot_{};
};

// The bracket around every zip operation: on construction the check boxes are saved and all
// cleared; the operation then sets the few it needs and applies them; on destruction, also on
// an early return or an exception, the saved boxes come back and are applied again.
class ZipOptionBracket {
public:
  explicit ZipOptionBracket(ZipOptionStore& store);
  ~ZipOptionBracket();
  ZipOptionBracket(const ZipOptionBracket&) = delete;
  ZipOptionBracket& operator=(const ZipOptionBracket&) = delete;

  ZipOptionStore& options() { return store_; }

private:
  ZipOptionStore& store_;
};

} // namespace kx::engine
