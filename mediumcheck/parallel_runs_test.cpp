// Dry runs side by side: every machine runs once, the progress counts each one, a run
// that fails leaves the others to finish, and the number at once follows the cores this
// process may use.
#include "parallel_runs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ParallelRuns, EveryIndexRunsOnceAndTheProgressCountsToTheEnd) {
  for (unsigned workers : {1u, 2u, 3u, 13u, 40u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const std::size_t count = 13;
    std::vector<int> ran(count, 0);
    std::vector<std::size_t> counted, finishedIndexes;
    ForEachInParallel(
        count, workers, [&](std::size_t i) { ++ran[i]; },
        [&](std::size_t done, std::size_t i) {
          counted.push_back(done);
          finishedIndexes.push_back(i);
        });
    EXPECT_EQ(ran, std::vector<int>(count, 1));
    std::vector<std::size_t> oneToCount;
    for (std::size_t n = 1; n <= count; ++n) oneToCount.push_back(n);
    EXPECT_EQ(counted, oneToCount);
    std::sort(finishedIndexes.begin(), finishedIndexes.end());
    for (std::size_t n = 0; n < count; ++n) EXPECT_EQ(finishedIndexes[n], n);
  }
  ForEachInParallel(0, 4, [](std::size_t) { FAIL() << "no task to run"; }, [](std::size_t, std::size_t) {
    FAIL() << "nothing finished";
  });
}

TEST(ParallelRuns, ATaskThatThrowsLetsTheOthersFinishAndIsRaisedAfterThem) {
  std::vector<int> ran(8, 0);
  std::size_t finished = 0;
  try {
    ForEachInParallel(
        ran.size(), 3,
        [&](std::size_t i) {
          ++ran[i];
          if (i == 2) throw std::runtime_error("machine 2 cannot run");
        },
        [&](std::size_t, std::size_t) { ++finished; });
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "machine 2 cannot run");
  }
  EXPECT_EQ(ran, std::vector<int>(8, 1));
  EXPECT_EQ(finished, 8u);
}

// Three tasks that each wait until all three have begun: they end only when three run at
// once. (The wait has a bound so that a fault fails the test instead of hanging it.)
TEST(ParallelRuns, AsManyTasksRunAtOnceAsThereAreWorkers) {
  std::mutex lock;
  std::condition_variable changed;
  int begun = 0;
  bool allAtOnce = true;
  ForEachInParallel(
      3, 3,
      [&](std::size_t) {
        std::unique_lock<std::mutex> guard(lock);
        ++begun;
        changed.notify_all();
        if (!changed.wait_for(guard, std::chrono::seconds(60), [&] { return begun == 3; })) allAtOnce = false;
      },
      [](std::size_t, std::size_t) {});
  EXPECT_TRUE(allAtOnce);
}

// The affinity of this thread as a test sets it, restored when the scope ends.
class ScopedAffinity {
 public:
  ScopedAffinity() { sched_getaffinity(0, sizeof saved_, &saved_); }
  ~ScopedAffinity() { sched_setaffinity(0, sizeof saved_, &saved_); }
  const cpu_set_t& Saved() const { return saved_; }

 private:
  cpu_set_t saved_{};
};

TEST(ParallelRuns, TheWorkersAreTheCoresThisProcessMayUseAndAtLeastTwo) {
  ScopedAffinity affinity;
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &affinity.Saved())) allowed.push_back(cpu);
  }
  EXPECT_EQ(DryRunWorkers(), std::max<std::size_t>(allowed.size(), 2));
  for (std::size_t cores : {std::size_t{1}, std::size_t{3}}) {
    if (cores > allowed.size()) continue;
    SCOPED_TRACE("cores " + std::to_string(cores));
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t n = 0; n < cores; ++n) CPU_SET(allowed[n], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(DryRunWorkers(), std::max<std::size_t>(cores, 2));
  }
}

}  // namespace
