// The zip engine against archives made to mislead it: a run on a hostile existing archive
// either writes an archive every peer reads or refuses and leaves the file as it was; a
// repair always ends; an exception thrown by a callback never leaves the engine, and the next
// run works.
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

using namespace kxtest;

namespace {

void put16At(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void put32At(std::string& s, size_t at, uint32_t v) {
  put16At(s, at, v & 0xFFFF);
  put16At(s, at + 2, v >> 16);
}
uint32_t get16At(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t get32At(const std::string& s, size_t at) {
  return get16At(s, at) | get16At(s, at + 2) << 16;
}

// The record of an entry by name: its local header (signature "PK\3\4", name at 30) or its
// central record ("PK\1\2", name at 46).
size_t recordOf(const std::string& zip, const std::string& name, bool central) {
  std::string sig = central ? std::string("PK\x01\x02", 4) : std::string("PK\x03\x04", 4);
  size_t nameAt = central ? 46 : 30, lenAt = central ? 28 : 26;
  for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 1))
    if (get16At(zip, at + lenAt) == name.size() && zip.compare(at + nameAt, name.size(), name) == 0)
      return at;
  ADD_FAILURE() << "no record of " << name;
  return 0;
}

// Gives an entry's central record a zip64 block with the given 64-bit values and marks the
// fields they stand for (compressed size at 20, local offset at 42) as overflowed.
void addCentralZip64(std::string& zip, const std::string& name,
                     const std::vector<std::pair<size_t, uint64_t>>& fields) {
  size_t at = recordOf(zip, name, true);
  std::string block(4, '\0');
  put16At(block, 0, 0x0001);
  put16At(block, 2, uint32_t(8 * fields.size()));
  for (auto& [field, value] : fields) {
    put32At(zip, at + field, 0xFFFFFFFF);
    std::string v(8, '\0');
    put32At(v, 0, uint32_t(value));
    put32At(v, 4, uint32_t(value >> 32));
    block += v;
  }
  size_t extraAt = at + 46 + get16At(zip, at + 28);
  put16At(zip, at + 30, get16At(zip, at + 30) + uint32_t(block.size()));
  zip.insert(extraAt, block);
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  put32At(zip, end + 12, get32At(zip, end + 12) + uint32_t(block.size()));
}

// Runs fn in a forked child that gets `seconds` to finish; its exit status, or -signal.
int inChildWithin(unsigned seconds, const std::function<int()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(fn());
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

} // namespace

TEST(ZipHostile, RunsOnLyingArchivesWriteWhatPeersReadOrChangeNothing) {
  ScratchDir dir;
  writeFile(dir / "src/one.txt", textData(3000, 41));
  writeFile(dir / "src/two.txt", textData(2000, 42));
  writeFile(dir / "src/three.txt", "three");
  writeFile(dir / "new.txt", "new");
  fs::path archive = dir / "h.zip";
  ZPOPT make = clearOptions('6');
  make.junkFolders = -1;
  ASSERT_EQ(runZip(make, archive,
                   {(dir / "src/one.txt").string(), (dir / "src/two.txt").string(),
                    (dir / "src/three.txt").string()})
                .code,
            ZE_OK);
  const std::string good = readFile(archive);
  // A self-extractor stub before the archive: declared offsets count from its end.
  const std::string stub = "stub of sixteen!";

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"offsets wrap past the stub and sizes wrap back: one record starts after it ends",
       [&](std::string& z) {
         // one.txt at 16 (declared 0), two.txt and three.txt declared just below 2^64, so
         // they "start" at 8 and 12; header plus compressed size of the first two wrap to 0.
         z = stub + z;
         const uint64_t zero = 0;
         addCentralZip64(z, "one.txt", {{20, zero - 16 - (30 + 7)}});
         addCentralZip64(z, "two.txt", {{20, zero - 8 - (30 + 7)}, {42, zero - 8}});
         addCentralZip64(z, "three.txt", {{42, zero - 4}});
       }},
      {"a local header names another entry",
       [](std::string& z) { z[recordOf(z, "one.txt", false) + 30] = 'X'; }},
      {"a local extra field runs into the next record",
       [](std::string& z) {
         size_t at = recordOf(z, "one.txt", false);
         put16At(z, at + 28, get16At(z, at + 28) + 1000);
       }},
      {"two central records share one local record",
       [](std::string& z) {
         put32At(z, recordOf(z, "two.txt", true) + 42,
                 get32At(z, recordOf(z, "one.txt", true) + 42));
       }},
      {"the compressed size reaches into the next record",
       [](std::string& z) {
         for (bool central : {false, true}) {
           size_t field = recordOf(z, "one.txt", central) + (central ? 20 : 18);
           put32At(z, field, get32At(z, field) + 4);
         }
       }},
      {"a local header lost its signature",
       [](std::string& z) { z[recordOf(z, "two.txt", false) + 3] = 9; }},
      {"the local header names another method",
       [](std::string& z) { put16At(z, recordOf(z, "one.txt", false) + 8, 0); }},
      {"a data descriptor is announced and missing",
       [](std::string& z) {
         for (bool central : {false, true}) {
           size_t flags = recordOf(z, "one.txt", central) + (central ? 8 : 6);
           put16At(z, flags, get16At(z, flags) | 0x0008);
         }
       }},
  };
  struct Operation {
    const char* what;
    std::function<RunResult()> run;
  };
  const Operation operations[] = {
      {"comment",
       [&] {
         ZPOPT o = clearOptions('6');
         o.comment = -1;
         RunSetup s;
         s.comment = "a new comment";
         return runZip(o, archive, {}, &s);
       }},
      {"delete",
       [&] {
         ZPOPT o = clearOptions('6');
         o.deleteEntries = -1;
         return runZip(o, archive, {"three.txt"});
       }},
      {"add", [&] { return runZip(make, archive, {(dir / "new.txt").string()}); }},
  };
  for (const Case& c : cases) {
    std::string hostile = good;
    c.damage(hostile);
    for (const Operation& op : operations) {
      SCOPED_TRACE(std::string(c.what) + ", " + op.what);
      writeFile(archive, hostile);
      RunResult r = op.run();
      if (r.code == ZE_OK) {
        expectPeersAccept(archive);
        pythonContents(archive);
      } else {
        EXPECT_TRUE(readFile(archive) == hostile);
        EXPECT_TRUE(contains(r.lines, "zip error:")) << r.text();
      }
      EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"h.zip", "new.txt", "src"}));
    }
  }
}

TEST(ZipHostile, AnEntryThatCannotBeCopiedCanStillBeDeleted) {
  // Only the records a run keeps must be sound: deleting the one that is not repairs the
  // archive instead of being refused because of it.
  ScratchDir dir;
  const std::map<std::string, std::string> files = {
      {"one.txt", textData(3000, 43)}, {"two.txt", textData(2000, 44)}, {"three.txt", "3"}};
  std::vector<std::string> paths;
  for (auto& [name, data] : files) {
    writeFile(dir / "src" / name, data);
    paths.push_back((dir / "src" / name).string());
  }
  fs::path archive = dir / "d.zip";
  ZPOPT make = clearOptions('6');
  make.junkFolders = -1;
  ASSERT_EQ(runZip(make, archive, paths).code, ZE_OK);
  const std::string good = readFile(archive);
  struct Case {
    const char* what;
    const char* deleted;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"its local header names another entry", "one.txt",
       [](std::string& z) { z[recordOf(z, "one.txt", false) + 30] = 'X'; }},
      {"it shares another entry's record", "two.txt",
       [](std::string& z) {
         put32At(z, recordOf(z, "two.txt", true) + 42,
                 get32At(z, recordOf(z, "one.txt", true) + 42));
       }},
      {"its data descriptor is missing", "one.txt",
       [](std::string& z) {
         for (bool central : {false, true}) {
           size_t flags = recordOf(z, "one.txt", central) + (central ? 8 : 6);
           put16At(z, flags, get16At(z, flags) | 0x0008);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string hostile = good;
    c.damage(hostile);
    writeFile(archive, hostile);
    ZPOPT o = clearOptions('6');
    o.deleteEntries = -1;
    RunResult r = runZip(o, archive, {c.deleted});
    ASSERT_EQ(r.code, ZE_OK) << r.text();
    auto expected = files;
    expected.erase(c.deleted);
    EXPECT_EQ(pythonContents(archive), expected);
    expectPeersAccept(archive);
  }
}

TEST(ZipHostile, RepairOfHeadersMadeToStallItEnds) {
  // One local header of an unknown method whose zip64 size, added to where its data starts,
  // wraps around to offset 0: the search must not find the same header again and again.
  std::string wraps("PK\x03\x04", 4);
  wraps += std::string(26, '\0');
  put16At(wraps, 4, 45);
  put16At(wraps, 8, 99); // a method the repair cannot check
  put32At(wraps, 18, 0xFFFFFFFF);
  put32At(wraps, 22, 0xFFFFFFFF);
  put16At(wraps, 26, 1);
  put16At(wraps, 28, 20);
  wraps += "a";
  std::string extra(20, '\0');
  put16At(extra, 0, 0x0001);
  put16At(extra, 2, 16);
  put32At(extra, 4, 5);
  uint64_t wrap = 0 - uint64_t(wraps.size() + extra.size());
  put32At(extra, 12, uint32_t(wrap));
  put32At(extra, 16, uint32_t(wrap >> 32));
  wraps += extra + "123456789";
  // A megabyte of nothing but signatures: every four bytes a header whose name and extra
  // field claim 20 KB, none of which checks out.
  std::string packed;
  while (packed.size() < (1u << 20))
    packed += std::string("PK\x03\x04", 4);

  struct Case {
    const char* what;
    const std::string& file;
    const char* said;
  };
  const Case cases[] = {
      {"a size wraps to the start", wraps, "dropped damaged entry a: its data is cut off"},
      {"packed with signatures", packed, "too many damaged entries"},
  };
  ScratchDir dir;
  fs::path archive = dir / "stall.zip";
  for (const Case& c : cases) {
    for (int mode : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
      writeFile(archive, c.file);
      // A stalled repair would run on: the child gets a minute.
      int status = inChildWithin(60, [&] {
        ZPOPT o = clearOptions('6');
        o.repair = mode;
        o.comment = -1;
        RunSetup keep;
        keep.keepComment = true;
        RunResult r = runZip(o, archive, {}, &keep);
        return r.code == ZE_FORM && contains(r.lines, c.said) && !contains(r.lines, "kept:") ? 0
                                                                                             : 1;
      });
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(readFile(archive) == c.file);
    }
  }
}

namespace {

// What a callback throws, once a run is under way.
enum class Throw { Runtime, BadAlloc, NotAnException };
Throw throwing = Throw::Runtime;
[[noreturn]] void throwNow() {
  switch (throwing) {
  case Throw::Runtime:
    throw std::runtime_error("the window went away");
  case Throw::BadAlloc:
    throw std::bad_alloc();
  case Throw::NotAnException:
    throw 7;
  }
  throw 0;
}
int throwingPrint(char*, unsigned long) {
  throwNow();
}
char* throwingComment(char*) {
  throwNow();
}
int throwingPassword(char*, int, const char*, const char*) {
  throwNow();
}
int throwingService(const char*, uint64_t) {
  throwNow();
}
int throwingAtTotal(char* text, unsigned long length) {
  if (std::strncmp(text, "total:", 6) == 0)
    throwNow();
  return int(length);
}

} // namespace

TEST(ZipHostile, ACallbackThatThrowsEndsTheRunAndTheNextRunWorks) {
  struct Case {
    const char* what;
    ZIPUSERFUNCTIONS callbacks;
    Throw thrown;
    int expected;
  };
  const Case cases[] = {
      {"print, runtime_error",
       {throwingPrint, nullptr, nullptr, nullptr},
       Throw::Runtime,
       ZE_LOGIC},
      {"print, bad_alloc", {throwingPrint, nullptr, nullptr, nullptr}, Throw::BadAlloc, ZE_MEM},
      {"service, not an exception",
       {nullptr, nullptr, nullptr, throwingService},
       Throw::NotAnException,
       ZE_LOGIC},
      {"service, bad_alloc", {nullptr, nullptr, nullptr, throwingService}, Throw::BadAlloc, ZE_MEM},
      {"comment, runtime_error",
       {nullptr, throwingComment, nullptr, nullptr},
       Throw::Runtime,
       ZE_LOGIC},
      {"password, runtime_error",
       {nullptr, nullptr, throwingPassword, nullptr},
       Throw::Runtime,
       ZE_LOGIC},
  };
  ScratchDir dir;
  // Big enough that workers are still compressing when the first line is printed.
  writeFile(dir / "big.txt", textData(12 * 1024 * 1024, 51));
  writeFile(dir / "small.txt", "small");
  fs::path archive = dir / "t.zip";
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  ASSERT_EQ(runZip(o, archive, {(dir / "small.txt").string()}).code, ZE_OK);
  const std::string before = readFile(archive);
  const auto listing = listFolder(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    throwing = c.thrown;
    ZPOPT t = o;
    t.comment = c.callbacks.comment ? -1 : 0;
    t.encrypt = c.callbacks.password ? -1 : 0;
    ASSERT_NE(ZpSetOptions(&t), 0);
    ZIPUSERFUNCTIONS cb = c.callbacks;
    ZpInit(&cb);
    std::string a = archive.string(), big = (dir / "big.txt").string(),
                small = (dir / "small.txt").string();
    char* names[] = {big.data(), small.data()};
    ZCL cmd{2, a.data(), names};
    int rc = -1;
    EXPECT_NO_THROW(rc = ZpArchive(cmd));
    EXPECT_EQ(rc, c.expected);
    EXPECT_TRUE(readFile(archive) == before);
    EXPECT_EQ(listFolder(dir.path), listing);
    // The engine is free again: an ordinary run goes through.
    RunResult r = runZip(o, dir / "next.zip", {small});
    EXPECT_EQ(r.code, ZE_OK) << r.text();
    fs::remove(dir / "next.zip");
  }
}

TEST(ZipHostile, ACallbackThatThrowsOnceTheArchiveIsInPlaceLeavesTheRunSuccessful) {
  // The summary line comes after the new archive replaced the old one: the run reports what
  // happened to the archive.
  ScratchDir dir;
  writeFile(dir / "a.txt", "a");
  throwing = Throw::Runtime;
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  o.verbose = -1;
  ASSERT_NE(ZpSetOptions(&o), 0);
  ZIPUSERFUNCTIONS cb{throwingAtTotal, nullptr, nullptr, nullptr};
  ZpInit(&cb);
  std::string a = (dir / "v.zip").string(), name = (dir / "a.txt").string();
  char* names[] = {name.data()};
  ZCL cmd{1, a.data(), names};
  int rc = -1;
  EXPECT_NO_THROW(rc = ZpArchive(cmd));
  EXPECT_EQ(rc, ZE_OK);
  EXPECT_EQ(pythonContents(dir / "v.zip"), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}
