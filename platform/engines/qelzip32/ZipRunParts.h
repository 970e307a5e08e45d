// The inside of one ZpArchive call, shared by the files that implement it: ZipRun.cpp
// (the run's course, the old archive, the questions), RunPlan.cpp (what changes) and
// RunWrite.cpp (writing the new archive).
#pragma once

#include "engine/Zip32.h"
#include "platform/engines/qelzip32/ArchiveFile.h"
#include "platform/engines/qelzip32/ExistingArchive.h"
#include "platform/engines/qelzip32/Records.h"
#include "platform/engines/qelzip32/SourceJobs.h"
#include "platform/engines/zipformat/WorkerPool.h"

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::zip {

inline bool isSet(int32_t v) {
  return v != 0;
}

class Reporter {
public:
  explicit Reporter(const ZIPUSERFUNCTIONS& cb) : cb_(cb) {}
  void line(const std::string& text) {
    if (!cb_.print)
      return;
    std::string copy = text + "\n";
    cb_.print(copy.data(), static_cast<unsigned long>(copy.size()));
  }
  void warning(const std::string& text) { line("zip warning: " + text); }
  void error(const std::string& text) { line("zip error: " + text); }
  // True when the service callback asks to stop.
  bool stop(const std::string& name, uint64_t size) {
    return cb_.service && cb_.service(name.c_str(), size) != 0;
  }
  const ZIPUSERFUNCTIONS& callbacks() const { return cb_; }

private:
  ZIPUSERFUNCTIONS cb_;
};

struct AddItem {
  std::string path;  // where it is read
  std::string name;  // stored name, folders end with "/"
  struct stat st {}; // when planned
  bool directory = false;
  int replaces = -1; // index of the old entry it replaces
  bool fromWalk = false;
};

// One slot of the new archive, in order: an old entry kept or an item added.
struct Slot {
  bool add = false;
  size_t index = 0;
};

// Work handed to the pool: a batch of small files, or one chunk of a big file.
struct Pending {
  std::vector<size_t> items; // one result per item, in this order
  uint64_t bytes = 0;
  std::future<std::vector<JobResult>> results;
  std::shared_ptr<BigSource> source; // chunks of a big file share it
};

class Run {
public:
  Run(const ZCL& cmd, const ZPOPT& opt, const ZIPUSERFUNCTIONS& cb)
      : cmd_(cmd), opt_(opt), out_(cb) {}

  int execute();

private:
  void readArchive();
  void planDeletes();
  void planAdds();
  void collect(const std::string& given);
  void walk(const std::string& folder, const std::string& storedFolder);
  void addItem(const std::string& path, const std::string& source, const struct stat& st,
               bool directory, bool fromWalk);
  bool wanted(const struct stat& st) const;
  void askPassword();
  void askComment();
  void write();
  void writeDirectoryItem(AddItem& item);
  void writeFileItem(size_t itemIndex);
  void pump();
  JobResult takeResult(size_t item, std::shared_ptr<BigSource>* source = nullptr);
  bool moreResultsFor(size_t item);
  void flushCopy();
  EntryRecord newRecord(const AddItem& item, const struct stat& st) const;
  void afterCommit();

  const ZCL& cmd_;
  const ZPOPT& opt_;
  Reporter out_;
  std::string archive_;
  bool exists_ = false;
  struct stat archiveStat_ {};
  ExistingArchive old_;
  std::vector<bool> deleted_;
  std::vector<AddItem> items_;
  std::unordered_map<std::string, size_t> itemByName_;
  std::unordered_map<std::string, size_t> oldByName_;
  std::vector<Slot> slots_;
  bool changed_ = false;  // anything to write at all
  bool upToDate_ = false; // names matched but nothing was newer
  std::string comment_;
  bool commentChanged_ = false;
  std::optional<std::string> password_;
  std::optional<int64_t> date_;
  Compression compression_;
  std::mt19937_64 random_{std::random_device{}()};

  // Writing.
  std::unique_ptr<ArchiveFile> file_;
  std::vector<EntryRecord> records_;
  std::vector<size_t> order_; // add items in the order they are written
  size_t nextSubmit_ = 0;     // index into order_
  uint64_t nextChunk_ = 0;
  std::shared_ptr<BigSource> submitting_;
  std::deque<Pending> pending_;
  std::vector<JobResult> ready_; // results of the batch being written
  std::vector<size_t> readyItems_;
  size_t readyPos_ = 0;
  std::shared_ptr<BigSource> readySource_;
  uint64_t inFlight_ = 0;
  uint64_t copyFrom_ = 0, copyTo_ = 0; // old-archive range waiting to be copied
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<kx::zipformat::WorkerPool> pool_;
};

} // namespace kx::zip
