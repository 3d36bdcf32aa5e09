// Starting installers and tools as processes, waiting for them while the caller's
// window messages keep flowing, and the installer command-line builders. Exit codes
// are returned unchanged; judging them is the caller's business. A process that
// cannot be started raises CDescriptiveException (3003) naming the command line.
// A waited process runs in a job object, and the wait lasts until the job has no
// process left; the exit code is still the first process's. While it runs, its record
// under setup's key tells a later run that it still runs (left_installer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/types.h"

constexpr std::uint32_t kNoExitCode = 0xFFFFFFFF;

void RunProcess(const os::Text& commandLine, bool wait, std::uint32_t& exitCode, bool runInExecutableFolder);
void RunProcessNoRedirection(const os::Text& commandLine, bool wait, std::uint32_t& exitCode,
                             bool runInExecutableFolder);
void RunHiddenProcess(const os::Text& commandLine, bool wait, std::uint32_t& exitCode);
void RunHiddenProcessNoRedirection(const os::Text& commandLine, bool wait, std::uint32_t& exitCode);

void RunWusa(const os::Text& argument, bool wait, std::uint32_t& exitCode);
void RunMsiexec(const os::Text& argument, bool wait, std::uint32_t& exitCode);
void RunMsiexecBasicUI(const os::Text& argument, bool wait, std::uint32_t& exitCode);
void RunMsiexecQuiet(const os::Text& argument, bool wait, std::uint32_t& exitCode);
void RunMsiexecPassive(const os::Text& argument, bool wait, std::uint32_t& exitCode);

// The longest time a waited process may run, in minutes (0: no limit). When it has
// passed, the process's job is ended, an ERROR line names the command and the limit, and
// the start raises CDescriptiveException (3100).
void SetInstallerTimeout(std::uint32_t minutes);
std::uint32_t InstallerTimeoutMinutes();

// Installs a package in-process; a failure raises CDescriptiveException (3003).
void InstallMsiPackage(const os::Text& packagePath, const os::Text& commandLine);

// "/InstallOnlyPrerequisite" anywhere in the text, exact case.
bool HasInstallOnlyPrerequisiteSwitch(const os::Text& commandLine);

// The environment a started installer gets: the current one, each entry cut to 32,766
// characters, then RUVUVARA_TIMESTAMP=YYYYMMDD_HHMMSS of `now`.
std::vector<os::Text> BuildInstallerEnvironment(const std::vector<os::Text>& current, const os::SystemTime& now);

// The working folder of a command line: its program's folder.
os::Text ExecutableFolderOf(const os::Text& commandLine);

// The full path of the program a command line names, so that Windows never has to
// guess it: a quoted program is taken as quoted; an unquoted one is the longest text
// before a blank that names an existing file (else the text up to the first blank); a
// file name without an extension is taken as given when that file exists, else it gets
// ".exe", as when Windows looks the program up itself; a bare file name is the system
// folder's program of that name.
os::Text ResolveProgramPath(const os::Text& commandLine);
