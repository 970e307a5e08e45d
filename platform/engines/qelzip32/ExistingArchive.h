// The archive a run starts from: its entries with the file extent of each one's local record
// (header, data, data descriptor), so kept entries can be copied byte for byte, and its
// comment. Read through the shared central-directory reader, or, when repairing, found again
// from the local headers alone.
#pragma once

#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <functional>
#include <string>
#include <vector>

namespace kx::zip {

struct OldEntry {
  kx::zipformat::CentralEntry central;
  uint64_t start = 0; // file position of the local header
  uint64_t end = 0;   // just past the data (and its descriptor)
  // Why the record cannot be copied (empty when it can) and the ZE_ code for that. Such an
  // entry may still be deleted or replaced.
  std::string problem;
  int problemCode = 0;
};

struct ExistingArchive {
  kx::zipformat::FileSource file;
  std::vector<OldEntry> entries;
  std::string comment;
  uint64_t preamble = 0; // bytes before the first local header (a self-extractor)
};

// Reads the directory and every entry's extent, checking each local header against its
// central record. Returns 0 or a ZE_ code with detail set when the directory itself cannot
// be read; an entry whose record cannot be copied gets its problem set instead.
int readExisting(const std::string& path, ExistingArchive& out, std::string& detail);

// Whether the entries at the given indices can be copied into a new archive: each record
// sound, and no two of them sharing bytes. Returns 0 or a ZE_ code with detail set.
int checkKept(const std::string& path, const ExistingArchive& archive,
              const std::vector<size_t>& kept, std::string& detail);

// Finds the entries again from their local headers (thorough: at every offset, else walking
// from one record to the next), keeping those whose data decompresses to the recorded CRC.
// report(name, kept, reason) is called for each entry found, in file order.
using RepairReport =
    std::function<void(const std::string& name, bool kept, const std::string& why)>;
int repairExisting(const std::string& path, bool thorough, ExistingArchive& out,
                   std::string& detail, const RepairReport& report);

} // namespace kx::zip
