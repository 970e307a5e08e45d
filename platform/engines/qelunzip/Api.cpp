// The exported C functions of libqelunzip.so.
#include "engine/UnZip32.h"

#include "platform/engines/qelunzip/Run.h"

#include <new>
#include <zlib.h>

#define KX_EXPORT __attribute__((visibility("default")))

extern "C" KX_EXPORT int Wiz_SingleEntryUnzip(int incCount, char** incNames, int excCount,
                                              char** excNames, DCL* options,
                                              USERFUNCTIONS* callbacks) {
  if (!options)
    return UZ_ERR_PARAM;
  try {
    if (callbacks) {
      callbacks->totalSizeComp = callbacks->totalSize = callbacks->compFactor =
          callbacks->numMembers = 0;
      callbacks->cchComment = 0;
    }
    kx::unzip::UnzipRun run(incCount, incNames, excCount, excNames, *options, callbacks);
    return run.run();
  } catch (const std::bad_alloc&) {
    return UZ_ERR_MEMORY;
  } catch (...) {
    // Nothing may cross the C interface; an unexpected error (a callback that threw) is not a
    // damaged archive.
    return UZ_ERR_INTERNAL;
  }
}

extern "C" KX_EXPORT const UzVersionRecord* UzpVersion(void) {
  static const UzVersionRecord record = {0x6,          "",           "12 Dec 2026",
                                         ZLIB_VERSION, {2, 0, 0, 0}, {2, 0, 0, 0}};
  return &record;
}
