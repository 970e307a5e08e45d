/*
 * Both sources check each read against their size before touching data. FileSource records the
 * size when it opens the file and reads with pread, so reads share no file position.
 */
#include "platform/engines/zipformat/Source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::zipformat {

bool MemorySource::readAt(uint64_t offset, void* dst, size_t n) const {
  // The test is written as n > size_ - offset so that offset + n cannot overflow; a zero-length
  // read exactly at the end succeeds.
  if (offset > size_ || n > size_ - offset)
    return false;
  if (n)
    std::memcpy(dst, data_ + offset, n);
  return true;
}

FileSource::~FileSource() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool FileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  // The old descriptor is closed only after the new file has opened and passed its checks, so a
  // failed open leaves the previous file usable.
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool FileSource::readAt(uint64_t offset, void* dst, size_t n) const {
  if (offset > size_ || n > size_ - offset)
    return false;
  auto* out = static_cast<char*>(dst);
  while (n > 0) {
    ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    // A zero return means the file is shorter than it was at open; failing here avoids an endless
    // loop.
    if (got <= 0)
      return false;
    out += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

} // namespace kx::zipformat
