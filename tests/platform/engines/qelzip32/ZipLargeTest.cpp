// Zip64 as the format needs it: an archive of more than 65,535 entries, and an entry over
// 4 GiB (a sparse file, so it costs disk only in the archive). Peers must read both.
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kxtest;

TEST(ZipLarge, MoreThan65535Entries) {
  ScratchDir dir;
  const int count = 66000;
  fs::create_directories(dir / "many");
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    fs::path p = dir / "many" / ("f" + std::to_string(i));
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    std::string s = std::to_string(i);
    ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
    ::close(fd);
  }
  ZPOPT o = clearOptions('6');
  o.recursion = 1;
  o.noFolderEntries = -1;
  o.quiet = -1;
  fs::path archive = dir / "many.zip";
  RunResult r = runZip(o, archive, {(dir / "many").string()});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  Command py = shell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                     "print(len(z.infolist()), z.testzip(), z.read(\"" +
                     (dir / "many").relative_path().string() + "/f65999\").decode())' " +
                     quote(archive.string()));
  EXPECT_EQ(py.output, "66000 None 65999\n");
  expectPeersAccept(archive);

  // Deleting from it keeps the rest and zip64 where still needed.
  ZPOPT d = clearOptions('6');
  d.deleteEntries = -1;
  d.quiet = -1;
  r = runZip(d, archive, {"*/f1?"});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  py = shell(
      "python3 -c 'import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))' " +
      quote(archive.string()));
  EXPECT_EQ(py.output, "65990\n");
}

TEST(ZipLarge, EntryOver4GiB) {
  ScratchDir dir;
  fs::path sparse = dir / "sparse.bin";
  const uint64_t size = (uint64_t(1) << 32) + 12345;
  {
    int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(::pwrite(fd, "end", 3, off_t(size - 3)), 3);
    ::close(fd);
  }
  writeFile(dir / "small.txt", "small");
  ZPOPT o = clearOptions('1');
  o.junkFolders = -1;
  fs::path archive = dir / "big.zip";
  RunResult r = runZip(o, archive, {sparse.string(), (dir / "small.txt").string()});
  ASSERT_EQ(r.code, ZE_OK) << r.text();
  Command py = shell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                     "print([(i.filename, i.file_size) for i in z.infolist()], "
                     "z.read(\"small.txt\"))' " +
                     quote(archive.string()));
  EXPECT_EQ(py.output, "[('sparse.bin', 4294979641), ('small.txt', 5)] b'small'\n");
  // unzip reads the zip64 directory; 7zz inflates the 4 GiB and checks its CRC (unzip -t
  // would do the same work a second time, three times slower).
  Command u = shell("unzip -l " + quote(archive.string()));
  EXPECT_EQ(u.status, 0) << u.output;
  EXPECT_NE(u.output.find("4294979641"), std::string::npos) << u.output;
  Command s = shell("7zz t -bd " + quote(archive.string()));
  EXPECT_EQ(s.status, 0) << s.output;
}
