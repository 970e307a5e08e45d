/* Compiled as C99: the unzip engine's interface header must stay plain C, with the record
 * layout both sides rely on (switches as 32-bit integers in their order, then the two paths;
 * the six callbacks before the summary fields; four-byte version numbers). */
#include "engine/UnZip32.h"

#include <stddef.h>

#define KX_CHECK(name, cond) typedef char name[(cond) ? 1 : -1]

KX_CHECK(switches_are_32_bit_in_order,
         sizeof(((DCL*)0)->extractOnlyNewer) == 4 && offsetof(DCL, extractOnlyNewer) == 0 &&
             offsetof(DCL, verboseList) == 6 * 4 && offsetof(DCL, keepFolders) == 9 * 4 &&
             offsetof(DCL, privilege) == 14 * 4);
KX_CHECK(paths_follow_the_switches,
         offsetof(DCL, archivePath) > offsetof(DCL, privilege) &&
             offsetof(DCL, targetFolder) == offsetof(DCL, archivePath) + sizeof(char*));
KX_CHECK(callbacks_come_first_in_order,
         offsetof(USERFUNCTIONS, print) == 0 &&
             offsetof(USERFUNCTIONS, sound) == sizeof(void (*)(void)) &&
             offsetof(USERFUNCTIONS, service) == 5 * sizeof(void (*)(void)));
KX_CHECK(summary_follows_the_callbacks,
         offsetof(USERFUNCTIONS, totalSizeComp) == 6 * sizeof(void (*)(void)) &&
             offsetof(USERFUNCTIONS, numMembers) == offsetof(USERFUNCTIONS, totalSizeComp) + 24 &&
             offsetof(USERFUNCTIONS, cchComment) == offsetof(USERFUNCTIONS, numMembers) + 8);
KX_CHECK(version_numbers_are_four_bytes,
         sizeof(UzVersionNumber) == 4 &&
             offsetof(UzVersionRecord, windll) == offsetof(UzVersionRecord, unzip) + 4);

/* Called from the C++ test, so a run also shows the header compiled as C. */
int kxUnZip32HeaderIsC99(void) {
  USERFUNCTIONS callbacks = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  DCL options = {0};
  return callbacks.print == 0 && options.archivePath == 0 && UZ_ERR_ABORTED == 10;
}
