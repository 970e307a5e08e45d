/*
 * Runs queued tasks on a fixed set of threads that share one mutex-guarded deque; submit() wakes
 * one sleeping worker, and the destructor sets stopping_, wakes them all and joins them.
 */
#include "platform/engines/qelunzip/WorkerPool.h"

#include <cstdlib>

namespace kx::unzip {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // A worker exits only when the queue is empty, so every task queued before destruction still
      // runs.
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

unsigned WorkerPool::defaultThreads() {
  if (const char* env = std::getenv("KESTRIX_UNZIP_THREADS")) {
    int n = std::atoi(env);
    if (n >= 1 && n <= 64)
      return static_cast<unsigned>(n);
  }
  // An unknown core count gives 1, and more than 64 cores are capped at 64.
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > 64 ? 64 : n);
}

} // namespace kx::unzip
