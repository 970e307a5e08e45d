/*
 * Writing creates any missing parent folders and truncates the file before writing; reading
 * streams the whole file buffer into a string.
 */
#include "support/Files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kxtest {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Checked after the write, so a failed open and a short write both end in the exception.
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace kxtest
