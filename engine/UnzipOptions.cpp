/*
 * Holds the unzip engine's options as plain members. The check boxes are copied out to a
 * CheckBoxStates array and back through one shared list of member pointers, and Set_UnZipOptions
 * writes every option into a DCL record.
 */
#include "engine/UnzipOptions.h"

#include "engine/UnZip32.h"

#include <algorithm>

namespace kx::engine {

void UnzipOptionStore::setQuiet(int v) {
  // An out-of-range value is moved to the nearest end: 5 becomes 2 and -1 becomes 0.
  spinQuiet = std::clamp(v, 0, 2);
}

void UnzipOptionStore::setPrivilege(int v) {
  // 0 becomes 1 and 3 becomes 2, so the record never gets a privilege outside 1..2.
  spinPrivilege = std::clamp(v, 1, 2);
}

std::array<bool*, UnzipOptionStore::kCheckBoxes> UnzipOptionStore::checkBoxes() {
  // KeepUnZipOptions and GetPreviousUnZipOptions both index this one list, so a kept array
  // round-trips whatever the order. The pointers are only valid while this store lives.
  return {&chExtractOnlyNewer,
          &chSpaceToUnderscore,
          &chPromptToOverwrite,
          &chCFlag,
          &chTFlag,
          &chVFlag,
          &chUFlag,
          &chZFlag,
          &chDFlag,
          &chAFlag,
          &chZIFlag,
          &chC_flag,
          &chOFlag};
}

UnzipOptionStore::CheckBoxStates UnzipOptionStore::KeepUnZipOptions() {
  // Fails the build if a box is added to the pointer list without widening CheckBoxStates, or the
  // other way round.
  static_assert(std::tuple_size_v<CheckBoxStates> == kCheckBoxes);
  const auto boxes = checkBoxes();
  CheckBoxStates kept{};
  for (int i = 0; i < kCheckBoxes; ++i)
    kept[std::size_t(i)] = *boxes[std::size_t(i)];
  return kept;
}

void UnzipOptionStore::GetPreviousUnZipOptions(const CheckBoxStates& kept) {
  const auto boxes = checkBoxes();
  for (int i = 0; i < kCheckBoxes; ++i)
    *boxes[std::size_t(i)] = kept[std::size_t(i)];
}

void UnzipOptionStore::Set_UnZipOptions(DCL& record, const std::string& folder,
                                        const std::string& archive) {
  // Booleans are written as 1 or 0 here, unlike the zip record's -1.
  record.extractOnlyNewer = chExtractOnlyNewer ? 1 : 0;
  record.spaceToUnderscore = chSpaceToUnderscore ? 1 : 0;
  record.promptToOverwrite = chPromptToOverwrite ? 1 : 0;
  record.quietLevel = spinQuiet;
  record.toPrintCallback = chCFlag ? 1 : 0;
  record.test = chTFlag ? 1 : 0;
  record.verboseList = chVFlag ? 1 : 0;
  record.update = chUFlag ? 1 : 0;
  record.showComment = chZFlag ? 1 : 0;
  record.keepFolders = chDFlag ? 1 : 0;
  record.overwriteAll = chOFlag ? 1 : 0;
  record.textConvert = chAFlag ? 1 : 0;
  record.zipInfo = chZIFlag ? 1 : 0;
  record.caseInsensitive = chC_flag ? 1 : 0;
  record.privilege = spinPrivilege;
  // The texts are copied into members before data() is taken, so the record's pointers outlive the
  // caller's strings. The next call overwrites them.
  archiveText_ = archive;
  folderText_ = folder;
  record.archivePath = archiveText_.data();
  record.targetFolder = folderText_.data();
}

} // namespace kx::engine
