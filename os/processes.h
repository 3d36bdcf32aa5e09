// Processes and environment area of the port.
#pragma once

#include <memory>

#include "os/types.h"

namespace os {

enum CreationFlag : std::uint32_t {
  kCreateUnicodeEnvironment = 0x00000400,
  kNormalPriorityClass = 0x00000020,
  kCreateNoWindow = 0x08000000,
};

enum ShowWindow : std::uint16_t { kSwHide = 0, kSwShowNormal = 1, kSwMinimize = 6 };

struct ProcessStart {
  std::optional<Text> applicationName;  // lpApplicationName: the program's full path
  Text commandLine;
  bool inheritHandles = false;
  std::uint32_t creationFlags = 0;
  // Entries NAME=value in order; nullopt inherits the caller's environment.
  std::optional<std::vector<Text>> environment;
  std::optional<Text> workingFolder;
  std::optional<std::uint16_t> showWindow;  // STARTF_USESHOWWINDOW with this state
  // Started suspended into a job object of its own with a completion port, then
  // resumed: every process it starts joins the job (unless it breaks away on purpose).
  // No limit is set on the job; closing it ends nothing.
  bool inJob = false;
};

enum class WaitResult { Signaled, Timeout, Failed };

// A started process; its handles are closed when destroyed.
class IRunningProcess {
 public:
  virtual ~IRunningProcess() = default;
  virtual WaitResult Wait(std::uint32_t milliseconds) = 0;
  virtual std::optional<std::uint32_t> ExitCode() = 0;
  virtual bool Terminate(std::uint32_t exitCode) = 0;
  // Whether the process runs in the job that the start asked for (the system may refuse
  // to put it there, for example when the caller's own job allows no nested one).
  virtual bool InJob() = 0;
  // Waits until the job has no process left (its completion port reports
  // JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO); Failed when the process runs in no job.
  virtual WaitResult WaitForJob(std::uint32_t milliseconds) = 0;
  // TerminateJobObject: ends every process of the job; false without a job.
  virtual bool TerminateJob(std::uint32_t exitCode) = 0;
  // The process's id (GetProcessId). Windows gives an ended process's id to a later
  // one, so only the id with the creation time names one process.
  virtual std::uint32_t Id() = 0;
  // When the process was created (GetProcessTimes: 100-ns units since 1601, UTC); 0
  // when the system does not say.
  virtual std::uint64_t CreationTime() = 0;
};

class IProcesses {
 public:
  virtual ~IProcesses() = default;
  // CreateProcessW; nullptr when the start fails.
  virtual std::unique_ptr<IRunningProcess> Start(const ProcessStart& start) = 0;
  // OpenProcess for waiting, querying and ending: the process with this id (one that has
  // ended while others still hold it included), in no job of the caller's; nullptr when
  // there is none or it may not be opened so.
  virtual std::unique_ptr<IRunningProcess> Open(std::uint32_t id) = 0;
  // The system's error code of the last Start that failed (GetLastError after
  // CreateProcessW): ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT, ...
  virtual std::uint32_t LastStartError() = 0;
  // The system's text of an error code (FormatMessageW from the system's message
  // table, inserts ignored, as the system gives it); empty when the system has none.
  virtual Text ErrorText(std::uint32_t code) = 0;
  // Whether a named mutex exists (OpenMutexW with SYNCHRONIZE, closed at once; never
  // taken). Access denied to an existing mutex also counts as existing.
  virtual bool MutexExists(const Text& name) = 0;
  // The raw command line of this process (GetCommandLineW).
  virtual Text GetCommandLine() = 0;
  // GetEnvironmentStringsW split into its NAME=value entries.
  virtual std::vector<Text> GetEnvironmentStrings() = 0;
  virtual std::optional<Text> GetEnvironmentVariable(const Text& name) = 0;
  virtual bool SetEnvironmentVariable(const Text& name, const std::optional<Text>& value) = 0;
  // Ends the calling process at once (ExitProcess); never returns.
  [[noreturn]] virtual void ExitProcess(std::uint32_t exitCode) = 0;
};

}  // namespace os
