// The new archive while it is being written. It is an unnamed temporary file (O_TMPFILE) in
// the target's own folder, so a crash leaves nothing behind; commit() flushes it to disk,
// gives it a name and renames that over the target in one step. Where the file system has no
// unnamed files, a named one (".<archive>.kxtmp-XXXXXX", locked with flock while in use) is
// used instead (KESTRIX_ZIP_NAMED_TEMP=1 forces it, for tests); removeStaleTemporaries()
// deletes such files that no running writer holds, so the next run on the same archive
// clears what a killed writer left.
//
// Writes go through a buffer; a failing write (full disk, file-size limit) throws RunError
// with ZE_WRITE. Destroying an uncommitted file removes every trace of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::zip {

class ArchiveFile {
public:
  // Creates the temporary file beside target; throws RunError(ZE_TEMP) when it cannot.
  explicit ArchiveFile(const std::string& target);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  uint64_t position() const { return flushed_ + buffer_.size(); }
  void write(const void* data, size_t n);
  void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
  // Overwrites bytes already written at offset (a local header whose sizes became known).
  void patch(uint64_t offset, const void* data, size_t n);
  // Appends n bytes of srcFd from srcOffset, in the kernel where it can.
  void copyFrom(int srcFd, uint64_t srcOffset, uint64_t n);
  // Forgets everything from offset on (an entry that has to be taken back).
  void truncate(uint64_t offset);

  // Flushes, syncs and renames over the target; mode (and, when not -1, the owner) is given
  // to the new file first, so a replaced archive keeps its permissions and owner.
  void commit(unsigned mode, long owner = -1, long group = -1);

  // Deletes leftover named temporaries of target that no writer holds any more.
  static void removeStaleTemporaries(const std::string& target);

private:
  void flush();

  std::string target_;
  std::string folder_;
  std::string namedPath_; // only for the named fallback
  int fd_ = -1;
  uint64_t flushed_ = 0;
  std::vector<uint8_t> buffer_;
  bool committed_ = false;
};

} // namespace kx::zip
