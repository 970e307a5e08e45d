#pragma once
// The folders the program fixes at start-up, and the file system operations it uses on them.
//
// Paths are UTF-8 text in native syntax: "/" between names, folders carry a trailing "/".
// Nothing here uses Qt, so the engines' side could use it too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::fs {

// --- special folders -------------------------------------------------------------------------

// The running executable's own path (the program file).
std::string programFile();

// The folder of the running executable, with a trailing "/".
std::string programFolder();

// The stand-in for the Windows folder: $KESTRIX_WINDIR when set, else $XDG_CACHE_HOME/kestrix/
// (~/.cache/kestrix/ without XDG_CACHE_HOME), with a trailing "/". The folder is created when
// missing; nothing is returned when it cannot be found or created (or the variable that
// names it is set but empty).
std::optional<std::string> windowsFolder();

// The stand-in for the system folder: $KESTRIX_SYSDIR when set, else "system/" beside the
// program, with a trailing "/". Nothing when it cannot be determined (a set but empty
// KESTRIX_SYSDIR). The folder need not exist.
std::optional<std::string> systemFolder();

// --- attributes ------------------------------------------------------------------------------

// Attribute bits as the program tests them. Linux has no such bits; they are derived:
// read-only = the owner cannot write; hidden = the name starts with "."; directory; archive =
// a regular file; system = neither file nor folder (socket, fifo, device). A symbolic link
// carries SymLink, which lies outside AnyFile, so walks that keep to AnyFile skip links (and
// never follow them).
enum Attr : std::uint32_t {
  ReadOnly = 0x01,
  Hidden = 0x02,
  System = 0x04,
  VolumeLabel = 0x08, // never set on Linux; accepted in masks
  Directory = 0x10,
  Archive = 0x20,
  SymLink = 0x400,
};
inline constexpr std::uint32_t AnyFile = 0x3F;
inline constexpr std::uint32_t InvalidAttributes = 0xFFFFFFFF;

// The attributes of `path` (a trailing "/" is allowed); InvalidAttributes when it does not
// exist. A symbolic link reports SymLink plus Directory when it points at a folder; a broken
// link reports SymLink only.
std::uint32_t attributes(const std::string& path);

// True when every bit of `attr` lies within `mask`.
inline bool within(std::uint32_t attr, std::uint32_t mask) {
  return (attr & mask) == attr;
}

// Sets what can be set of the attributes: ReadOnly clears the owner's write permission,
// its absence restores it. Other bits are ignored. False when the path does not exist or the
// permission cannot be changed. Links are not followed.
bool setAttributes(const std::string& path, std::uint32_t attr);

// --- enumeration -----------------------------------------------------------------------------

struct Entry {
  std::string name; // the name alone, no folder, no trailing "/"
  std::uint32_t attr = 0;
  std::uint64_t size = 0;    // bytes, 0 for folders
  std::int64_t modified = 0; // seconds since 1970 (UTC)
};

// The entries of `folder` whose names match `pattern` (wildcards "*" and "?", letter case
// ignored; "*.*" and "*" match every name) and that the mask admits: an entry is listed when
// its Hidden, System, VolumeLabel and Directory bits all lie within `mask` (ReadOnly and
// Archive never hide an entry). Links are listed (with SymLink) when their other bits pass;
// callers that walk trees test within(attr, AnyFile) to skip them. "." and ".." are never
// listed. Sorted by name. Empty when the folder cannot be read.
std::vector<Entry> enumerate(const std::string& folder, const std::string& pattern = "*",
                             std::uint32_t mask = AnyFile);

// Every entry of `folder` with only what a folder walk needs: the name and its kind, one of
// Directory, Archive (a regular file), System (fifo, socket, device) or SymLink (alone: the link
// is not resolved), plus Hidden; never ReadOnly, size or time. The file system mostly tells the
// kind along with the name, so most entries cost no stat; a walk over a large tree is several
// times faster than with enumerate(). "." and ".." are never listed. Sorted by name. Empty when
// the folder cannot be read.
std::vector<Entry> enumerateKinds(const std::string& folder);

// True when the name matches the wildcard pattern as enumerate() matches it.
bool matchesPattern(const std::string& name, const std::string& pattern);

// --- existence, creation, deletion ------------------------------------------------------------

bool exists(const std::string& path);       // anything, links included (not followed)
bool fileExists(const std::string& path);   // a file that is not a folder (links followed)
bool folderExists(const std::string& path); // a folder (links followed)

// Creates the folder and every missing parent. True when the folder exists afterwards.
bool createFolders(const std::string& path);

// Removes an empty folder. False when it is not empty, missing or not removable.
bool removeFolder(const std::string& path);

// Deletes one file or symbolic link (never a folder; a link is removed, not followed).
bool deleteFile(const std::string& path);

// Deletes a file; when that fails, resets its attributes to Archive alone (writable) and tries
// once more. True when the file is gone.
bool deleteFileResettingAttributes(const std::string& path);

// --- short paths -----------------------------------------------------------------------------

// The blank-free form of a path for outside programs' command lines: a missing path gives "",
// a path without blanks is returned unchanged, a path with a blank gets an alias (a symbolic
// link in a per-user alias folder whose own path holds no blank) naming the same file or
// folder, keeping its last name's extension and a trailing "/". When no alias can be made the
// path is returned unchanged.
std::string shortPath(const std::string& path);

} // namespace kx::fs
