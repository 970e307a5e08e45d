// Never losing data: whatever stops a run (an unreadable or changing source file, a full disk,
// the service callback, the writer being killed), the original archive stays byte-identical
// and no temporary file is left in its folder.
#include "ZipTestSupport.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>

using namespace kxtest;

namespace {

// An archive of a few entries in its own folder, with the folder's listing and bytes saved.
struct Existing {
  explicit Existing(const fs::path& folder) : folder(folder), archive(folder / "keep.zip") {
    writeFile(folder / "src/one.txt", textData(100000, 31));
    writeFile(folder / "src/two.bin", randomData(50000, 32));
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    o.recursion = 1;
    RunResult r = runZip(o, archive, {(folder / "src").string()});
    EXPECT_EQ(r.code, ZE_OK) << r.text();
    bytes = readFile(archive);
    listing = listFolder(folder);
  }
  void expectUntouched(const std::string& what) const {
    EXPECT_TRUE(readFile(archive) == bytes) << what << ": the archive changed";
    EXPECT_EQ(listFolder(folder), listing) << what << ": files were left behind";
  }
  fs::path folder, archive;
  std::string bytes;
  std::vector<std::string> listing;
};

// Runs fn in a forked child and returns its exit status (or -signal).
template <class F> int inChild(F fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = fn();
    ::_exit(rc);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

// Python reads every pair <n>.in.zip / <n>.out.zip in folder entry by entry (a damaged
// entry counts as "damaged", an archive that does not open as "unreadable"); the output of
// each run must read as its input did, plus add.txt. Prints the pairs that differ. One
// interpreter for all pairs: starting one per pair would cost most of the test's time.
std::string pairsThatReadDifferently(const fs::path& folder) {
  std::string script = "import sys, zipfile, glob\n"
                       "def verdicts(p):\n"
                       "    try: z = zipfile.ZipFile(p)\n"
                       "    except Exception: return 'unreadable'\n"
                       "    out = {}\n"
                       "    for i in z.infolist():\n"
                       "        try: out[i.filename] = z.read(i)\n"
                       "        except Exception: out[i.filename] = 'damaged'\n"
                       "    return out\n"
                       "for p in sorted(glob.glob(sys.argv[1] + '/*.in.zip')):\n"
                       "    want = verdicts(p)\n"
                       "    if want != 'unreadable': want['add.txt'] = b'added'\n"
                       "    got = verdicts(p[:-7] + '.out.zip')\n"
                       "    if want != 'unreadable' and got != want: print(p, got, want)\n";
  Command c = shell("python3 -c " + quote(script) + " " + quote(folder.string()) + " 2>&1");
  return c.output;
}

} // namespace

TEST(ZipSafety, UnreadableSourceLeavesTheArchiveAlone) {
  ScratchDir dir;
  Existing ex(dir.path);
  fs::path secret = dir / "secret.txt";
  writeFile(secret, "you cannot read me");
  ::chmod(secret.c_str(), 0);
  ex.listing = listFolder(dir.path);
  // Root reads everything: the run then happens as an ordinary user.
  int rc = inChild([&] {
    if (::geteuid() == 0) {
      struct passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::chmod(dir.path.c_str(), 0777) != 0 || ::chmod(ex.archive.c_str(), 0666) ||
          ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        return 99;
    }
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    RunResult r = runZip(o, ex.archive, {(dir / "src/one.txt").string(), secret.string()});
    return r.code;
  });
  ::chmod(ex.archive.c_str(), 0644);
  ::chmod(dir.path.c_str(), 0700);
  EXPECT_EQ(rc, ZE_OPEN);
  ex.expectUntouched("unreadable source");
}

TEST(ZipSafety, FullDiskLeavesTheArchiveAlone) {
  ScratchDir dir;
  Existing ex(dir.path);
  writeFile(dir / "large.bin", randomData(3 * 1024 * 1024, 33));
  ex.listing = listFolder(dir.path);
  for (bool namedTemp : {false, true}) {
    int rc = inChild([&] {
      EnvGuard named("KESTRIX_ZIP_NAMED_TEMP", namedTemp ? "1" : nullptr);
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {200000, 200000};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      ZPOPT o = clearOptions('6');
      o.junkFolders = -1;
      return runZip(o, ex.archive, {(dir / "large.bin").string()}).code;
    });
    EXPECT_EQ(rc, ZE_WRITE) << namedTemp;
    ex.expectUntouched(namedTemp ? "file size limit, named temporary" : "file size limit");
  }
}

TEST(ZipSafety, ServiceCallbackStopLeavesTheArchiveAlone) {
  ScratchDir dir;
  Existing ex(dir.path);
  writeFile(dir / "more/a.txt", "a");
  writeFile(dir / "more/b.txt", "b");
  ex.listing = listFolder(dir.path);
  for (bool deleting : {false, true}) {
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    o.recursion = 1;
    o.deleteEntries = deleting ? -1 : 0;
    RunSetup stop;
    stop.stopAtService = deleting ? 0 : 1;
    RunResult r = runZip(o, ex.archive,
                         deleting ? std::vector<std::string>{"*"}
                                  : std::vector<std::string>{(dir / "more").string()},
                         &stop);
    EXPECT_EQ(r.code, ZE_ABORT) << r.text();
    ex.expectUntouched(deleting ? "stopped delete" : "stopped add");
  }
}

// The writer is killed half-way, once with the usual unnamed temporary file and once with the
// named one of file systems that have no unnamed files: the archive is untouched, and a named
// leftover is gone after the next run.
class KilledWriter : public ::testing::TestWithParam<bool> {};

TEST_P(KilledWriter, LeavesTheArchiveAloneAndNoTemporary) {
  bool namedTemp = GetParam();
  EnvGuard named("KESTRIX_ZIP_NAMED_TEMP", namedTemp ? "1" : nullptr);
  ScratchDir dir;
  Existing ex(dir.path);
  for (int i = 0; i < 8; ++i)
    writeFile(dir / ("many/f" + std::to_string(i)), textData(400000, 40 + i));
  ex.listing = listFolder(dir.path);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    static int fd;
    fd = ready[1];
    RunSetup setup;
    setup.stopAtService = 5; // entries 0..4 are written by then
    setup.atService = [](int, const char*) {
      char c = 'x';
      (void)!::write(fd, &c, 1);
      for (;;)
        ::pause();
    };
    ZPOPT o = clearOptions('6');
    o.recursion = 1;
    o.junkFolders = -1;
    runZip(o, ex.archive, {(dir / "many").string()}, &setup);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  EXPECT_TRUE(readFile(ex.archive) == ex.bytes);
  std::vector<std::string> now = listFolder(dir.path);
  if (namedTemp) {
    ASSERT_EQ(now.size(), ex.listing.size() + 1) << "the named temporary is expected here";
    EXPECT_EQ(now[0].rfind(".keep.zip.kxtmp-", 0), 0u) << now[0];
  } else {
    ex.expectUntouched("killed writer");
  }
  // The next run works as usual.
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  o.recursion = 1;
  EXPECT_EQ(runZip(o, ex.archive, {(dir / "many").string()}).code, ZE_OK);
  EXPECT_EQ(pythonContents(ex.archive).size(), 10u);
  EXPECT_EQ(listFolder(dir.path), ex.listing);
}

INSTANTIATE_TEST_SUITE_P(ZipSafety, KilledWriter, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "NamedTemporary" : "Unnamed";
                         });

TEST(ZipSafety, LeftoverNamedTemporaryIsRemovedOnlyWhenNobodyHoldsIt) {
  ScratchDir dir;
  Existing ex(dir.path);
  fs::path stale = dir / ".keep.zip.kxtmp-abc123";
  fs::path held = dir / ".keep.zip.kxtmp-def456";
  fs::path other = dir / ".other.zip.kxtmp-aaaaaa";
  writeFile(stale, "half an archive");
  writeFile(held, "being written");
  writeFile(other, "someone else's");
  int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The lock belongs to another process, as a running writer's would.
  int rc = inChild([&] {
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    writeFile(dir / "n.txt", "n");
    return runZip(o, ex.archive, {(dir / "n.txt").string()}).code;
  });
  EXPECT_EQ(rc, ZE_OK);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
  ::close(fd);
}

TEST(ZipSafety, FileChangingWhileReadIsReportedNotStored) {
  ScratchDir dir;
  Existing ex(dir.path);
  static fs::path growing;
  growing = dir / "growing.log";
  writeFile(growing, textData(6 * 1024 * 1024, 50));
  ex.listing = listFolder(dir.path);
  RunSetup setup;
  setup.stopAtService = 0;
  setup.atService = [](int, const char*) {
    // Another program appends while the engine reads the file.
    std::FILE* f = std::fopen(growing.c_str(), "ab");
    std::fputs("one more line\n", f);
    std::fclose(f);
  };
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  RunResult r = runZip(o, ex.archive, {growing.string()}, &setup);
  EXPECT_EQ(r.code, ZE_READ);
  bool reported = false;
  for (auto& l : r.lines)
    reported |= l.find("zip error:") != std::string::npos &&
                l.find("changed while it was being read") != std::string::npos;
  EXPECT_TRUE(reported) << r.text();
  ex.expectUntouched("changing source");
}

TEST(ZipSafety, ArchiveThatIsNotAZipIsNotOverwritten) {
  ScratchDir dir;
  fs::path notZip = dir / "notes.zip";
  writeFile(notZip, "these are my notes, not an archive");
  writeFile(dir / "f.txt", "f");
  ZPOPT o = clearOptions('6');
  o.junkFolders = -1;
  RunResult r = runZip(o, notZip, {(dir / "f.txt").string()});
  EXPECT_EQ(r.code, ZE_FORM) << r.text();
  EXPECT_EQ(readFile(notZip), "these are my notes, not an archive");
}

TEST(ZipSafety, DamagedArchivesFailCleanlyOrWork) {
  // One byte changed at a time across a small archive: each run either succeeds with an
  // archive the peers read as well as they read the damaged one, or fails and leaves the
  // damaged file exactly as it was. Damage inside an entry's data stays what it was: kept
  // entries are copied as they are, never decompressed.
  ScratchDir dir, elsewhere;
  Existing ex(dir.path);
  writeFile(dir / "add.txt", "added");
  for (size_t at = 0; at < ex.bytes.size(); at += ex.bytes.size() / 97 + 1) {
    std::string damaged = ex.bytes;
    damaged[at] = char(damaged[at] ^ 0xA5);
    writeFile(ex.archive, damaged);
    ZPOPT o = clearOptions('6');
    o.junkFolders = -1;
    RunResult r = runZip(o, ex.archive, {(dir / "add.txt").string()});
    if (r.code == ZE_OK) {
      std::string pair = (elsewhere / std::to_string(at)).string();
      writeFile(pair + ".in.zip", damaged);
      fs::copy_file(ex.archive, pair + ".out.zip");
      for (const char* tester : {"unzip -t -qq ", "7zz t -bd "}) {
        if (shell(tester + quote(pair + ".in.zip")).status == 0) {
          Command c = shell(tester + quote(ex.archive.string()));
          EXPECT_EQ(c.status, 0) << "byte " << at << ": " << tester << c.output;
        }
      }
    } else {
      EXPECT_TRUE(readFile(ex.archive) == damaged) << "byte " << at;
      bool said = false;
      for (auto& l : r.lines)
        said |= l.find("zip error:") != std::string::npos;
      EXPECT_TRUE(said) << "byte " << at << "\n" << r.text();
    }
  }
  EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"add.txt", "keep.zip", "src"}));
  EXPECT_EQ(pairsThatReadDifferently(elsewhere.path), "");
}
