// Restart and resume: before Windows restarts for an installation, setup registers
// itself (or, from a network location, the network wait tool that then starts it) in
// the current user's Run key; the next run recognises and removes that entry.
#pragma once

#include <cstdint>

#include "os/types.h"

inline constexpr wchar_t kResumeValueName[] = L"OstraPrerequisite";
inline constexpr wchar_t kRunOnceValueName[] = L"OrvSetup";

// The prerequisite being installed ("" between installations): a restart asked for
// while it installs is remembered beside the resume entry under its name.
void SetCurrentPrerequisite(const os::Text& name);
// The prerequisite being installed for the scope's lifetime.
class CurrentPrerequisite {
 public:
  explicit CurrentPrerequisite(const os::Text& name) { SetCurrentPrerequisite(name); }
  ~CurrentPrerequisite() { SetCurrentPrerequisite(L""); }
  CurrentPrerequisite(const CurrentPrerequisite&) = delete;
  CurrentPrerequisite& operator=(const CurrentPrerequisite&) = delete;
};
// At the start of a run: takes (and removes) the name of the prerequisite that asked
// for the restart that resumed this run. When that prerequisite asks for a restart
// again, the run ends with an ERROR line instead of restarting in a loop.
void TakeRestartedFor();
void ForgetRestartedFor();
// Runs the installation loops' restart command and waits for it; the run goes on while
// Windows shuts down. A command that ends with a code other than 0 is logged as an
// ERROR, and the restart stays needed. Raises CDescriptiveException (3003) when the
// command cannot be started.
void RestartForInstallation();
// Registers the resume entry and restarts Windows; ends the process then. Returns when
// the entry existed already (it is removed: this run is the resumed one), when the
// user chose to go on without a restart, or when the network wait tool is missing.
void RestartForResume(bool silent);
// The same when the user has agreed already: no question; the resumed run is interactive.
void RestartForResumeWithoutQuestion();
// Deletes the Run value `name` and the temporary copy of the network wait tool.
void RemoveResumeEntry(const os::Text& name);
void DeleteRunOnceValue(const os::Text& name);
// Writes the Run value "RestartFlag" once.
void SetRestartFlag();
bool IsRestartFlagSet();
// The xml file's RestartBeforeInstall / SkipRestartMachineBeforeInstall are "true".
bool IsRestartBeforeInstallRequested();
bool IsRestartSkipped();
// 1 when a file rename waits for the next restart (entries under Config.Msi alone do
// not count), with an INFO line in `logFile`; 0 otherwise.
int IsRebootRequired(const os::Text& logFile);

// The Run value that starts setup at `exePath` again after a restart.
os::Text LocalResumeCommand(const os::Text& exePath, bool silent);
os::Text NetworkResumeCommand(const os::Text& tempFolder, const os::Text& exePath, const os::Text& sleep,
                              bool silent);
// The command that restarts Windows at once, closing programs by force.
os::Text RestartCommand();
// The restart an installation loop starts when the user agrees to restart after a
// prerequisite: the same without forcing programs closed.
os::Text InstallationRestartCommand();
