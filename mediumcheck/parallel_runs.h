// Dry runs side by side: each run is a setup process of its own in a work folder of its
// own, so several go at once, as many as the cores this process may use.
#pragma once

#include <cstddef>
#include <functional>

// How many dry runs go at once: the cores this process may run on (its CPU affinity, so
// `taskset -c 0,1 medium-check ...` runs two), at least two.
unsigned DryRunWorkers();

// Calls `task(i)` for every i below `count`, on up to `workers` threads at once, each
// index once, lower indexes started first. After each task `finished(done, i)` is
// called (one call at a time; `done` counts 1 to `count`). A task that throws does not
// stop the others: every task runs, and the first exception is raised once all ended.
void ForEachInParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task,
                       const std::function<void(std::size_t done, std::size_t index)>& finished);
