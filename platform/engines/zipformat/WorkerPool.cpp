/*
 * Each thread runs work(), which waits on one condition variable until a task is queued or the
 * stop flag is set. post queues under the mutex and wakes one worker. The destructor sets the flag
 * and wakes all workers, which drain the queue before they exit, so the joins return only after
 * every queued task has run.
 */
#include "platform/engines/zipformat/WorkerPool.h"

#include <cstdlib>

namespace kx::zipformat {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0)
    threads = 1;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex so that a worker between its predicate check and its wait
    // cannot miss the wakeup.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

unsigned WorkerPool::defaultThreads(const char* envName, unsigned maxThreads) {
  if (const char* env = std::getenv(envName)) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    // Trailing characters or an out-of-range number fall back to the core count.
    if (end != env && *end == '\0' && n >= 1 && n <= long(maxThreads))
      return unsigned(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > maxThreads ? maxThreads : n);
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Queued tasks still run on shutdown: their results may be waited on.
      if (queue_.empty())
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

} // namespace kx::zipformat
