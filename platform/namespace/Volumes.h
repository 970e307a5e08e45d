#pragma once
// The machine's volumes as the drives folder lists them: the root file system first, then every
// other mount of a real file system (disks, removable media, network shares), each once. Kernel
// and container plumbing (proc, sysfs, cgroups, tmpfs, overlay layers, snap loop images) is not
// a volume a user keeps files on and is left out.

#include <string>
#include <string_view>
#include <vector>

namespace kx::ns {

struct Volume {
  std::string root; // mount point with a trailing "/"
  std::string type; // file system type as the mount table names it
};

// The volumes of a mount table in /proc/self/mounts form (device, mount point, type, ...; blanks
// in fields escaped as octal "\040"). "/" is always the first volume, mounted or not.
std::vector<Volume> volumesFromMountTable(std::string_view table);

// The volumes of the running system.
std::vector<Volume> systemVolumes();

} // namespace kx::ns
