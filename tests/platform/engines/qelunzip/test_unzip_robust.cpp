// The engine under conditions a careful caller or a hostile archive creates: callbacks that
// throw while workers decode, headers that lie about the size in ways that leave scratch memory
// unwritten, names that look like patterns, and local headers or data descriptors that
// disagree with the central directory.
#include "UnzipHarness.h"
#include "ZipBuilder.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>

using namespace kxtest;

namespace {

class UnzipRobust : public ::testing::Test {
protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = t.path / name;
    writeFile(p, bytes);
    return p;
  }
  TempDir t;
  fs::path out() const { return t.path / "out"; }
};

// Data that deflates, but not to nothing, so workers have real decoding to do.
std::string noisyText(int seed, size_t size) {
  std::string s;
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += "word" + std::to_string(x >> 22) + (x & 0x100 ? "\n" : " ");
  }
  s.resize(size);
  return s;
}

// What a throwing print callback raises, and how many lines it lets through first.
struct Thrower {
  int linesBeforeThrow = 0;
  bool badAlloc = false;
  int seen = 0;
};
Thrower*& thrower() {
  static Thrower* t = nullptr;
  return t;
}

TEST_F(UnzipRobust, ACallbackThatThrowsEndsTheRunCleanlyWithItsOwnCode) {
  std::vector<BuildEntry> entries;
  for (int i = 0; i < 400; ++i)
    entries.push_back({.name = "f" + std::to_string(i) + ".txt", .data = noisyText(i, 30000)});
  fs::path zip = write("many.zip", buildZip(entries));
  EnvGuard threads("KESTRIX_UNZIP_THREADS", "4");
  struct Case {
    const char* what;
    Thrower thrower;
    int result;
  } cases[] = {
      {"any exception is an internal error", {.linesBeforeThrow = 5}, UZ_ERR_INTERNAL},
      {"out of memory stays out of memory",
       {.linesBeforeThrow = 5, .badAlloc = true},
       UZ_ERR_MEMORY},
  };
  for (Case& c : cases) {
    for (Mode mode : {Mode::Extract, Mode::Test}) {
      fs::remove_all(out());
      thrower() = &c.thrower;
      c.thrower.seen = 0;
      USERFUNCTIONS f{};
      f.print = [](char*, unsigned long len) {
        Thrower& th = *thrower();
        if (th.seen++ == th.linesBeforeThrow) {
          if (th.badAlloc)
            throw std::bad_alloc();
          throw std::runtime_error("the caller gave up");
        }
        return int(len);
      };
      DCL d{};
      d.test = mode == Mode::Test;
      d.keepFolders = 1;
      std::string a = zip.string(), o = out().string();
      d.archivePath = a.data();
      d.targetFolder = o.data();
      // Workers are still decoding the batches queued behind the line that throws.
      EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &d, &f), c.result) << c.what;
    }
  }
  thrower() = nullptr;
  // The engine is not left in a state that refuses or spoils the next run.
  fs::remove_all(out());
  Recorder r;
  EXPECT_EQ(unzip(zip, out(), r), UZ_OK) << r.all();
  EXPECT_EQ(readFile(out() / "f399.txt"), noisyText(399, 30000));
}

// A raw deflate stream of one stored block holding `data`.
std::string storedBlock(const std::string& data) {
  std::string s(1, '\x01'); // final block, stored
  put16(s, uint32_t(data.size()));
  put16(s, uint32_t(~data.size() & 0xFFFF));
  return s + data;
}

TEST_F(UnzipRobust, AnEntryLongerThanDeclaredPassesNoStaleBytesOn) {
  // The stored block does not fit the declared size, so the decoder refuses it before
  // writing anything into the buffer the secret entry was just inflated into.
  const std::string secret(1000, 's');
  fs::path zip = write("liar.zip", buildZip({{.name = "secret.txt", .data = secret},
                                             {.name = "liar.txt",
                                              .data = std::string(200, 'x'),
                                              .rawData = storedBlock(std::string(200, 'x')),
                                              .declaredSize = 100}}));
  Recorder printed;
  EXPECT_EQ(unzip(zip, out(), printed, {.toPrint = true, .include = {}}), UZ_ERR_CRC)
      << printed.all();
  // The secret entry's content comes once, as one piece; nothing of it follows.
  size_t pieces = 0;
  for (const std::string& line : printed.lines)
    pieces += !line.empty() && line.find_first_not_of('s') == std::string::npos;
  EXPECT_EQ(pieces, 1u) << printed.all();
  EXPECT_TRUE(printed.printed(secret));
  EXPECT_TRUE(printed.printed("liar.txt: data is longer than its declared size")) << printed.all();

  for (Mode mode : {Mode::Extract, Mode::Test}) {
    Recorder r;
    EXPECT_EQ(unzip(zip, out(), r, {.mode = mode, .overwrite = true, .include = {}}), UZ_ERR_CRC)
        << r.all();
  }
  EXPECT_EQ(readFile(out() / "secret.txt"), secret);
  EXPECT_FALSE(fs::exists(out() / "liar.txt"));
}

TEST_F(UnzipRobust, EscapedIncludeAndExcludeNamesMatchOneEntryExactly) {
  // "*", "?" and "[" are ordinary in Linux names, and a Unix name may hold a backslash.
  const std::vector<std::string> names = {"a?.txt", "ab.txt",      "a*.txt",    "a[1].txt",
                                          "a1.txt", "back\\slash", "backxslash"};
  std::vector<BuildEntry> entries;
  for (const std::string& n : names)
    entries.push_back({.name = n, .data = "content of " + n});
  fs::path zip = write("patterns.zip", buildZip(entries));
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<std::string> extracted;
  } cases[] = {
      {{"a\\?.txt"}, {}, {"a?.txt"}},
      {{"a\\*.txt"}, {}, {"a*.txt"}},
      {{"a\\[1].txt"}, {}, {"a[1].txt"}},
      {{"back\\\\slash"}, {}, {"back\\slash"}},
      {{"a?.txt"}, {}, {"a*.txt", "a1.txt", "a?.txt", "ab.txt"}}, // unescaped: a pattern
      {{"a*"}, {"a\\?.txt", "a\\*.txt"}, {"a1.txt", "a[1].txt", "ab.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    std::vector<std::string> inc = c.include, exc = c.exclude;
    std::vector<char*> incp, excp;
    for (auto& n : inc)
      incp.push_back(n.data());
    for (auto& n : exc)
      excp.push_back(n.data());
    DCL d{};
    d.keepFolders = 1;
    std::string a = zip.string(), o = out().string();
    d.archivePath = a.data();
    d.targetFolder = o.data();
    Recorder r;
    USERFUNCTIONS f = callbacksFor(r);
    EXPECT_EQ(Wiz_SingleEntryUnzip(int(incp.size()), incp.data(), int(excp.size()),
                                   excp.empty() ? nullptr : excp.data(), &d, &f),
              UZ_OK)
        << c.include[0] << "\n"
        << r.all();
    std::vector<std::string> found;
    if (fs::exists(out()))
      for (auto& e : fs::directory_iterator(out()))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.extracted) << c.include[0];
    for (const std::string& n : found)
      EXPECT_EQ(readFile(out() / n), "content of " + n);
  }
}

} // namespace
