/*
 * Reads the system's mount table and reduces it to the volumes the drives folder lists.
 * systemVolumes reads /proc/self/mounts whole and hands the text to volumesFromMountTable. That
 * function takes the first three fields of each line, decodes octal escapes in the mount point and
 * gives it a trailing "/". It keeps a mount only when isRealType accepts its type and
 * inSystemPlace rejects its place, then sorts the mounts behind "/".
 */
#include "platform/namespace/Volumes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kx::ns {
namespace {

// File systems that hold a user's files.
const char* const kRealTypes[] = {
    "ext2", "ext3",  "ext4",  "xfs",  "btrfs", "zfs",     "f2fs",     "jfs",     "reiserfs",
    "vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfs",      "hfsplus", "iso9660",
    "udf",  "nfs",   "nfs4",  "cifs", "smb3",  "9p",      "virtiofs", "bcachefs"};

// FUSE mounts are real shares (sshfs, rclone, ...) except these helpers of the desktop.
const char* const kFuseHelpers[] = {"fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs",
                                    "fuse.snapfuse"};

// Places where the system keeps its own mounts, even of real file systems.
const char* const kSystemPlaces[] = {
    "/proc/",    "/sys/", "/dev/", "/run/", "/snap/", "/var/lib/docker/", "/var/lib/containers/",
    "/boot/efi/"};

// Any "fuse." type counts unless it is a listed desktop helper, so "fuse.sshfs" is kept; other
// types must appear in kRealTypes, so "tmpfs" is dropped.
bool isRealType(const std::string& type) {
  if (type.rfind("fuse.", 0) == 0)
    return std::find(std::begin(kFuseHelpers), std::end(kFuseHelpers), type) ==
           std::end(kFuseHelpers);
  return std::find(std::begin(kRealTypes), std::end(kRealTypes), type) != std::end(kRealTypes);
}

// This is checked before the prefix list, where "/run/" would drop it: "/run/media/u/STICK/" is
// kept, "/run/user/1000/" is not. Roots end in "/", so "/sys/" does not match "/system/".
bool inSystemPlace(const std::string& root) {
  // Removable media mount under /run/media/<user>/ on many desktops.
  if (root.rfind("/run/media/", 0) == 0)
    return false;
  return std::any_of(std::begin(kSystemPlaces), std::end(kSystemPlaces),
                     [&](const char* p) { return root.rfind(p, 0) == 0; });
}

// A backslash followed by three octal digits, the first 0–3, becomes one byte: "\040" gives
// 0*64+4*8+0 = 32, a blank. Any other backslash is copied as it stands.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The size test guarantees that three characters follow the backslash.
    if (text[i] == '\\' && text.size() - i > 3 && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace

std::vector<Volume> volumesFromMountTable(std::string_view table) {
  // "/" is seeded with an empty type, so it is first even when the table has no line for it; a
  // line for "/" only fills in its type.
  std::vector<Volume> out{{"/", ""}};
  std::istringstream lines{std::string(table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    // Lines with fewer than three fields are skipped.
    if (!(fields >> device >> point >> type))
      continue;
    std::string root = unescape(point);
    if (root.empty() || root[0] != '/')
      continue;
    // "/mnt/data" becomes "/mnt/data/", so equality and prefix tests compare like with like.
    if (root.back() != '/')
      root += '/';
    if (root == "/") {
      out[0].type = type;
      continue;
    }
    if (!isRealType(type) || inSystemPlace(root))
      continue;
    // A repeated mount point keeps the position of its first line and takes the type of its last.
    const auto same = [&](const Volume& v) { return v.root == root; };
    // A later mount over the same point hides the earlier one.
    if (auto it = std::find_if(out.begin(), out.end(), same); it != out.end())
      it->type = type;
    else
      out.push_back({root, type});
  }
  // Sorting from the second element keeps "/" first; the rest are ordered bytewise by root.
  std::sort(out.begin() + 1, out.end(),
            [](const Volume& a, const Volume& b) { return a.root < b.root; });
  return out;
}

std::vector<Volume> systemVolumes() {
  // If the file cannot be read, the text is empty and the result holds only "/".
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return volumesFromMountTable(text.str());
}

} // namespace kx::ns
