// Whole-file reads and writes for tests.
#pragma once

#include <filesystem>
#include <string>

namespace kxtest {

// Writes `bytes` as the whole file, making its folders first. Throws when it cannot.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The whole file; "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

} // namespace kxtest
