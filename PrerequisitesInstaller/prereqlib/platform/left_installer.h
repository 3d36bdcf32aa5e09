// The installer setup waits for, recorded under setup's own key while it runs. A run that
// ends while its installer runs on (a deployment's time-out ended it, a person closed it)
// leaves the record behind, so that the next run waits for that installer instead of
// starting the same one a second time alongside it.
#pragma once

#include "os/processes.h"

// Whether waited processes are recorded: only setup's run does so (off at start). Any
// other program that starts and waits for processes (a tool, a test that runs setup)
// must not leave records that a run of setup would then wait for.
void RecordWaitedInstallers(bool on);

// Keeps the record of `process` (its id and creation time) for the scope's lifetime,
// when records are kept.
class WaitedInstallerRecord {
 public:
  explicit WaitedInstallerRecord(os::IRunningProcess& process);
  ~WaitedInstallerRecord();
  WaitedInstallerRecord(const WaitedInstallerRecord&) = delete;
  WaitedInstallerRecord& operator=(const WaitedInstallerRecord&) = delete;

 private:
  bool written_ = false;
};

// Before the run's first detection. When the record names a process that still runs
// (the same id with the same creation time), logs that the run waits for the
// installation an earlier run left and waits, with window messages flowing, until it
// has ended, or for at most the installer time-out (then it is stopped). The record is
// removed in every case; a stale one (no such process, or another process that has its
// id now) silently.
void WaitForInstallerLeftByEarlierRun();
