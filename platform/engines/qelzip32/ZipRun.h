// One ZpArchive call: reads the archive as it is, plans what changes, writes the new archive
// through ArchiveFile and reports through the callbacks, on the calling thread, in entry order.
#pragma once

#include "engine/Zip32.h"

namespace kx::zip {

// options' texts must stay valid for the call. Returns a ZE_ code; throws nothing, whatever a
// callback throws.
int runArchive(const ZCL& command, const ZPOPT& options,
               const ZIPUSERFUNCTIONS& callbacks) noexcept;

} // namespace kx::zip
