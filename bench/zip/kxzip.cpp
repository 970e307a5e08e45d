// A command-line front to the zip engine for benchmarks: it loads libqelzip32.so through
// engine/Zip32.h exactly as the program does and runs one command.
//
//   kxzip [-0..-9] [-r] [-q] [-d] [-u] [-j] [-D] archive name...
//
// -r walks named folders, -d deletes the named entries, -u updates, -D adds no folder
// entries. A name "@file" reads one name per line from file.
#include "engine/Zip32.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

static bool quiet = false;

static int print(char* text, unsigned long length) {
  if (!quiet || std::strstr(text, "zip error:") || std::strstr(text, "zip warning:"))
    std::fwrite(text, 1, length, stderr);
  return int(length);
}

int main(int argc, char** argv) {
  ZPOPT o = ZpGetOptions();
  o.systemFiles = -1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    const char* a = argv[i];
    if (a[1] >= '0' && a[1] <= '9')
      o.level = a[1];
    else if (!std::strcmp(a, "-r"))
      o.recursion = 1;
    else if (!std::strcmp(a, "-q"))
      quiet = true, o.quiet = -1;
    else if (!std::strcmp(a, "-d"))
      o.deleteEntries = -1;
    else if (!std::strcmp(a, "-u"))
      o.update = -1;
    else if (!std::strcmp(a, "-j"))
      o.junkFolders = -1;
    else if (!std::strcmp(a, "-D"))
      o.noFolderEntries = -1;
    else {
      std::fprintf(stderr, "unknown option %s\n", a);
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: kxzip [-0..-9] [-r] [-q] [-d] [-u] [-j] [-D] archive name...\n");
    return 2;
  }
  std::string archive = argv[i++];
  std::vector<std::string> names;
  for (; i < argc; ++i) {
    if (argv[i][0] == '@') {
      std::ifstream in(argv[i] + 1);
      for (std::string line; std::getline(in, line);)
        if (!line.empty())
          names.push_back(line);
    } else {
      names.push_back(argv[i]);
    }
  }
  std::vector<char*> ptrs;
  for (auto& n : names)
    ptrs.push_back(n.data());
  if (!ZpSetOptions(&o)) {
    std::fprintf(stderr, "options refused\n");
    return 2;
  }
  ZIPUSERFUNCTIONS cb{print, nullptr, nullptr, nullptr};
  ZpInit(&cb);
  ZCL cmd{int32_t(ptrs.size()), archive.data(), ptrs.data()};
  return ZpArchive(cmd);
}
