// One call of the unzip engine: reads the archive's directory, then lists, shows the comment,
// tests or extracts as the options say. Decompression runs on a worker pool; every callback
// runs on the calling thread, in entry order.
#pragma once

#include "engine/UnZip32.h"
#include "platform/engines/qelunzip/Decoder.h"
#include "platform/engines/qelunzip/SeenHashes.h"
#include "platform/engines/zipformat/CentralDirectory.h"
#include "platform/engines/zipformat/Source.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kx::zipformat {
class WorkerPool;
}

namespace kx::unzip {

class UnzipRun {
public:
  UnzipRun(int incCount, char** incNames, int excCount, char** excNames, const DCL& options,
           USERFUNCTIONS* callbacks);
  ~UnzipRun();
  int run();

private:
  enum class Level { Detail, Brief, Problem }; // printed at quiet levels 0, <= 1, always
  struct Job;
  struct Batch;
  struct Link {
    std::string path;   // where the link goes
    std::string target; // what it points to, as stored
    std::string shown;  // relative path for messages
  };

  void print(Level level, const std::string& line);
  void note(int code) {
    if (code > result_)
      result_ = code;
  }
  std::string entryName(const zipformat::CentralEntry& e) const;
  bool selected(const std::string& name);
  // What a run selected, for the summary fields of the callback record.
  struct Tally {
    uint64_t count = 0, total = 0, totalComp = 0;
    void add(const zipformat::CentralEntry& e) {
      ++count;
      total += e.uncompressedSize;
      totalComp += e.compressedSize;
    }
  };
  // Fills the callback record's summary and reports include names that matched nothing.
  void finishSelection(const Tally& tally);
  void reportUnmatched(size_t selectedCount);

  void list();
  void zipInfo();
  void showComment();
  void extractOrTest(bool test);

  // Extraction helpers (main thread).
  // Finds the password for an encrypted entry and points `in` at the data past the
  // encryption header. deferCheck lets a worker check an AES entry's remembered password.
  bool prepareCrypto(const zipformat::CentralEntry& e, const std::string& name, uint64_t dataOffset,
                     DecodeInput& in, bool deferCheck);
  bool prepareAes(const zipformat::CentralEntry& e, const std::string& name, uint64_t dataOffset,
                  DecodeInput& in, bool deferCheck);
  // The caller's answer to the password question for this entry, if it gave one.
  std::optional<std::string> askPassword(const std::string& name);
  // After a worker found the remembered password wrong for an AES entry: asks, and decodes
  // the entry again here. False, with the "skipping:" line, when no password opens it.
  bool reopenAes(Job& job);
  // Creates target/rel and its parents; existing links are followed only when asked (for
  // the target folder itself, which the caller chose).
  bool makeFolders(const std::string& rel, bool followLinks = false);
  void retire(Job& job);
  // Scheduling: small jobs travel to the workers in batches; results are retired (printed)
  // strictly in entry order. Lines printed meanwhile on this thread wait for the jobs before
  // them, so the caller sees every line in entry order.
  void submit(std::unique_ptr<Job> job);
  void flushPending();
  void runReady(); // on a worker
  bool retireHead(bool wait);
  void drainAll(); // before asking the caller anything: all earlier output comes first
  // A slice of the archive holding this small entry and the ones laid out after it, read in
  // one go; null for large entries.
  std::unique_ptr<zipformat::Source> windowFor(size_t index, uint64_t& charge);
  void finishLinks();
  void finishFolderTimes();

  DCL opt_;
  USERFUNCTIONS* cb_;
  std::vector<std::string> include_, exclude_;
  std::vector<bool> includeUsed_;
  std::string archive_;
  std::string target_; // without trailing "/"
  zipformat::FileSource source_;
  zipformat::Directory dir_;
  int result_ = UZ_OK;

  std::string lastPassword_;
  bool havePassword_ = false;
  std::unordered_set<std::string> madeFolders_;  // relative folders known to exist
  std::unordered_set<std::string> freshFolders_; // the ones this run created
  // Hashes of the paths this run has written to; a collision only costs a look at the disk.
  SeenHashes written_;
  struct FolderTime {
    std::string path;
    int64_t mtime;
    uint32_t mode;
  };
  std::vector<FolderTime> folderTimes_;
  std::vector<Link> links_;
  uint32_t umask_ = 022;
  unsigned threads_ = 1;
  std::deque<std::unique_ptr<Batch>> inflight_;
  std::unique_ptr<Batch> pending_;
  std::mutex doneMutex_;            // guards what follows up to doneCv_, and Batch::done
  std::deque<Batch*> ready_;        // posted, not yet taken by a worker
  std::vector<size_t> busyFolders_; // folders of the batches workers are running
  std::condition_variable doneCv_;
  uint64_t inflightCost_ = 0;
  size_t inflightJobs_ = 0;
  bool deferPrints_ = false;
  std::vector<std::pair<Level, std::string>> deferred_;
  std::shared_ptr<std::vector<uint8_t>> window_;
  uint64_t windowBase_ = 0;
  uint64_t okCount_ = 0, failCount_ = 0;
  // Declared last, so destroyed first: when a run ends early (a callback threw), the pool
  // finishes the batches still queued while the batches, queues and lock they use still exist.
  std::unique_ptr<kx::zipformat::WorkerPool> pool_;
};

} // namespace kx::unzip
