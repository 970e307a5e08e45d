#pragma once
// The unzip option store: the program's only record of the unzip engine's options. Each member
// keeps the name of the check box or spin edit it stands for on the hidden "Unzip options" page,
// and starts with that control's start value. Operations set a few members just before an engine
// call and clear them afterwards; StartUnzip brackets every call with a snapshot of the check
// boxes (UnzipOptionsKept).

#include "engine/UnZip32.h"

#include <array>
#include <string>

namespace kx::engine {

class UnzipOptionStore {
public:
  // Check boxes; the caption each stands for is the engine's option name.
  bool chExtractOnlyNewer = false;  // "extract only newer"
  bool chSpaceToUnderscore = false; // "convert space to underscore"
  bool chPromptToOverwrite = false; // "prompt to overwrite"
  bool chCFlag = false;             // "write to stdout"
  bool chTFlag = false;             // "test zip file"
  bool chVFlag = false;             // "verbose listing"
  bool chUFlag = false;             // "\"update\" (extract only newer/new files)"
  bool chZFlag = false;             // "display zip file comment"
  bool chDFlag = false;             // "* all args are files/dir to be extracted"
  bool chOFlag = false;             // "* always overwrite existing files"
  bool chAFlag = false;             // "do end-of-line translation"
  bool chZIFlag = false;            // "get zip info"
  bool chC_flag = false;            // "case insensitive"
  // Spin edits, clamped to their ranges when set through the setters.
  int spinQuiet = 0;     // 0 = detail, 1 = brief, 2 = no (messages)
  int spinPrivilege = 1; // 1 => restore Acl's, 2 => Use privileges

  void setQuiet(int v);     // 0..2
  void setPrivilege(int v); // 1..2

  // The thirteen check boxes as they stand, and setting them back from such a copy. The spin
  // edits are not part of it.
  using CheckBoxStates = std::array<bool, 13>;
  CheckBoxStates KeepUnZipOptions();
  void GetPreviousUnZipOptions(const CheckBoxStates& kept);

  // Fills the engine's option record from the store: the fifteen integers in record order, the
  // archive path and the target folder. The two texts are copied into the store, so the record's
  // pointers stay valid until the next call.
  void Set_UnZipOptions(DCL& record, const std::string& folder, const std::string& archive);

private:
  static constexpr int kCheckBoxes = 13;
  std::array<bool*, kCheckBoxes> checkBoxes();
  std::string archiveText_;
  std::string folderText_;
};

// Keeps the check boxes when made and sets them back when it goes, so an early return or an
// exception inside an engine run cannot leave options changed. restore() sets them back at once.
class UnzipOptionsKept {
public:
  explicit UnzipOptionsKept(UnzipOptionStore& store)
      : store_(store), kept_(store.KeepUnZipOptions()) {}
  ~UnzipOptionsKept() { restore(); }
  UnzipOptionsKept(const UnzipOptionsKept&) = delete;
  UnzipOptionsKept& operator=(const UnzipOptionsKept&) = delete;

  void restore() {
    if (active_)
      store_.GetPreviousUnZipOptions(kept_);
    active_ = false;
  }

private:
  UnzipOptionStore& store_;
  UnzipOptionStore::CheckBoxStates kept_;
  bool active_ = true;
};

} // namespace kx::engine
