// Proves the worker pool both engines share: every queued task runs before the pool is gone,
// submitted tasks hand back their results, and the thread count from the environment is taken
// only when it is a whole number in the engine's range.
#include "platform/engines/zipformat/WorkerPool.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

using kx::zipformat::WorkerPool;
using kxtest::EnvGuard;

TEST(WorkerPool, QueuedTasksRunBeforeDestruction) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    EXPECT_EQ(pool.threads(), 3u);
    for (int i = 0; i < 200; ++i)
      pool.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 200);
}

TEST(WorkerPool, SubmitReturnsResultsInAnyOrderOfWaiting) {
  WorkerPool pool(0); // asking for none still gives one thread
  EXPECT_EQ(pool.threads(), 1u);
  std::vector<std::future<int>> results;
  for (int i = 0; i < 20; ++i)
    results.push_back(pool.submit([i] { return i * i; }));
  for (int i = 19; i >= 0; --i)
    EXPECT_EQ(results[size_t(i)].get(), i * i);
}

TEST(WorkerPool, DefaultThreadsFromEnvironment) {
  const char* var = "KX_TEST_POOL_THREADS";
  unsigned cores = std::thread::hardware_concurrency();
  unsigned fallback8 = cores == 0 ? 1 : (cores > 8 ? 8 : cores);
  struct Case {
    const char* value; // nullptr: unset
    unsigned want;
  };
  const Case cases[] = {
      {"1", 1},          {"8", 8},          {"9", fallback8}, {"0", fallback8},
      {"-2", fallback8}, {"3x", fallback8}, {"", fallback8},  {nullptr, fallback8},
  };
  EnvGuard env(var, nullptr);
  for (const auto& c : cases) {
    env.set(c.value);
    EXPECT_EQ(WorkerPool::defaultThreads(var, 8), c.want) << (c.value ? c.value : "(unset)");
  }
}
