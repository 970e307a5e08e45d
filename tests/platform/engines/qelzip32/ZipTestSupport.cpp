/*
 * Support for the engine tests: seeded data generators, folder listings, a runZip driver and
 * checks that run python3, unzip, 7zz and bsdtar through the shell. runZip stores the result, the
 * setup, the calling thread and a service counter in file-scope state, because the callbacks it
 * installs through ZpInit receive no context pointer. The callbacks write into that state only
 * while ZpArchive runs, and runZip clears the pointers afterwards, so runs must not overlap.
 */
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace kxtest {

// Sets both access and modification time to t whole seconds.
void setMtime(const fs::path& p, int64_t t) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = time_t(t);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

// Lists top-level names only and sorts them, so comparisons do not depend on directory order.
std::vector<std::string> listFolder(const fs::path& p) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(p))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The output depends only on the seed. The last word may be cut so the length is exactly n.
std::string textData(size_t n, unsigned seed) {
  static const char* words[] = {"alpha ", "beta ",   "gamma ", "delta\n",  "archive ",
                                "entry ", "folder ", "zip\n",  "kestrix ", "0123 "};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n)
    s += words[rng() % 10];
  s.resize(n);
  return s;
}

// Each byte is the low 8 bits of one mt19937 output.
std::string randomData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s)
    c = char(rng());
  return s;
}

// memset zeroes every field, so all options start off before the level character, such as '6', is
// set.
ZPOPT clearOptions(char level) {
  ZPOPT o;
  std::memset(&o, 0, sizeof o);
  o.level = level;
  return o;
}

// rootFolder points into root's buffer, so root must outlive the options and the run.
ZPOPT walkOptions(std::string& root, char level) {
  ZPOPT o = clearOptions(level);
  o.recursion = 1;
  o.rootFolder = root.data();
  return o;
}

bool contains(const std::vector<std::string>& lines, const std::string& needle) {
  for (auto& l : lines)
    if (l.find(needle) != std::string::npos)
      return true;
  return false;
}

std::string RunResult::text() const {
  std::string t;
  for (auto& l : lines)
    t += l + "\n";
  return t;
}

namespace {
RunResult* current = nullptr;
RunSetup* currentSetup = nullptr;
std::thread::id callingThread;
int serviceIndex = 0;

// Removes every newline, so "a\nb" is stored as "ab", and reports the full length as printed.
int onPrint(char* text, unsigned long length) {
  if (std::this_thread::get_id() != callingThread)
    current->allOnCallingThread = false;
  std::string line(text, length);
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  current->lines.push_back(line);
  return int(length);
}

// Records the comment the engine offers and, unless keepComment is set, copies the setup's comment
// over it, which must fit the engine's buffer.
char* onComment(char* buffer) {
  if (std::this_thread::get_id() != callingThread)
    current->allOnCallingThread = false;
  if (currentSetup) {
    currentSetup->commentSeen = buffer;
    if (!currentSetup->keepComment)
      std::strcpy(buffer, currentSetup->comment.c_str());
  }
  return buffer;
}

// Returns 1 when no password is set and 0 after copying one. snprintf truncates it to size.
int onPassword(char* buffer, int size, const char*, const char*) {
  if (!currentSetup || currentSetup->password.empty())
    return 1;
  std::snprintf(buffer, size_t(size), "%s", currentSetup->password.c_str());
  return 0;
}

// Calls are numbered from 0 in each run. At index stopAtService, the call runs atService and
// continues (returns 0) if atService is set, and otherwise returns 1 to stop the run. For example,
// stopAtService 5 acts on the sixth call.
int onService(const char* name, uint64_t) {
  if (std::this_thread::get_id() != callingThread)
    current->allOnCallingThread = false;
  current->serviced.push_back(name);
  int index = serviceIndex++;
  if (currentSetup && currentSetup->stopAtService == index) {
    if (currentSetup->atService) {
      currentSetup->atService(index, name);
      return 0;
    }
    return 1;
  }
  return 0;
}
} // namespace

RunResult runZip(const ZPOPT& options, const std::string& archive,
                 const std::vector<std::string>& names, RunSetup* setup) {
  RunResult r;
  current = &r;
  currentSetup = setup;
  callingThread = std::this_thread::get_id();
  serviceIndex = 0;
  ZPOPT o = options;
  // If the options are refused, r keeps its default code and the engine never runs.
  if (!ZpSetOptions(&o)) {
    ADD_FAILURE() << "options refused";
    return r;
  }
  ZIPUSERFUNCTIONS cb{onPrint, onComment, onPassword, onService};
  ZpInit(&cb);
  // Writable copies give the engine char pointers without touching the caller's strings, and they
  // live until ZpArchive returns.
  std::vector<std::string> copies = names;
  std::vector<char*> ptrs;
  for (auto& c : copies)
    ptrs.push_back(c.data());
  std::string a = archive;
  ZCL cmd{int32_t(ptrs.size()), a.data(), ptrs.empty() ? nullptr : ptrs.data()};
  r.code = ZpArchive(cmd);
  current = nullptr;
  currentSetup = nullptr;
  return r;
}

std::map<std::string, std::string> pythonContents(const fs::path& archive, const std::string& pwd) {
  // Each entry as: name length, name, content length, content (hex), one per line.
  std::string script = "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None\n"
                       "if pwd: z.setpassword(pwd)\n"
                       "bad = z.testzip()\n"
                       "print('BAD' if bad else 'GOOD', bad)\n"
                       "for i in z.infolist():\n"
                       "    d = z.read(i)\n"
                       "    assert len(d) == i.file_size\n"
                       "    print(i.filename.encode().hex(), d.hex())\n";
  std::string cmd = "python3 -c " + quote(script) + " " + quote(archive.string());
  if (!pwd.empty())
    cmd += " " + quote(pwd);
  Command c = shell(cmd);
  std::map<std::string, std::string> out;
  EXPECT_EQ(c.status, 0) << c.output;
  // A failed script yields an empty map.
  if (c.status != 0)
    return out; // a traceback, not entries
  std::istringstream in(c.output);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 4), "GOOD") << c.output.substr(0, 2000);
  // Turns two hex digits into one byte, so "6869" becomes "hi". An odd trailing digit is dropped.
  auto unhex = [](const std::string& h) {
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
      s += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
  };
  for (std::string line; std::getline(in, line);) {
    size_t sp = line.find(' ');
    if (sp == std::string::npos)
      continue;
    out[unhex(line.substr(0, sp))] = unhex(line.substr(sp + 1));
  }
  return out;
}

void expectPeersAccept(const fs::path& archive, const std::string& pwd) {
  std::string a = quote(archive.string());
  Command u = shell("unzip -t -qq " + (pwd.empty() ? "" : "-P " + quote(pwd) + " ") + a);
  EXPECT_EQ(u.status, 0) << "unzip -t: " << u.output;
  Command s = shell("7zz t -bd -p" + quote(pwd) + " " + a);
  EXPECT_EQ(s.status, 0) << "7zz t: " << s.output;
  Command b = shell("bsdtar -tf " + a + " > /dev/null");
  EXPECT_EQ(b.status, 0) << "bsdtar -tf: " << b.output;
}

} // namespace kxtest
