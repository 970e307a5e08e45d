// Benchmark driver for the unzip engine: runs one operation through the C interface of
// libqelunzip.so, or measures the raw limit (libdeflate inflate + CRC of the same entries,
// one core, data already in memory).
//   kxunzip_bench list|test|extract|raw ARCHIVE [TARGET]
// Prints the operation, seconds spent inside it, and the entry count. Encrypted entries get
// the password in KXUNZIP_PASSWORD (none when it is not set).
#include "engine/UnZip32.h"
#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned long long entries = 0;
int print(char*, unsigned long len) {
  return int(len);
}
void entry(uint64_t, uint64_t, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, char,
           const char*, const char*, unsigned long, char) {
  ++entries;
}

int password(char* buffer, int size, const char*, const char*) {
  const char* answer = std::getenv("KXUNZIP_PASSWORD");
  if (!answer || size <= 0)
    return 1;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", answer);
  return 0;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int raw(const char* path) {
  using namespace kx::zipformat;
  FileSource src;
  Directory dir;
  if (!src.open(path) || readDirectory(src, dir) != Error::Ok) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  // Load every deflated entry first; only inflate + CRC is timed.
  struct Item {
    std::vector<uint8_t> packed;
    uint64_t size;
    uint32_t crc;
  };
  std::vector<Item> items;
  for (const CentralEntry& e : dir.entries) {
    LocalHeader lh;
    if (e.method != 8 || readLocalHeader(src, dir, e, lh) != Error::Ok)
      continue;
    Item it{std::vector<uint8_t>(e.compressedSize), e.uncompressedSize, e.crc32};
    src.readAt(lh.dataOffset, it.packed.data(), it.packed.size());
    items.push_back(std::move(it));
  }
  uint64_t biggest = 0;
  for (const Item& it : items)
    biggest = std::max(biggest, it.size);
  std::vector<uint8_t> out(biggest + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  double t0 = now();
  size_t bad = 0;
  for (const Item& it : items) {
    size_t got = 0;
    if (libdeflate_deflate_decompress(d, it.packed.data(), it.packed.size(), out.data(), it.size,
                                      &got) != LIBDEFLATE_SUCCESS ||
        libdeflate_crc32(0, out.data(), got) != it.crc)
      ++bad;
  }
  double t1 = now();
  libdeflate_free_decompressor(d);
  std::printf("raw %.3f entries=%zu bad=%zu\n", t1 - t0, items.size(), bad);
  return bad ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s list|test|extract|raw ARCHIVE [TARGET]\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "raw")
    return raw(argv[2]);
  DCL d{};
  d.quietLevel = 2;
  d.verboseList = mode == "list";
  d.test = mode == "test";
  d.keepFolders = 1;
  d.overwriteAll = 1;
  d.privilege = 1;
  d.archivePath = argv[2];
  std::string target = argc > 3 ? argv[3] : ".";
  d.targetFolder = target.data();
  USERFUNCTIONS f{};
  f.print = print;
  f.entry = entry;
  f.password = password;
  double t0 = now();
  int rc = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, &f);
  double t1 = now();
  std::printf("%s %.3f entries=%llu rc=%d\n", mode.c_str(), t1 - t0,
              mode == "list" ? entries : static_cast<unsigned long long>(f.numMembers), rc);
  return rc;
}
