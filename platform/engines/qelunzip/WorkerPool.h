// A fixed set of worker threads taking tasks from one queue. The unzip run creates one per
// call (the engine keeps no state between calls) and destroys it, joining the threads, before
// the call returns.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::unzip {

class WorkerPool {
public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Threads to use: KESTRIX_UNZIP_THREADS when set (1-64), else one per core.
  static unsigned defaultThreads();

private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace kx::unzip
