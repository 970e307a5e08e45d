// Pieces shared by the files of one unzip run: limits, the job and batch records, the sinks
// that receive decoded entries, the shared read window, and small helpers.
#pragma once

#include "platform/engines/qelunzip/FileWriter.h"
#include "platform/engines/qelunzip/Run.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kx::unzip {

inline constexpr uint64_t kMemoryBudget = 192u << 20; // whole-buffer jobs in flight at once
inline constexpr uint64_t kMaxLinkTarget = 4096;
inline constexpr size_t kBatchJobs = 64;          // jobs handed to a worker at once
inline constexpr uint64_t kBatchBytes = 1u << 20; // compressed bytes handed to a worker at once
// Enough to reach past a folder of a thousand files, so the workers can write in two folders.
inline constexpr size_t kInflightJobsPerThread = 1024;
inline constexpr uint64_t kWindowEntryMax = 256u << 10; // entries read through a shared window
inline constexpr uint64_t kWindowBytes = 1u << 20;
inline constexpr uint64_t kBackgroundWriteMin = 8u << 20; // files written by a thread of their own

// A slice of the archive read once for several small entries; reads outside it go to the
// file itself.
class WindowSource final : public zipformat::Source {
public:
  WindowSource(const zipformat::Source& file, std::shared_ptr<std::vector<uint8_t>> data,
               uint64_t base)
      : file_(file), data_(std::move(data)), base_(base) {}
  uint64_t size() const override { return file_.size(); }
  bool readAt(uint64_t offset, void* dst, size_t n) const override {
    if (const uint8_t* p = view(offset, n)) {
      if (n)
        std::memcpy(dst, p, n);
      return true;
    }
    return file_.readAt(offset, dst, n);
  }
  const uint8_t* view(uint64_t offset, size_t n) const override {
    if (offset < base_ || offset - base_ > data_->size() || n > data_->size() - (offset - base_))
      return nullptr;
    return data_->data() + (offset - base_);
  }

private:
  const zipformat::Source& file_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  uint64_t base_;
};

inline unsigned factorOf(uint64_t u, uint64_t c) {
  if (u == 0)
    return 0;
  unsigned __int128 diff = u >= c ? u - c : c - u;
  unsigned __int128 f = (diff * 100 + u / 2) / u;
  return f > UINT_MAX ? UINT_MAX : static_cast<unsigned>(f);
}

inline uint32_t currentUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

inline std::string errnoText(int err) {
  return std::strerror(err);
}

class StringSink final : public Sink {
public:
  explicit StringSink(size_t cap) : cap_(cap) {}
  bool write(const uint8_t* data, size_t n) override {
    if (text.size() + n > cap_)
      return false;
    text.append(reinterpret_cast<const char*>(data), n);
    return true;
  }
  std::string text;

private:
  size_t cap_;
};

class PrintSink final : public Sink {
public:
  explicit PrintSink(UzPrintFn print) : print_(print) {}
  bool write(const uint8_t* data, size_t n) override {
    if (print_ && n) {
      std::string copy(reinterpret_cast<const char*>(data), n);
      print_(copy.data(), static_cast<unsigned long>(n));
    }
    return true;
  }

private:
  UzPrintFn print_;
};

inline int codeOf(DecodeStatus s) {
  switch (s) {
  case DecodeStatus::Ok:
    return UZ_OK;
  case DecodeStatus::Unsupported:
    return UZ_ERR_UNSUPPORTED;
  case DecodeStatus::ReadError:
    return UZ_ERR_ARCHIVE;
  case DecodeStatus::WriteError:
    return UZ_ERR_WRITE;
  case DecodeStatus::NoMemory:
    return UZ_ERR_MEMORY;
  case DecodeStatus::Internal:
    return UZ_ERR_INTERNAL;
  case DecodeStatus::WrongPassword:
    return UZ_ERR_PASSWORD;
  default:
    return UZ_ERR_CRC;
  }
}

struct UnzipRun::Job {
  size_t index = 0;
  std::string name; // entry name as listed
  bool test = false;
  DecodeInput in;
  uint64_t cost = 0;
  // Extraction only.
  std::string finalPath;
  std::string shownPath;
  FileWriter::Existing existing = FileWriter::Existing::Absent;
  bool textConvert = false;
  bool background = false;
  uint32_t mode = 0644;
  uint32_t umask = 022;
  int64_t mtime = -1;
  // Filled by the worker.
  bool done = false;
  DecodeResult result;
  std::string fileError;
  int fileErrorCode = UZ_OK;
  std::unique_ptr<zipformat::Source> window;         // where the data is read from, if not the file
  std::vector<std::pair<Level, std::string>> before; // lines of entries handled on the main thread

  void execute();
  void work();
};

struct UnzipRun::Batch {
  std::vector<std::unique_ptr<Job>> jobs;
  uint64_t bytes = 0;
  size_t folder = 0; // where its first file goes (hashed), for the workers' choice
  bool done = false; // guarded by doneMutex_
};

} // namespace kx::unzip
