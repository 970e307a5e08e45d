// A fixed set of worker threads taking tasks from one queue, first in first out. Both engines
// create one per call and destroy it before the call returns; the destructor lets every queued
// task run (a caller may be waiting on its result) and joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::zipformat {

class WorkerPool {
public:
  // At least one thread, even when asked for none.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return unsigned(threads_.size()); }

  // Queues a task whose caller learns of its end by its own means.
  void post(std::function<void()> task);

  // Queues a task and returns the future of its result.
  template <class F> auto submit(F&& f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    std::future<R> result = task->get_future();
    post([task] { (*task)(); });
    return result;
  }

  // The thread count for a run: the environment variable envName when it holds a whole number
  // from 1 to maxThreads, else one per core (at most maxThreads).
  static unsigned defaultThreads(const char* envName, unsigned maxThreads);

private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace kx::zipformat
