/*
 * Spreads numbered tasks over a pool of threads in which the calling thread works too; the threads
 * draw indexes from one shared atomic counter and report each end under one mutex.
 */
#include "parallel_runs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

unsigned DryRunWorkers() {
  unsigned cores = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  // Used when the affinity call fails; hardware_concurrency may itself give 0, which the floor of
  // two below covers.
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::max(cores, 2u);
}

void ForEachInParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task,
                       const std::function<void(std::size_t done, std::size_t index)>& finished) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;  // guards `done`, `failure` and the calls of `finished`
  std::size_t done = 0;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      std::exception_ptr thrown;
      try {
        task(i);
      } catch (...) {
        thrown = std::current_exception();
      }
      std::lock_guard<std::mutex> guard(lock);
      try {
        finished(++done, i);
      } catch (...) {
        // An exception that left a pool thread would end the process, so this one is kept as well,
        // after the task's own.
        if (!thrown) thrown = std::current_exception();
      }
      if (thrown && !failure) failure = thrown;
    }
  };
  // No more threads than tasks: 13 tasks and 40 workers give 13, the caller and 12 started.
  const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), count);
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there share the work.
  }
  work();
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}
