/* Compiled as C99: the interface header must stay plain C, with the record layout the
 * program relies on (field order, 32-bit booleans, the 60-byte version record). */
#include "engine/Zip32.h"

#include <stddef.h>

#define KX_CHECK(name, cond) typedef char name[(cond) ? 1 : -1]

KX_CHECK(version_record_is_60_bytes, sizeof(ZpVersionRecord) == 60);
KX_CHECK(booleans_follow_the_texts,
         offsetof(ZPOPT, useTempFolder) == 3 * sizeof(char*) &&
             offsetof(ZPOPT, suffixes) == offsetof(ZPOPT, useTempFolder) + 4);
KX_CHECK(twenty_five_flags_then_recursion,
         offsetof(ZPOPT, recursion) == offsetof(ZPOPT, suffixes) + 25 * 4 &&
             offsetof(ZPOPT, repair) == offsetof(ZPOPT, recursion) + 4 &&
             offsetof(ZPOPT, level) == offsetof(ZPOPT, repair) + 4);
KX_CHECK(encryption_supported_is_the_last_flag,
         offsetof(ZPOPT, encryptionSupported) == offsetof(ZPOPT, suffixes) + 24 * 4);
KX_CHECK(command_fields_in_order, offsetof(ZCL, archive) > offsetof(ZCL, count) &&
                                      offsetof(ZCL, names) > offsetof(ZCL, archive));

/* Called from the C++ test so the linker keeps this unit. */
int kxZip32HeaderIsC99(void) {
  ZIPUSERFUNCTIONS cb = {0, 0, 0, 0};
  return cb.print == 0 && ZP_COMMENT_BUFFER_SIZE == 65536;
}
