// Runs the real engine through its C interface and records every callback. Folders, whole
// files and peer runs come from tests/support.
#pragma once

#include "engine/UnZip32.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {

namespace fs = std::filesystem;

// Holds one entry as the entry callback reports it, in the callback's argument order; the unnamed
// char argument that comes between minute and name is not kept.
struct ListedEntry {
  uint64_t size, packed;
  unsigned factor, f1, f2, f3, hour, minute;
  std::string name, method;
  unsigned long crc;
  char encrypted;
};

// Each unzip call fills one Recorder, which the capture-less callbacks reach only through
// current().
struct Recorder {
  std::vector<std::string> lines;
  std::vector<ListedEntry> entries;
  // The password callback returns 1 (no password) once the number of questions exceeds the number
  // of answers.
  std::vector<std::string> passwords;    // answers, used in order; then "no password"
  std::vector<std::string> passwordAsks; // entry names asked for
  int replaceAnswer = 1;
  std::vector<std::string> replaceAsks;
  // With stopAfter = 2, the first two service calls return 0 and the third returns 1; the default
  // of -1 never stops.
  int stopAfter = -1; // service callback answers 1 after this many entries
  std::vector<std::string> serviced;
  // Copied from the USERFUNCTIONS block after Wiz_SingleEntryUnzip returns.
  uint64_t numMembers = 0, totalSize = 0, totalSizeComp = 0; // the record's summary afterwards

  bool printed(const std::string& needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos)
        return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& l : lines)
      s += l + "\n";
    return s;
  }
};

// This is one process-wide slot, so only the most recently bound Recorder receives callbacks, and
// it must outlive the unzip call.
inline Recorder*& current() {
  static Recorder* r = nullptr;
  return r;
}

// The lambdas capture nothing so they convert to plain function pointers; binding the Recorder
// here must happen before the engine can call them.
inline USERFUNCTIONS callbacksFor(Recorder& r) {
  current() = &r;
  USERFUNCTIONS f{};
  // The text is taken by length, not up to a terminator, and each call becomes its own element of
  // lines, so split output stays split.
  f.print = [](char* text, unsigned long len) {
    current()->lines.emplace_back(text, len);
    return int(len);
  };
  f.replace = [](char* name) {
    current()->replaceAsks.emplace_back(name);
    return current()->replaceAnswer;
  };
  f.password = [](char* buf, int size, const char*, const char* name) {
    Recorder& r = *current();
    r.passwordAsks.emplace_back(name);
    // This is the zero-based index of this question, so the first question uses passwords[0] and
    // the second uses passwords[1].
    size_t used = r.passwordAsks.size() - 1;
    if (used >= r.passwords.size())
      return 1;
    // The answer is cut to size-1 bytes to leave room for the terminator: with size 4, "secret"
    // becomes "sec".
    std::string pw = r.passwords[used].substr(0, size_t(size - 1));
    std::copy(pw.begin(), pw.end(), buf);
    buf[pw.size()] = 0;
    return 0;
  };
  f.entry = [](uint64_t u, uint64_t c, unsigned p, unsigned f1, unsigned f2, unsigned f3,
               unsigned h, unsigned m, char, const char* name, const char* method,
               unsigned long crc, char enc) {
    current()->entries.push_back({u, c, p, f1, f2, f3, h, m, name, method, crc, enc});
  };
  f.service = [](const char* name, uint64_t) {
    Recorder& r = *current();
    r.serviced.emplace_back(name);
    // A stop is requested once the count of serviced names, including this one, passes stopAfter.
    return (r.stopAfter >= 0 && int(r.serviced.size()) > r.stopAfter) ? 1 : 0;
  };
  return f;
}

enum class Mode { List, Extract, Test, Comment, ZipInfo };

struct Options {
  Mode mode = Mode::Extract;
  bool keepFolders = true;
  bool overwrite = false;
  bool prompt = false;
  bool update = false;
  bool freshen = false;
  bool caseInsensitive = false;
  bool textConvert = false;
  bool spaceToUnderscore = false;
  bool toPrint = false;
  int quiet = 0;
  std::vector<std::string> include;
};

// DCL holds raw char pointers, so a, t and the copied include strings must stay alive until the
// engine call returns; copying include is what gives non-const data().
inline int unzip(const fs::path& archive, const fs::path& target, Recorder& rec,
                 const Options& o = {}) {
  DCL d{};
  d.quietLevel = o.quiet;
  d.test = o.mode == Mode::Test;
  d.verboseList = o.mode == Mode::List;
  d.showComment = o.mode == Mode::Comment;
  d.zipInfo = o.mode == Mode::ZipInfo;
  d.spaceToUnderscore = o.spaceToUnderscore;
  d.toPrintCallback = o.toPrint;
  d.keepFolders = o.keepFolders;
  d.overwriteAll = o.overwrite;
  d.promptToOverwrite = o.prompt;
  d.update = o.update;
  d.extractOnlyNewer = o.freshen;
  d.caseInsensitive = o.caseInsensitive;
  d.textConvert = o.textConvert;
  d.privilege = 1;
  std::string a = archive.string(), t = target.string();
  d.archivePath = a.data();
  d.targetFolder = t.data();
  std::vector<std::string> inc = o.include;
  std::vector<char*> incp;
  for (auto& s : inc)
    incp.push_back(s.data());
  USERFUNCTIONS f = callbacksFor(rec);
  // An empty include list passes a null array with a count of zero.
  int result = Wiz_SingleEntryUnzip(int(incp.size()), incp.empty() ? nullptr : incp.data(), 0,
                                    nullptr, &d, &f);
  rec.numMembers = f.numMembers;
  rec.totalSize = f.totalSize;
  rec.totalSizeComp = f.totalSizeComp;
  return result;
}

// Bytes that do not compress, the same for the same seed.
inline std::string noiseBytes(uint32_t seed, size_t size) {
  std::string bytes;
  bytes.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += char(seed >> 24);
  }
  return bytes;
}

// Regular files under dir, relative name to content.
inline std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> found;
  if (!fs::exists(dir))
    return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      found[fs::relative(entry.path(), dir).string()] = readFile(entry.path());
  return found;
}

} // namespace kxtest
