// Whether an entry's local header and data descriptor say the same as its central record.
// Readers that trust different copies see different archives (one name listed, another
// written), so a disagreement marks the entry as damaged; the central record stays the one
// that counts.
#pragma once

#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <string>

namespace kx::zipformat {

// The first field in which the local header differs from the central record: "name",
// "method", "encryption", "CRC", "compressed size" or "size" (the last three only where the
// local header carries them, i.e. without a data descriptor). Empty when they agree.
std::string localHeaderDisagreement(const CentralEntry& e, const LocalHeader& lh);

// For an entry whose local header announces a data descriptor: "CRC" or "sizes" when the
// descriptor after the data differs from the central record in either of its layouts (with or
// without signature, 4- or 8-byte sizes). Empty when it agrees or when no descriptor follows
// the data (the next record starts right there).
std::string descriptorDisagreement(const Source& src, const Directory& dir, const CentralEntry& e,
                                   const LocalHeader& lh);

} // namespace kx::zipformat
