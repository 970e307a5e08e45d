/*
 * Runs submitted jobs on a fixed set of threads that share one mutex-guarded queue. The
 * constructor starts the threads, each looping in work(), and submit pushes a job and wakes one of
 * them. The destructor sets stopping_, wakes all and joins. Workers empty the queue before they
 * exit, so every job queued before destruction still runs.
 */
#include "platform/engines/qelzip32/WorkerPool.h"

#include <cstdlib>

namespace kx::zip {

WorkerPool::WorkerPool(unsigned threads) {
  // With no thread at all, queued jobs would never run and their futures would never be ready.
  if (threads == 0)
    threads = 1;
  threads_.reserve(threads);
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

unsigned WorkerPool::defaultThreads() {
  if (const char* env = std::getenv("KESTRIX_ZIP_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    // The whole text must be a base-10 number from 1 to 256: "4" gives 4, while "4x" or "0" fall
    // back to the core count.
    if (end != env && *end == '\0' && n >= 1 && n <= 256)
      return unsigned(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when the count is unknown.
  return n == 0 ? 1 : n;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // The predicate guards against spurious wakeups.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Queued jobs still run on shutdown: their futures may be waited on.
      if (queue_.empty())
        return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock so other workers can take jobs meanwhile.
    job();
  }
}

} // namespace kx::zip
