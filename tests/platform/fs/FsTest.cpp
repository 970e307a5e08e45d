// The file system stand-ins: attribute mapping, enumeration with masks, folder creation and
// deletion, short-path aliases, the special folders and their overrides, and the path rules.

#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = kx::fs;
namespace stdfs = std::filesystem;

namespace {

// A fresh folder under the system's temp folder, removed with everything in it afterwards;
// paths in the platform's form, with a trailing separator.
class TempDir {
public:
  // The trailing separator lets callers build child paths by plain concatenation.
  std::string path() const { return dir_.path.string() + "/"; }
  // Writes content under the folder and returns the full path; the default "x" is enough where
  // only the entry's kind matters.
  std::string file(const std::string& name, const std::string& content = "x") const {
    const std::string p = path() + name;
    kxtest::writeFile(p, content);
    return p;
  }

private:
  kxtest::TempDir dir_{"kxfs"};
};

using ScopedEnv = kxtest::EnvGuard;

} // namespace

TEST(Attributes, MappedFromKindPermissionAndName) {
  TempDir dir;
  const std::string plain = dir.file("plain.txt");
  const std::string locked = dir.file("locked.txt");
  ::chmod(locked.c_str(), 0444);
  const std::string hidden = dir.file(".hidden");
  stdfs::create_directory(dir.path() + "sub");
  ::mkfifo((dir.path() + "pipe").c_str(), 0644);
  stdfs::create_symlink(plain, dir.path() + "tofile");
  stdfs::create_directory_symlink(dir.path() + "sub", dir.path() + "todir");
  // A link to a path that does not exist, for the case with no target kind.
  stdfs::create_symlink(dir.path() + "nowhere", dir.path() + "broken");

  const struct {
    std::string name;
    std::uint32_t attr;
  } cases[] = {
      {"plain.txt", fs::Archive},
      {"locked.txt", fs::Archive | fs::ReadOnly},
      {".hidden", fs::Archive | fs::Hidden},
      {"sub", fs::Directory},
      {"sub/", fs::Directory},
      {"pipe", fs::System},
      {"tofile", fs::SymLink | fs::Archive},
      {"todir", fs::SymLink | fs::Directory},
      {"broken", fs::SymLink},
      {"missing", fs::InvalidAttributes},
  };
  // A plain file is Archive, a folder is Directory alone, a leading dot adds Hidden, a missing
  // write bit adds ReadOnly, a link adds SymLink to its target's kind, a broken link is SymLink
  // alone, a missing path gives InvalidAttributes, and a trailing separator on a folder changes
  // nothing.
  for (const auto& c : cases)
    EXPECT_EQ(fs::attributes(dir.path() + c.name), c.attr) << c.name;
  // The SymLink bit alone puts a linked folder outside AnyFile, since plain folders pass within in
  // the walk below.
  EXPECT_FALSE(fs::within(fs::attributes(dir.path() + "todir"), fs::AnyFile));
}

TEST(Attributes, ReadOnlyIsSetAndCleared) {
  TempDir dir;
  const std::string f = dir.file("f");
  // setAttributes takes the full set, so leaving ReadOnly out of the second call clears it; a
  // missing path makes it fail.
  ASSERT_TRUE(fs::setAttributes(f, fs::ReadOnly | fs::Archive));
  EXPECT_EQ(fs::attributes(f), fs::ReadOnly | fs::Archive);
  ASSERT_TRUE(fs::setAttributes(f, fs::Archive));
  EXPECT_EQ(fs::attributes(f), fs::Archive);
  EXPECT_FALSE(fs::setAttributes(dir.path() + "missing", fs::Archive));
}

TEST(Enumerate, MaskPatternAndOrder) {
  TempDir dir;
  dir.file("b.zip");
  dir.file("A.ZIP");
  dir.file("c.txt");
  dir.file(".h.zip");
  stdfs::create_directory(dir.path() + "d.zip");
  stdfs::create_symlink(dir.path() + "c.txt", dir.path() + "l.zip");

  const auto names = [&](const std::string& pattern, std::uint32_t mask) {
    std::vector<std::string> out;
    for (const fs::Entry& e : fs::enumerate(dir.path(), pattern, mask))
      out.push_back(e.name);
    return out;
  };
  using V = std::vector<std::string>;
  // The order is by byte value, so ".h.zip" precedes "A.ZIP" and upper case precedes lower;
  // "*.zip" ignores case.
  EXPECT_EQ(names("*.*", fs::AnyFile), (V{".h.zip", "A.ZIP", "b.zip", "c.txt", "d.zip", "l.zip"}));
  EXPECT_EQ(names("*.zip", fs::AnyFile), (V{".h.zip", "A.ZIP", "b.zip", "d.zip", "l.zip"}));
  // Without Hidden or Directory in the mask those entries stay out; read-only never filters.
  EXPECT_EQ(names("*.zip", fs::Archive | fs::ReadOnly), (V{"A.ZIP", "b.zip", "l.zip"}));
  EXPECT_EQ(names("?.txt", fs::AnyFile), (V{"c.txt"}));

  // A walk that keeps to AnyFile skips the link.
  int walked = 0;
  // All six entries are listed, the link included, but only five pass within, the SymLink bit
  // being outside AnyFile.
  for (const fs::Entry& e : fs::enumerate(dir.path(), "*", fs::AnyFile))
    walked += fs::within(e.attr, fs::AnyFile);
  EXPECT_EQ(walked, 5);
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(fs::enumerate(dir.path() + "missing/").empty());
}

TEST(Enumerate, KindsComeWithTheNames) {
  TempDir dir;
  dir.file("plain.txt");
  dir.file(".hidden");
  const std::string locked = dir.file("locked.txt");
  ::chmod(locked.c_str(), 0444);
  stdfs::create_directory(dir.path() + "sub");
  stdfs::create_directory(dir.path() + ".dots");
  ::mkfifo((dir.path() + "pipe").c_str(), 0644);
  stdfs::create_symlink(dir.path() + "plain.txt", dir.path() + "tofile");
  stdfs::create_directory_symlink(dir.path() + "sub", dir.path() + "todir");

  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const fs::Entry& e : fs::enumerateKinds(dir.path()))
    got.emplace_back(e.name, e.attr);
  // Links stay unresolved and read-only is never looked at; the order is by name.
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {".dots", fs::Directory | fs::Hidden},
      {".hidden", fs::Archive | fs::Hidden},
      {"locked.txt", fs::Archive},
      {"pipe", fs::System},
      {"plain.txt", fs::Archive},
      {"sub", fs::Directory},
      {"todir", fs::SymLink},
      {"tofile", fs::SymLink},
  };
  EXPECT_EQ(got, expected);
  // A missing folder and a path naming a file both give an empty list.
  EXPECT_TRUE(fs::enumerateKinds(dir.path() + "missing/").empty());
  EXPECT_TRUE(fs::enumerateKinds(dir.path() + "plain.txt").empty());
}

TEST(Enumerate, PatternMatching) {
  const struct {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.zip", "*.ZIP", true},     {"a.zip.bak", "*.zip", false},
      {"noext", "*.*", true},       {"abc", "a?c", true},
      {"ac", "a?c", false},         {"kestrixtmp12", "kestrixtmp*", true},
      {"x.tar.gz", "*.*.gz", true},
  };
  // Matching ignores letter case and must cover the whole name: "*.zip" fails on "a.zip.bak",
  // while "*.*" accepts "noext" though it has no dot.
  for (const auto& c : cases)
    EXPECT_EQ(fs::matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(Folders, CreateWithParentsRemoveAndDelete) {
  TempDir dir;
  const std::string deep = dir.path() + "a/b/c/";
  // Every missing parent is made in one call, and a second call on existing folders still
  // succeeds.
  EXPECT_TRUE(fs::createFolders(deep));
  EXPECT_TRUE(fs::folderExists(deep));
  EXPECT_TRUE(fs::createFolders(deep));              // already there
  // removeFolder takes only an empty folder; "a/" still holds b/c.
  EXPECT_FALSE(fs::removeFolder(dir.path() + "a/")); // not empty
  EXPECT_TRUE(fs::removeFolder(deep));
  EXPECT_FALSE(fs::folderExists(deep));

  const std::string blocker = dir.file("file");
  // A plain file in the way blocks creating folders below it.
  EXPECT_FALSE(fs::createFolders(blocker + "/under/"));

  const std::string locked = dir.file("locked");
  ::chmod(locked.c_str(), 0444);
  EXPECT_TRUE(fs::deleteFileResettingAttributes(locked));
  EXPECT_FALSE(fs::exists(locked));
  // deleteFile refuses a folder and leaves it in place.
  EXPECT_FALSE(fs::deleteFile(dir.path() + "a/")); // never a folder
  EXPECT_TRUE(fs::folderExists(dir.path() + "a/"));

  // Deleting a link removes the link, never what it points at.
  const std::string target = dir.file("target", "keep");
  stdfs::create_symlink(target, dir.path() + "link");
  EXPECT_TRUE(fs::deleteFile(dir.path() + "link"));
  EXPECT_EQ(kxtest::readFile(target), "keep");
}

TEST(ShortPath, BlankFreeAliasForPathsWithBlanks) {
  TempDir dir;
  TempDir win;
  // shortPath runs with the windows folder overridden to a second scratch folder, removed at the
  // end of the test.
  ScopedEnv windir("KESTRIX_WINDIR", win.path().c_str());
  const std::string plain = dir.file("plain.exe", "p");
  const std::string blank = dir.file("with blank/my file.exe", "content");

  // A path without blanks comes back unchanged, a missing one as the empty string.
  EXPECT_EQ(fs::shortPath(plain), plain);
  EXPECT_EQ(fs::shortPath(dir.path() + "no such file.exe"), "");

  // The alias has no blanks, keeps the .exe extension and reaches the same content; asking again
  // gives the same alias.
  const std::string alias = fs::shortPath(blank);
  EXPECT_EQ(alias.find(' '), std::string::npos) << alias;
  EXPECT_TRUE(fs::hasExtension(alias, ".exe")) << alias;
  EXPECT_EQ(kxtest::readFile(alias), "content");
  EXPECT_EQ(fs::shortPath(blank), alias); // the same path keeps its alias

  // A folder alias keeps its trailing separator, and files inside stay reachable under it by their
  // own names.
  const std::string folder = fs::shortPath(dir.path() + "with blank/");
  EXPECT_EQ(folder.find(' '), std::string::npos);
  EXPECT_TRUE(fs::hasTrailingSeparator(folder));
  EXPECT_EQ(kxtest::readFile(folder + "my file.exe"), "content");
}

TEST(SpecialFolders, OverridesAndDefaults) {
  TempDir dir;
  {
    // The override comes back with a trailing separator and is created, nested parts included.
    ScopedEnv windir("KESTRIX_WINDIR", (dir.path() + "win/dows").c_str());
    EXPECT_EQ(fs::windowsFolder(), dir.path() + "win/dows/");
    EXPECT_TRUE(fs::folderExists(dir.path() + "win/dows/"));
  }
  {
    ScopedEnv windir("KESTRIX_WINDIR", nullptr);
    // With no override the folder falls back to "kestrix/" under XDG_CACHE_HOME.
    ScopedEnv cache("XDG_CACHE_HOME", (dir.path() + "cache").c_str());
    EXPECT_EQ(fs::windowsFolder(), dir.path() + "cache/kestrix/");
  }
  {
    // An empty override gives no folder rather than the fallback.
    ScopedEnv windir("KESTRIX_WINDIR", "");
    EXPECT_EQ(fs::windowsFolder(), std::nullopt);
  }
  {
    const std::string blocker = dir.file("blocker");
    // An override that cannot be created, because a file stands in its path, also gives no folder.
    ScopedEnv windir("KESTRIX_WINDIR", (blocker + "/win").c_str());
    EXPECT_EQ(fs::windowsFolder(), std::nullopt);
  }

  const std::string program = fs::programFolder();
  ASSERT_TRUE(fs::hasTrailingSeparator(program));
  // programFolder is the running test binary's folder, which is why test_platform_fs must be found
  // in it.
  EXPECT_TRUE(fs::fileExists(program + "test_platform_fs"));
  EXPECT_EQ(fs::folderOf(fs::programFile()), program);
  {
    ScopedEnv sys("KESTRIX_SYSDIR", nullptr);
    // systemFolder follows the same rules: unset falls back to "system/" in the program folder,
    // set gives that folder with a separator, empty gives none.
    EXPECT_EQ(fs::systemFolder(), program + "system/");
  }
  {
    ScopedEnv sys("KESTRIX_SYSDIR", (dir.path() + "sys").c_str());
    EXPECT_EQ(fs::systemFolder(), dir.path() + "sys/");
  }
  {
    ScopedEnv sys("KESTRIX_SYSDIR", "");
    EXPECT_EQ(fs::systemFolder(), std::nullopt);
  }
}

TEST(Paths, Rules) {
  const struct {
    std::string path, withSep, withoutSep, name, folder, ext;
  } cases[] = {
      {"/a/b.zip", "/a/b.zip/", "/a/b.zip", "b.zip", "/a/", ".zip"},
      {"/a/b/", "/a/b/", "/a/b", "", "/a/b/", ""},
      {"/", "/", "/", "", "/", ""},
      {"", "", "", "", "", ""},
      {"x.tar.GZ", "x.tar.GZ/", "x.tar.GZ", "x.tar.GZ", "", ".GZ"},
      {"/h/.profile", "/h/.profile/", "/h/.profile", ".profile", "/h/", ""},
      {"/a.b/c", "/a.b/c/", "/a.b/c", "c", "/a.b/", ""},
  };
  // The root and the empty path stay as they are, a trailing separator leaves fileName empty, a
  // leading dot is no extension, and a dot in a folder name makes none either.
  for (const auto& c : cases) {
    EXPECT_EQ(fs::includeTrailingSeparator(c.path), c.withSep) << c.path;
    EXPECT_EQ(fs::excludeTrailingSeparator(c.path), c.withoutSep) << c.path;
    EXPECT_EQ(fs::fileName(c.path), c.name) << c.path;
    EXPECT_EQ(fs::folderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(fs::extension(c.path), c.ext) << c.path;
  }
  // hasExtension ignores case but needs the whole extension at the end of the file name; in
  // "/x.zip/archive" it is only in a folder part.
  EXPECT_TRUE(fs::hasExtension("/x/ARCHIVE.Zip", ".zip"));
  EXPECT_FALSE(fs::hasExtension("/x/archive.zipx", ".zip"));
  EXPECT_FALSE(fs::hasExtension("/x.zip/archive", ".zip"));
  EXPECT_TRUE(fs::sameTextIgnoringCase("C:/Temp/A.ZIP", "c:/temp/a.zip"));
  // samePath compares with letter case, unlike sameTextIgnoringCase.
  EXPECT_FALSE(fs::samePath("/a/B", "/a/b"));
  EXPECT_EQ(fs::lowerAscii("ÄBC"), "Äbc"); // only A to Z fold
  // "." parts are dropped and ".." removes the part before it, keeping the trailing separator.
  EXPECT_EQ(fs::absolutePath("/a/./b/../c/"), "/a/c/");
  EXPECT_EQ(fs::drives().front(), "/");
  EXPECT_EQ(fs::driveOf("/"), "/");
  // "/proc/self" maps to "/proc/", not "/", so driveOf does not always answer the root.
  EXPECT_EQ(fs::driveOf("/proc/self"), "/proc/");
}
