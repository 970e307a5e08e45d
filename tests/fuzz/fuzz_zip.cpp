// libFuzzer target for the archive writer on existing archives it did not make. The first
// two input bytes choose the run (delete, update, comment, repair, add; level; whether a
// callback stops or throws part-way) and the rest is the existing archive. The engine runs
// on 2 worker threads. Findings: crashes, hangs, sanitizer reports, runaway allocations, and
// two broken promises, which abort:
//  - a run that fails leaves the archive byte-identical and no file behind it;
//  - a run that succeeds and changes the archive writes one whose every local header agrees
//    with its central record and whose records do not overlap, as the format reader sees it
//    (a run with nothing to change leaves the archive as it was, whatever it holds).
#include "engine/Zip32.h"
#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace kx::zipformat;

namespace {

// What the callbacks do in this run; set before each run (the C callbacks carry no context).
struct Script {
  int throwAtPrint = -1;  // the print call (0-based) that throws
  int stopAtService = -1; // the service call that answers "stop"
  int prints = 0, services = 0;
  std::string comment;
};
Script script;

int print(char*, unsigned long len) {
  if (script.prints++ == script.throwAtPrint)
    throw std::runtime_error("print failed");
  return int(len);
}
char* comment(char* buf) {
  std::memcpy(buf, script.comment.data(), script.comment.size());
  buf[script.comment.size()] = '\0';
  return buf;
}
int service(const char*, uint64_t) {
  return script.services++ == script.stopAtService ? 1 : 0;
}

std::string readAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    out.append(buf, n);
  std::fclose(f);
  return out;
}

size_t filesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    ::closedir(d);
  }
  return n;
}

// A folder of its own for the whole fuzzing process, removed when the process ends normally.
struct ScratchFolder {
  explicit ScratchFolder(std::string tmpl) : path(::mkdtemp(tmpl.data())) {}
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void broken(const char* promise) {
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

void checkWritten(const std::string& path) {
  std::string bytes = readAll(path);
  MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Directory dir;
  if (readDirectory(src, dir) != Error::Ok)
    broken("the written archive's directory reads");
  for (const CentralEntry& e : dir.entries) {
    LocalHeader lh;
    if (readLocalHeader(src, dir, e, lh) != Error::Ok || lh.rawName != e.rawName ||
        lh.method != e.method)
      broken("every written local header agrees with its central record");
  }
  for (bool overlap : findOverlaps(dir))
    if (overlap)
      broken("written records do not overlap");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("KESTRIX_ZIP_THREADS", "2", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  // Scratch in memory: every successful run flushes the new archive to disk.
  static const ScratchFolder scratch("/dev/shm/kx_fuzz_zip_XXXXXX");
  static const std::string folder = [] {
    FILE* src = std::fopen((scratch.path + "/a.txt").c_str(), "wb");
    std::fputs("a new text for the archive, a new text for the archive\n", src);
    std::fclose(src);
    return scratch.path;
  }();
  static std::string archive = folder + "/x.zip";
  static std::string added = folder + "/a.txt";
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
  {
    FILE* f = std::fopen(archive.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  uint8_t op = data[0], param = data[1];

  ZPOPT o{};
  o.level = char('0' + param % 10);
  o.junkFolders = -1;
  std::string deleteName;
  script = Script{};
  switch (op % 6) {
  case 0:
    o.deleteEntries = -1;
    break;
  case 1:
    o.update = -1;
    break;
  case 2:
    o.comment = -1;
    script.comment = input.substr(0, param);
    break;
  case 3:
    o.repair = 1;
    break;
  case 4:
    o.repair = 2;
    break;
  default:
    break; // add
  }
  if (op & 0x08)
    script.throwAtPrint = (op >> 4) & 3;
  if (op & 0x40)
    script.stopAtService = (op >> 4) & 1;
  static const char* patterns[] = {"*", "a.txt", "d/*", "*.h", "link", "big", "*[!a]*"};
  std::string name = o.deleteEntries ? patterns[(param >> 4) % 7] : added;
  std::string path = archive;
  char* names[] = {name.data()};
  ZCL cmd{o.repair && op % 2 ? 0 : 1, path.data(), names};
  if (o.comment)
    cmd.count = 0;
  ZpSetOptions(&o);
  ZIPUSERFUNCTIONS cb{print, comment, nullptr, service};
  ZpInit(&cb);
  int rc = ZpArchive(cmd);

  if (filesIn(folder) != 2)
    broken("no file is left behind");
  // A successful run that had nothing to change leaves the archive as it was, whatever it
  // holds; one that wrote must have written a sound archive.
  bool untouched = readAll(archive) == input;
  if (rc != ZE_OK && !untouched)
    broken("a failed run leaves the archive as it was");
  if (rc == ZE_OK && !untouched)
    checkWritten(archive);
  return 0;
}
