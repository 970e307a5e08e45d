// libFuzzer target for the archive reader: any bytes go through the directory reader, the
// local-header reader, every decoder (as a test run would) and name sanitising in memory,
// then through the engine's C interface as a file: listing, testing and extracting into a
// scratch folder, with two engine threads. Crashes, hangs, sanitizer reports and runaway
// allocations are findings.
#include "engine/UnZip32.h"
#include "platform/engines/qelunzip/Decoder.h"
#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Names.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kx::zipformat;

namespace {

int quietPrint(char*, unsigned long len) {
  return int(len);
}
int givePassword(char* buf, int size, const char*, const char*) {
  std::snprintf(buf, size_t(size), "pw");
  return 0;
}
int replaceAll(char*) {
  return 1;
}

void inMemory(const uint8_t* data, size_t size) {
  MemorySource src(data, size);
  Directory dir;
  if (readDirectory(src, dir) != Error::Ok)
    return;
  findOverlaps(dir);
  size_t n = 0;
  for (const CentralEntry& e : dir.entries) {
    if (++n > 64)
      break;
    sanitizeName(e.name, isWindowsLikeHost(e.host()));
    e.isDirectory();
    e.modificationTime();
    LocalHeader lh;
    if (readLocalHeader(src, dir, e, lh) != Error::Ok)
      continue;
    kx::unzip::DecodeInput in;
    in.source = &src;
    in.dataOffset = lh.dataOffset;
    in.compressedSize = e.compressedSize;
    in.declaredSize = e.uncompressedSize;
    in.crc32 = e.crc32;
    in.method = e.method;
    in.flags = e.flags;
    if (e.encrypted()) {
      uint8_t h[kCryptHeaderLen];
      if (e.compressedSize < kCryptHeaderLen || !src.readAt(lh.dataOffset, h, sizeof h))
        continue;
      ZipCrypto keys("pw");
      keys.decryptHeader(h, e.cryptCheckByte());
      in.crypto = keys;
      in.dataOffset += kCryptHeaderLen;
      in.compressedSize -= kCryptHeaderLen;
    }
    kx::unzip::NullSink sink;
    kx::unzip::decode(in, sink);
  }
}

int run(const std::string& path, const std::string& target, bool list, bool test) {
  DCL d{};
  d.quietLevel = 0;
  d.verboseList = list;
  d.test = test;
  d.keepFolders = 1;
  d.overwriteAll = 1;
  d.archivePath = const_cast<char*>(path.c_str());
  d.targetFolder = const_cast<char*>(target.c_str());
  USERFUNCTIONS f{};
  f.print = quietPrint;
  f.password = givePassword;
  f.replace = replaceAll;
  return Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, &f);
}

} // namespace

// Two decoding threads, as on the machines the program runs on: batches handed between
// threads are part of what is tried.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("KESTRIX_UNZIP_THREADS", "2", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inMemory(data, size);

  static int fd = memfd_create("fuzz.zip", 0);
  static std::string path = "/proc/self/fd/" + std::to_string(fd);
  // A folder of its own for the whole fuzzing process, removed when the process ends normally.
  static const struct Scratch {
    Scratch() {
      char tmpl[] = "/tmp/kx_fuzz_XXXXXX";
      path = ::mkdtemp(tmpl);
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::string path;
  } folder;
  const std::string& scratch = folder.path;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
    return 0;
  run(path, scratch, true, false);
  run(path, scratch, false, true);
  run(path, scratch + "/x", false, false);
  std::error_code ec;
  std::filesystem::remove_all(scratch + "/x", ec);
  return 0;
}
