// Restart and resume: before Windows restarts for an installation, setup registers
// itself (or, from a network location, the network wait tool that then starts it) in
// the current user's Run key; the next run recognises and removes that entry.
#pragma once

#include <cstdint>
#include <optional>

#include "os/types.h"
#include "resume_state.h"

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kResumeValueName[] = L"OstraPrerequisite";
inline constexpr wchar_t kRunOnceValueName[] = L"OrvSetup";
// The network wait tool as it ships beside setup, under an extension that never runs;
// from a network location setup copies it to the temporary folder to resume through it.
inline constexpr wchar_t kShippedLinkwait[] = L"Linkwait.bin";

// /norestart on setup's command line: whoever started setup restarts Windows when it
// sees fit, so setup never restarts it and never asks to.
void SetNoRestart(bool noRestart);
// With /norestart, a restart asked for is left to whoever started setup (a debugger
// line says so, and the run ends with "restart needed"): true, and the caller goes on
// as after a success. Without it: false.
bool LeaveRestartToCaller();
// A restart is pending and left for later: an INFO line says which value showed it,
// and the run ends with "restart needed".
void NotePendingRestartLeft();
// The pending rename that needs a restart (the first entry of PendingFileRenameOperations
// outside Config.Msi), when there is one.
std::optional<os::Text> PendingRenameNeedingRestart();
// Runs the installation loops' restart command and waits for it; the run goes on while
// Windows shuts down. A command that ends with a code other than 0 is logged as an
// ERROR, and the restart stays needed. Raises CDescriptiveException (3003) when the
// command cannot be started.
void RestartForInstallation();
// Registers the resume entry and restarts Windows; ends the process then. Returns when
// a resumed run would restart again for a reason of its start, when the user chose to
// go on without a restart, with /norestart, or when the network wait tool is missing.
// A silent run asks nothing: the question's text goes to the log as INFO, and the
// resumed run is silent too.
void RestartForResume(bool silent);
// The same when the user has agreed already: no question; the resumed run is interactive.
void RestartForResumeWithoutQuestion();
// At the start of a run, after the start-up checks: takes what the earlier run kept
// beside its resume entry (TakeResumeState), then removes the entry, which has done its
// work or is stale; a restart of this run writes its own, so no entry outlives the run
// that wrote it.
void TakeResumeEntry();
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
