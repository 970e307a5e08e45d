/*
 * The constructor has mkdtemp create a uniquely named folder; the destructor first gives the owner
 * back full rights on every folder in the tree and then removes the tree, ignoring errors.
 */
#include "support/TempDir.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace kxtest {

TempDir::TempDir(const std::string& prefix) {
  const std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the trailing X's in place, so it needs a writable, nul-terminated copy of the
  // pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  path = name.data();
}

TempDir::~TempDir() {
  // Every error goes into ec, so the destructor does not throw while a failed test is unwinding.
  std::error_code ec;
  // A test may have taken the write permission from a folder inside; give it back first.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator visits only what is inside the folder, so the top folder gets its rights back
  // separately before removal.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

} // namespace kxtest
