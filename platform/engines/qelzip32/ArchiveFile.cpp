/*
 * Builds the new archive in a temporary file beside the target and swaps it in at the end. Writes
 * collect in a buffer of up to 1 MiB, and flushed_ counts the bytes already in the file, so
 * patch() and truncate() split each offset between the file and the buffer. copyFrom() flushes
 * first so that its copy lands after everything already written. commit() flushes, syncs, names an
 * unnamed file if needed, renames it over the target and syncs the folder.
 */
#include "platform/engines/qelzip32/ArchiveFile.h"

#include "engine/Zip32.h"
#include "platform/engines/qelzip32/RunError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kx::zip {
namespace {

constexpr size_t kBufferSize = size_t(1) << 20;

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "dir/a.zip" this gives ".a.zip.kxtmp-", the prefix that creation, naming and
// removeStaleTemporaries() all use.
std::string temporaryPrefix(const std::string& target) {
  return "." + baseOf(target) + ".kxtmp-";
}

[[noreturn]] void writeFailure(int err) {
  std::string why = err == ENOSPC || err == EFBIG || err == EDQUOT
                        ? "Output file write failure (disk full?)"
                        : std::string("Output file write failure: ") + std::strerror(err);
  throw RunError{ZE_WRITE, why};
}

void writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      writeFailure(errno);
    }
    if (w == 0)
      writeFailure(ENOSPC);
    p += w;
    n -= size_t(w);
  }
}

std::string randomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 10; ++i)
    s += kChars[rd() % 36];
  return s;
}

} // namespace

ArchiveFile::ArchiveFile(const std::string& target) : target_(target), folder_(folderOf(target)) {
  buffer_.reserve(kBufferSize);
  // KESTRIX_ZIP_NAMED_TEMP=1 takes the named way on any file system (for tests).
  const char* named = std::getenv("KESTRIX_ZIP_NAMED_TEMP");
  // Unless the variable is exactly "1", an unnamed O_TMPFILE file is tried; when that fails or is
  // skipped, fd_ stays negative and the named way follows.
  if (!named || std::strcmp(named, "1") != 0)
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // File systems without unnamed files: a named temporary, locked while this run owns it.
    std::string pattern = folder_ + "/" + temporaryPrefix(target) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
      throw RunError{ZE_TEMP, "could not create a temporary file in " + folder_ + ": " +
                                  std::strerror(errno)};
    namedPath_ = name.data();
  }
  ::flock(fd_, LOCK_EX);
}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!committed_ && !namedPath_.empty())
    ::unlink(namedPath_.c_str());
}

void ArchiveFile::flush() {
  if (buffer_.empty())
    return;
  writeAll(fd_, buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
}

void ArchiveFile::write(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Example: with 900 KiB buffered, 200 KiB more flushes the buffer and is then buffered; a write
  // of 1 MiB or more goes straight to the file after the flush.
  if (buffer_.size() + n > kBufferSize) {
    flush();
    if (n >= kBufferSize) {
      writeAll(fd_, p, n);
      flushed_ += n;
      return;
    }
  }
  buffer_.insert(buffer_.end(), p, p + n);
}

void ArchiveFile::patch(uint64_t offset, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // offset + n must not pass position(). Bytes below flushed_ are rewritten with pwrite, which
  // leaves the append offset alone; the rest lies in the buffer and is copied there.
  while (n > 0 && offset < flushed_) {
    size_t part = size_t(std::min<uint64_t>(n, flushed_ - offset));
    ssize_t w = ::pwrite(fd_, p, part, off_t(offset));
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      writeFailure(w < 0 ? errno : ENOSPC);
    p += w;
    n -= size_t(w);
    offset += uint64_t(w);
  }
  if (n > 0)
    std::memcpy(buffer_.data() + (offset - flushed_), p, n);
}

void ArchiveFile::copyFrom(int srcFd, uint64_t srcOffset, uint64_t n) {
  flush();
  // copy_file_range advances in, so the user-space loop below resumes where the kernel copy
  // stopped.
  loff_t in = loff_t(srcOffset);
  uint64_t left = n;
  while (left > 0) {
    ssize_t c =
        ::copy_file_range(srcFd, &in, fd_, nullptr, size_t(std::min<uint64_t>(left, 1u << 30)), 0);
    if (c < 0 && errno == EINTR)
      continue;
    if (c <= 0) {
      // These errors, or a zero return, mean the kernel cannot copy between these files, so the
      // rest goes through pread and write.
      if (c < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        writeFailure(errno);
      break; // copy the rest through user space
    }
    left -= uint64_t(c);
  }
  std::vector<uint8_t> chunk;
  while (left > 0) {
    chunk.resize(size_t(std::min<uint64_t>(left, kBufferSize)));
    ssize_t r = ::pread(srcFd, chunk.data(), chunk.size(), in);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      throw RunError{ZE_READ, "could not read the old archive"};
    writeAll(fd_, chunk.data(), size_t(r));
    in += r;
    left -= uint64_t(r);
  }
  flushed_ += n;
}

void ArchiveFile::truncate(uint64_t offset) {
  // A cut inside the buffer only shortens it; a cut in written data drops the buffer, shortens the
  // file and moves the write offset back so later flushes append at offset.
  if (offset >= flushed_) {
    buffer_.resize(size_t(offset - flushed_));
    return;
  }
  buffer_.clear();
  if (::ftruncate(fd_, off_t(offset)) != 0 || ::lseek(fd_, off_t(offset), SEEK_SET) < 0)
    writeFailure(errno);
  flushed_ = offset;
}

void ArchiveFile::commit(unsigned mode, long owner, long group) {
  flush();
  // Owner errors are discarded and the chmod result is not checked, so neither one stops the
  // commit.
  if (owner != -1 || group != -1)
    (void)!::fchown(fd_, uid_t(owner), gid_t(group));
  ::fchmod(fd_, mode); // best effort: a file that keeps its creation mode loses nothing
  if (::fsync(fd_) != 0)
    writeFailure(errno);
  std::string named = namedPath_;
  if (named.empty()) {
    // An O_TMPFILE file has no name; linking its /proc/self/fd entry with AT_SYMLINK_FOLLOW gives
    // it one. Up to ten random names are tried, and only EEXIST moves on to the next name.
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 10 && named.empty(); ++attempt) {
      std::string candidate = folder_ + "/" + temporaryPrefix(target_) + randomSuffix();
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        named = candidate;
      else if (errno != EEXIST)
        throw RunError{ZE_TEMP, "could not name the temporary file in " + folder_ + ": " +
                                    std::strerror(errno)};
    }
    if (named.empty())
      throw RunError{ZE_TEMP, "could not name the temporary file in " + folder_};
    namedPath_ = named;
  }
  if (::rename(named.c_str(), target_.c_str()) != 0)
    throw RunError{ZE_TEMP, "could not replace " + target_ + ": " + std::strerror(errno)};
  // Set only after the rename succeeds, so a throw before that point lets the destructor unlink
  // the named file.
  committed_ = true;
  int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void ArchiveFile::removeStaleTemporaries(const std::string& target) {
  std::string folder = folderOf(target);
  std::string prefix = temporaryPrefix(target);
  DIR* d = ::opendir(folder.c_str());
  if (!d)
    return;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    std::string path = folder + "/" + e->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st;
    // Only regular files whose exclusive lock is free right now are removed; a live writer holds
    // its lock, so its file stays. O_NOFOLLOW skips symbolic links.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

} // namespace kx::zip
