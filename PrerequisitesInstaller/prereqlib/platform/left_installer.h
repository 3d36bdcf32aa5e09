// The installer setup waits for, recorded under setup's own key while it runs. A run that
// ends while its installer runs on (a deployment's time-out ended it, a person closed it)
// leaves the record behind, so that the next run waits for that installer instead of
// starting the same one a second time alongside it.
#pragma once

#include "os/processes.h"

// Keeps the record of `process` (its id and creation time) for the scope's lifetime.
class WaitedInstallerRecord {
 public:
  explicit WaitedInstallerRecord(os::IRunningProcess& process);
  ~WaitedInstallerRecord();
  WaitedInstallerRecord(const WaitedInstallerRecord&) = delete;
  WaitedInstallerRecord& operator=(const WaitedInstallerRecord&) = delete;
};

// Before the run's first detection. When the record names a process that still runs
// (the same id with the same creation time), logs that the run waits for the
// installation an earlier run left and waits, with window messages flowing, until it
// has ended, or for at most the installer time-out (then it is stopped). The record is
// removed in every case; a stale one (no such process, or another process that has its
// id now) silently.
void WaitForInstallerLeftByEarlierRun();
