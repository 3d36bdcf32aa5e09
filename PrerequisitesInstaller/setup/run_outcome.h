// How a run of setup ends, told to whoever started it through the exit code, by the
// convention of Windows Installer's own exit codes, which deployment tools read for
// every kind of installer. Each path of the run notes what happened; one place turns
// the notes into the code, and the log's last line says which code and why.
#pragma once

#include <cstdint>
#include <optional>

#include "os/types.h"

enum class RunEvent {
  RestartNeeded,          // a restart is needed, and setup did not restart (3010)
  ConfigurationUnusable,  // no configuration, or one that cannot be read or used (1619)
  Failed,                 // a required prerequisite failed, or another error (1603)
  PlatformUnsupported,    // the system cannot take the product (1633)
  AlreadyRunning,         // another copy of setup runs (1618)
  Cancelled,              // the user stopped the run (1602)
  RestartStartedWithoutResume,  // setup restarted Windows with no resume entry (1641)
  RestartStarted,         // setup restarted Windows to resume after the logon (1641)
};

// The code of a run that finished, with nothing noted.
inline constexpr std::uint32_t kRunFinishedExitCode = 0;
// The run-outcome table's exit code for `event`, and what it means: for the programs
// that read setup's codes (medium-check), so that none retypes them.
std::uint32_t ExitCodeOf(RunEvent event);
os::Text MeaningOf(RunEvent event);

class RunOutcome {
 public:
  void Note(RunEvent event);
  // The product installer was waited for and ended with `exitCode`.
  void NoteProductExit(std::uint32_t exitCode);
  // Whether a step that ended the run early said why (a cancel, a failure, a declined
  // restart), so that a later catch adds nothing.
  bool StopExplained() const { return stopExplained_; }
  void NoteStopExplained() { stopExplained_ = true; }
  // The code the run ends with; "the run finished" (0) when nothing was noted.
  std::uint32_t ExitCode() const;
  // What the code means, for the log's last line.
  os::Text Meaning() const;

 private:
  std::optional<RunEvent> strongest_;
  std::optional<std::uint32_t> productExit_;
  bool stopExplained_ = false;
};

// The outcome of this process's run; a new application object starts it afresh.
RunOutcome& CurrentRunOutcome();
// One prerequisite failed with a message that asks for a restart (`restart`) or with
// another; `optional` when the run may pass over it. Answered: the user said Yes (go
// on) or No (the run cancelled, a restart declined included: the product is not
// installed). Unanswered (a silent run):
// a restart left needed, or a failure unless the prerequisite is optional.
void NoteAnsweredFailure(bool restart, bool optional, bool goOn);
void NoteUnansweredFailure(bool restart, bool optional);
// A CUserException ended the run: a failure, unless the step that raised it said why
// (a prerequisite that must be installed by hand, a detect-only one, says nothing).
void NoteStopByUserException();
void ResetRunOutcome();

// Writes the closing line to the run's log, "Setup is ending with exit code %d (%s).", and gives the code.
std::uint32_t CloseRun();
// Ends the process at once with the run's code, after the closing line: for the paths
// that cannot return to the start (a restart, a cancel during the installation).
[[noreturn]] void EndSetupNow();
