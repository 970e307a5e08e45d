// Handing jobs to the worker pool in batches and retiring their results in entry order, and
// the shared read window for small entries.
#include "platform/engines/qelunzip/Run.h"

#include "platform/engines/qelunzip/RunParts.h"
#include "platform/engines/zipformat/WorkerPool.h"

#include <algorithm>
#include <string_view>

namespace kx::unzip {

using namespace kx::zipformat;

void UnzipRun::submit(std::unique_ptr<Job> job) {
  job->before = std::move(deferred_);
  deferred_.clear();
  if (threads_ <= 1) {
    job->execute();
    retire(*job);
    return;
  }
  if (!pool_)
    pool_ = std::make_unique<WorkerPool>(threads_);
  while ((inflightJobs_ >= kInflightJobsPerThread * threads_ ||
          inflightCost_ + job->cost > kMemoryBudget) &&
         (pending_ || !inflight_.empty())) {
    flushPending();
    if (!retireHead(true))
      break;
  }
  // A large entry streams on a worker by itself.
  bool alone = job->cost == 0 && job->in.compressedSize > kBatchBytes;
  if (alone)
    flushPending();
  if (!pending_) {
    pending_ = std::make_unique<Batch>();
    pending_->folder = std::hash<std::string_view>{}(
        std::string_view(job->finalPath).substr(0, job->finalPath.rfind('/') + 1));
  }
  inflightCost_ += job->cost;
  ++inflightJobs_;
  pending_->bytes += job->in.compressedSize + 1;
  pending_->jobs.push_back(std::move(job));
  if (alone || pending_->jobs.size() >= kBatchJobs || pending_->bytes >= kBatchBytes)
    flushPending();
  retireHead(false);
}

void UnzipRun::flushPending() {
  if (!pending_ || pending_->jobs.empty())
    return;
  {
    std::lock_guard lock(doneMutex_);
    ready_.push_back(pending_.get());
  }
  inflight_.push_back(std::move(pending_));
  pool_->post([this] { runReady(); });
}

void UnzipRun::runReady() {
  // Each posted task runs one ready batch, but not necessarily the oldest: creating files in
  // one folder from two threads makes them queue on the folder's lock, so a worker prefers
  // the oldest batch for a folder no other worker is writing in. Results still retire in
  // entry order.
  Batch* batch;
  {
    std::lock_guard lock(doneMutex_);
    auto free = std::find_if(ready_.begin(), ready_.end(), [&](const Batch* b) {
      return std::find(busyFolders_.begin(), busyFolders_.end(), b->folder) == busyFolders_.end();
    });
    if (free == ready_.end())
      free = ready_.begin();
    batch = *free;
    ready_.erase(free);
    busyFolders_.push_back(batch->folder);
  }
  for (auto& job : batch->jobs)
    job->execute();
  {
    std::lock_guard lock(doneMutex_);
    busyFolders_.erase(std::find(busyFolders_.begin(), busyFolders_.end(), batch->folder));
    batch->done = true;
  }
  doneCv_.notify_all();
}

bool UnzipRun::retireHead(bool wait) {
  bool retired = false;
  while (!inflight_.empty()) {
    Batch& head = *inflight_.front();
    {
      std::unique_lock lock(doneMutex_);
      if (!head.done) {
        if (!wait || retired)
          return retired;
        doneCv_.wait(lock, [&] { return head.done; });
      }
    }
    for (auto& job : head.jobs) {
      retire(*job);
      inflightCost_ -= job->cost;
      --inflightJobs_;
    }
    inflight_.pop_front();
    retired = true;
  }
  return retired;
}

void UnzipRun::drainAll() {
  if (pool_) {
    flushPending();
    while (retireHead(true)) {
    }
  }
  bool deferring = deferPrints_;
  deferPrints_ = false;
  for (const auto& [level, line] : deferred_)
    print(level, line);
  deferred_.clear();
  deferPrints_ = deferring;
}

std::unique_ptr<Source> UnzipRun::windowFor(size_t index, uint64_t& charge) {
  charge = 0;
  const auto& es = dir_.entries;
  const uint64_t limit = dir_.centralOffset;
  // Span of an entry's header and data, estimated from its central record.
  auto span = [&](const CentralEntry& f, uint64_t& start, uint64_t& end) {
    if (f.compressedSize > kWindowEntryMax || f.localHeaderOffset >= limit ||
        f.localHeaderOffset + dir_.prefix >= limit)
      return false;
    start = f.localHeaderOffset + dir_.prefix;
    end = start + kLocalHeaderLen + f.rawName.size() + f.extra.size() + f.compressedSize + 64;
    return true;
  };
  uint64_t start, end;
  if (!span(es[index], start, end))
    return nullptr;
  end = std::min(end, limit);
  bool inside = window_ && start >= windowBase_ && end <= windowBase_ + window_->size();
  if (!inside) {
    for (size_t j = index + 1; j < es.size(); ++j) {
      uint64_t s2, e2;
      if (!span(es[j], s2, e2) || s2 < start || e2 - start > kWindowBytes)
        break;
      end = std::max(end, std::min(e2, limit));
    }
    auto data = std::make_shared<std::vector<uint8_t>>(end - start);
    if (!source_.readAt(start, data->data(), data->size()))
      return nullptr;
    window_ = std::move(data);
    windowBase_ = start;
    charge = window_->size();
  }
  return std::make_unique<WindowSource>(source_, window_, windowBase_);
}

} // namespace kx::unzip
