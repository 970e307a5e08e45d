// Writes one extracted file so that nothing is lost: a file that does not exist yet is created
// under its own name (exclusively, so nothing there is ever overwritten) and removed again if
// the entry fails; a file being replaced gets a complete copy written beside it, renamed over
// it only once whole. Large files can be written by a thread of their own while the entry
// is still being decoded.
#pragma once

#include "platform/engines/qelunzip/Decoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx::unzip {

class FileWriter final : public Sink {
public:
  enum class Existing {
    Absent,  // nothing is there (an exclusive create fails otherwise)
    Replace, // a file is there and is to be replaced
    Unknown, // not looked at: create if nothing is there, else replace what is (not a folder)
  };
  struct Target {
    std::string path;
    Existing existing = Existing::Absent;
    uint32_t mode = 0644; // permission bits to give the file
    uint32_t umask = 022; // the process's mask, which a plain create applies to the mode
    int64_t mtime = -1;   // seconds since the epoch, -1 to leave the time of writing
    bool textConvert = false;
    bool background = false; // a thread of its own does the writing
  };
  // Which step failed, with the system's error number.
  enum class Step { None, Create, FolderInTheWay, Write, Replace };

  explicit FileWriter(Target target);
  ~FileWriter() override; // an unfinished file is removed
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  bool open();
  bool write(const uint8_t* data, size_t n) override;
  // Writes what is left, sets mode and time, closes and moves the file into place. After a
  // false return (or with no call at all) the destructor removes what was written.
  bool commit();

  Step failedStep() const { return step_; }
  int error() const { return error_; }

private:
  bool put(const uint8_t* p, size_t n); // after text conversion
  bool writeAll(const uint8_t* p, size_t n);
  bool fail(Step step, int err);
  void startWriter();
  bool stopWriter(); // false when the writer hit an error
  void writerLoop();

  Target t_;
  std::string writePath_; // the temporary name when replacing, else the path itself
  int fd_ = -1;
  bool replacing_ = false;
  bool created_ = false; // writePath_ exists and is ours to remove
  bool committed_ = false;
  bool pendingCr_ = false;
  Step step_ = Step::None;
  int error_ = 0;

  // Background writing: full buffers queue for the writer thread and come back empty.
  std::vector<uint8_t> filling_;
  std::deque<std::vector<uint8_t>> full_, empty_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  int writerError_ = 0;
  std::thread writer_;
};

} // namespace kx::unzip
