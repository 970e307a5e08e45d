// A fresh folder under the system's temporary folder, removed with everything in it when the
// test is done (also when it failed half-way), whatever permissions the test left inside.
#pragma once

#include <filesystem>
#include <string>

namespace kxtest {

namespace fs = std::filesystem;

class TempDir {
public:
  explicit TempDir(const std::string& prefix = "kxtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path operator/(const std::string& name) const { return path / name; }

  fs::path path;
};

} // namespace kxtest
