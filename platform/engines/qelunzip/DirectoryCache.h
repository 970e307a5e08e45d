// The parsed directory of the archive read last, kept between engine calls. A caller that
// extracts chosen entries one call each (the program does, one call per selected row) would
// otherwise read and check a large directory once per entry; with the cache such a call reads
// only the entries it names.
//
// The cache holds one archive, identified by its path and by what fstat says of the open file
// (device, inode, size, modification and change times): any change to the file makes it read
// afresh. It is shared by every thread of the process and guarded by a mutex; what it hands out
// is never changed afterwards.
#pragma once

#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::unzip {

// The one name an include pattern stands for when it holds no wildcard; nothing otherwise.
std::optional<std::string> literalPattern(std::string_view pattern);

// When the cache holds the open archive and every include pattern is a literal name found in
// it (none of them an entry that shares data with another), fills `out` with the archive's
// directory cut down to those entries, in archive order, and returns true. Otherwise false,
// and `out` is untouched.
bool takeCachedSelection(const zipformat::FileSource& source, const std::string& path,
                         const std::vector<std::string>& include, zipformat::Directory& out);

// Keeps `dir`, just read from the open archive, for later calls; `nameOf` gives an entry's
// name as include patterns match it.
void rememberDirectory(const zipformat::FileSource& source, const std::string& path,
                       const zipformat::Directory& dir,
                       const std::function<std::string(const zipformat::CentralEntry&)>& nameOf);

} // namespace kx::unzip
