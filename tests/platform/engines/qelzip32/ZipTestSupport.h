// Shared helpers of the zip engine tests: a scratch folder, file makers, a run of the engine
// through its C interface with the printed lines and service calls recorded, and the peer
// tools that check what it wrote. Folders, whole files and peer runs come from tests/support.
#pragma once

#include "engine/Zip32.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kxtest {

namespace fs = std::filesystem;

struct ScratchDir : TempDir {
  ScratchDir() : TempDir("kxzip") {}
};

// Sets a file's modification time to t (Unix seconds).
void setMtime(const fs::path& p, int64_t t);
// Names in a folder, sorted (hidden ones included).
std::vector<std::string> listFolder(const fs::path& p);
// Text-like and random test data of n bytes, the same for the same seed.
std::string textData(size_t n, unsigned seed);
std::string randomData(size_t n, unsigned seed);

// Options with everything clear and the given level.
ZPOPT clearOptions(char level = '6');
// Options that walk the named folders recursively, with names stored relative to `root` (the
// text must outlive the options, which point into it).
ZPOPT walkOptions(std::string& root, char level = '6');

struct RunResult {
  int code = -1;
  std::vector<std::string> lines;    // printed lines, line feeds removed
  std::vector<std::string> serviced; // names passed to the service callback
  bool allOnCallingThread = true;
  std::string text() const; // all lines joined with "\n"
};

struct RunSetup {
  std::string comment;      // put into the comment buffer unless keepComment
  bool keepComment = false; // leave the buffer as it arrived
  std::string commentSeen;  // what the buffer held when asked (filled by run)
  std::string password;     // empty: the password callback refuses
  int stopAtService = -1;   // the service call (0-based) that answers non-zero
  // Called at that service call instead of stopping, when set.
  void (*atService)(int index, const char* name) = nullptr;
};

// True when one of the printed lines holds `needle`.
bool contains(const std::vector<std::string>& lines, const std::string& needle);

RunResult runZip(const ZPOPT& options, const std::string& archive,
                 const std::vector<std::string>& names, RunSetup* setup = nullptr);

// Every entry of an archive as python's zipfile reads it: name -> content. testzip() must
// report nothing; fails the current test otherwise. pwd is the password for encrypted ones.
std::map<std::string, std::string> pythonContents(const fs::path& archive,
                                                  const std::string& pwd = "");
// unzip -t, 7zz t and bsdtar -tf all accept the archive.
void expectPeersAccept(const fs::path& archive, const std::string& pwd = "");

} // namespace kxtest
