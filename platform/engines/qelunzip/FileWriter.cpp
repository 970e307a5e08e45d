#include "platform/engines/qelunzip/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::unzip {

namespace {

// Background writing hands the kernel 1 MiB per call: buffers that size stay in the cores'
// caches between the decoder filling one and the writer copying it to the page cache, where
// larger ones cost more in memory traffic than the fewer calls save. At most this many wait,
// so a slow disk holds the decoder back instead of filling memory.
constexpr size_t kBufferBytes = 1u << 20;
constexpr size_t kQueuedBuffers = 3;

// 0, or the system's error number.
int writeFully(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return w < 0 ? errno : ENOSPC;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

} // namespace

FileWriter::FileWriter(Target target) : t_(std::move(target)) {}

FileWriter::~FileWriter() {
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      full_.clear(); // an abandoned file: what is queued need not reach it
    }
    changed_.notify_all();
    writer_.join();
  }
  if (fd_ >= 0)
    ::close(fd_);
  if (created_ && !committed_)
    ::unlink(writePath_.c_str());
}

bool FileWriter::fail(Step step, int err) {
  if (step_ == Step::None) {
    step_ = step;
    error_ = err;
  }
  return false;
}

bool FileWriter::open() {
  bool replacing = t_.existing == Existing::Replace;
  if (!replacing) {
    // Created with its final permission bits where the mask leaves them alone, which spares
    // a call per file; commit() sets them exactly otherwise.
    fd_ = ::open(t_.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, t_.mode & 0777);
    if (fd_ >= 0) {
      writePath_ = t_.path;
      created_ = true;
    } else if (errno == EEXIST && t_.existing == Existing::Unknown) {
      struct stat st;
      if (::lstat(t_.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(Step::FolderInTheWay, EISDIR);
      replacing = true;
    } else {
      return fail(Step::Create, errno);
    }
  }
  if (replacing) {
    // A complete copy is written beside the file and renamed over it, so a damaged entry
    // never destroys the file it was meant to replace.
    replacing_ = true;
    size_t slash = t_.path.rfind('/');
    writePath_ = t_.path.substr(0, slash + 1) + ".kx-unzip-XXXXXX";
    fd_ = mkostemp(writePath_.data(), O_CLOEXEC);
    if (fd_ < 0)
      return fail(Step::Create, errno);
    created_ = true;
  }
  if (t_.background)
    startWriter();
  return true;
}

bool FileWriter::write(const uint8_t* data, size_t n) {
  if (step_ != Step::None)
    return false;
  if (!t_.textConvert)
    return put(data, n);
  // CR LF becomes LF; a CR at the end of one piece waits for the next to decide.
  uint8_t out[16384];
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    if (used + 2 > sizeof out) {
      if (!put(out, used))
        return false;
      used = 0;
    }
    uint8_t c = data[i];
    if (pendingCr_) {
      pendingCr_ = false;
      if (c != '\n')
        out[used++] = '\r';
    }
    if (c == '\r')
      pendingCr_ = true;
    else
      out[used++] = c;
  }
  return put(out, used);
}

bool FileWriter::put(const uint8_t* p, size_t n) {
  if (!writer_.joinable()) {
    int err = writeFully(fd_, p, n);
    return err == 0 || fail(Step::Write, err);
  }
  while (n > 0) {
    size_t k = std::min(n, kBufferBytes - filling_.size());
    filling_.insert(filling_.end(), p, p + k);
    p += k;
    n -= k;
    if (filling_.size() < kBufferBytes)
      break;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return writerError_ != 0 || full_.size() < kQueuedBuffers; });
    if (writerError_ != 0)
      return fail(Step::Write, writerError_);
    full_.push_back(std::move(filling_));
    filling_.clear();
    if (!empty_.empty()) {
      filling_ = std::move(empty_.front());
      empty_.pop_front();
    }
    lock.unlock();
    changed_.notify_all();
    filling_.reserve(kBufferBytes);
  }
  return true;
}

void FileWriter::startWriter() {
  filling_.reserve(kBufferBytes);
  writer_ = std::thread([this] { writerLoop(); });
}

void FileWriter::writerLoop() {
  for (;;) {
    std::vector<uint8_t> buffer;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !full_.empty() || closing_; });
      if (full_.empty())
        return;
      buffer = std::move(full_.front());
      full_.pop_front();
    }
    int err = writerError_ == 0 ? writeFully(fd_, buffer.data(), buffer.size()) : 0;
    buffer.clear();
    {
      std::lock_guard lock(mutex_);
      if (err != 0)
        writerError_ = err;
      empty_.push_back(std::move(buffer));
    }
    changed_.notify_all();
  }
}

bool FileWriter::stopWriter() {
  {
    std::lock_guard lock(mutex_);
    if (!filling_.empty())
      full_.push_back(std::move(filling_));
    closing_ = true;
  }
  changed_.notify_all();
  writer_.join();
  return writerError_ == 0 || fail(Step::Write, writerError_);
}

bool FileWriter::commit() {
  if (step_ != Step::None || fd_ < 0)
    return false;
  if (pendingCr_) {
    pendingCr_ = false;
    const uint8_t cr = '\r';
    if (!put(&cr, 1))
      return false;
  }
  if (writer_.joinable() && !stopWriter())
    return false;
  if (replacing_ || (t_.mode & t_.umask & 0777) != 0)
    ::fchmod(fd_, t_.mode & 0777);
  if (t_.mtime >= 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(t_.mtime);
    times[1].tv_nsec = 0;
    ::futimens(fd_, times);
  }
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0)
    return fail(Step::Write, errno);
  if (replacing_ && ::rename(writePath_.c_str(), t_.path.c_str()) != 0)
    return fail(Step::Replace, errno);
  committed_ = true;
  return true;
}

} // namespace kx::unzip
