// What the run's steps report as they happen, as typed facts rather than log text: the
// commands started and how they ended, and what a detection found. Setup listens and
// keeps its run record from them; without a listener (the query library, the shared
// library's own tests) the reports go nowhere.
#pragma once

#include <cstdint>
#include <optional>

#include "os/types.h"

// One command as it was started: when, whether it started and was waited for, and
// its exit code when it was waited for.
struct CommandReport {
  os::Text commandLine;
  os::SystemTime start{}, end{};
  bool started = false;
  bool waited = false;
  std::optional<std::uint32_t> exitCode;
  std::uint32_t startError = 0;  // the system's error code when it could not start
};

// Why the installer of the prerequisite being installed was not started.
// NoEntryFits: no installer entry fits this machine, so nothing is installed;
// ChecksumDiffers: the installer's SHA-256 checksum is not the one its entry gives.
enum class InstallerNotStartedReason { NoEntryFits, ChecksumDiffers };

class IRunObserver {
 public:
  virtual ~IRunObserver() = default;
  virtual void CommandEnded(const CommandReport& report) = 0;
  // The prerequisite being detected does not apply to this system, for `reason`.
  virtual void NotApplicable(const os::Text& reason) = 0;
  // What the detection of the prerequisite being detected found, in words.
  virtual void DetectionFound(const os::Text& finding) = 0;
  virtual void InstallerNotStarted(InstallerNotStartedReason reason) = 0;
  // The run is about to wait for something that may last (a program it started, a
  // pause, a person at a box): what it knows should be on disk now.
  virtual void Waiting() {}
};

// Installs `observer` (nullptr: none); returns the previous one.
IRunObserver* SetRunObserver(IRunObserver* observer);

// The report of one command, begun when the command is about to start (its start
// time) and handed to the observer by the call that tells how it ended.
class CommandObservation {
 public:
  explicit CommandObservation(const os::Text& commandLine);
  void NotStarted(std::uint32_t error);
  void StartedWithoutWaiting();
  void Ended(std::uint32_t exitCode);

 private:
  void Report();
  CommandReport report_;
};

void ObserveNotApplicable(const os::Text& reason);
void ObserveDetectionFound(const os::Text& finding);
void ObserveInstallerNotStarted(InstallerNotStartedReason reason);
void ObserveWaiting();
