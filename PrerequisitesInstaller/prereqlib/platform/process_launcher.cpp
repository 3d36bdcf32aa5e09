#include "prereqlib/platform/process_launcher.h"

#include <algorithm>
#include <iterator>

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/installer_busy.h"
#include "prereqlib/platform/left_installer.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/message_pump.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/run_observer.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

namespace {

constexpr std::size_t kMaxEnvironmentEntry = 32766;
constexpr std::uint32_t kWaitSliceMilliseconds = 10;
// The exit code a stopped installer gets (ERROR_INSTALL_FAILURE).
constexpr std::uint32_t kStoppedExitCode = 1603;
constexpr std::uint32_t kStartRetryMilliseconds = 2000;

std::uint32_t g_installerTimeoutMinutes = 0;

[[noreturn]] void ThrowUnableToInstall(const os::Text& what) {
  throw CDescriptiveException(FillInserts(LoadResourceText(IDS_UNABLE_TO_INSTALL), {what}));
}

// The system's error code with its text, as the story tells it: "2 (The system cannot
// find the file specified.)"; the code alone when the system has no text for it.
os::Text ErrorWithText(std::uint32_t code) {
  os::Text text = os::Processes().ErrorText(code);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return std::to_wstring(code) + (text.empty() ? os::Text() : L" (" + text + L")");
}

bool TimeLimitPassed(std::uint32_t begin) {
  return g_installerTimeoutMinutes != 0 &&
         os::System().GetTickCount() - begin >= g_installerTimeoutMinutes * 60u * 1000u;
}

// How long a stopped installer's processes may take to end before the run goes on.
constexpr std::uint32_t kStopWaitMilliseconds = 30000;

// Ends an installer that outlived the time limit, with everything it started, and waits
// (a while) until they have ended, so that the next step never runs beside them.
[[noreturn]] void StopInstaller(os::IRunningProcess& process, const os::Text& commandLine) {
  if (process.TerminateJob(kStoppedExitCode)) {
    const std::uint32_t begin = os::System().GetTickCount();
    while (process.WaitForJob(kWaitSliceMilliseconds) == os::WaitResult::Timeout &&
           os::System().GetTickCount() - begin < kStopWaitMilliseconds) {
    }
  } else {
    process.Terminate(kStoppedExitCode);
    process.Wait(kStopWaitMilliseconds);
  }
  const os::Text minutes = std::to_wstring(g_installerTimeoutMinutes);
  const os::Text line = L"[" + commandLine + L"] did not end within " + minutes + L" minutes and was stopped.";
  WriteLog(RunLog().c_str(), L"ERROR", L"RunProcess", line.c_str());
  throw CDescriptiveException(FillPrintfFields(LoadResourceText(IDS_INSTALLER_TIMED_OUT), {commandLine, minutes}));
}

// Waits for the installer and, when it runs in a job, for every process it started that
// stayed in the job, while the caller's window messages keep flowing.
void WaitWhilePumpingMessages(os::IRunningProcess& process, const os::Text& commandLine, std::uint32_t& exitCode) {
  const std::uint32_t begin = os::System().GetTickCount();
  bool inJob = process.InJob();
  bool toldWaiting = false;
  for (;;) {
    os::UserInterface().PumpOneMessage();
    if (TimeLimitPassed(begin)) StopInstaller(process, commandLine);
    os::WaitResult waited = inJob ? process.WaitForJob(kWaitSliceMilliseconds) : process.Wait(kWaitSliceMilliseconds);
    // A job whose wait fails says nothing of its processes: the first one is waited for.
    if (inJob && waited == os::WaitResult::Failed) {
      inJob = false;
      continue;
    }
    if (waited != os::WaitResult::Timeout) break;
    // A program that does not end at once is a wait that may last.
    if (!toldWaiting) ObserveWaiting();
    toldWaiting = true;
  }
  if (auto code = process.ExitCode()) exitCode = *code;
}

// Errors that say the command itself cannot run: its file, folder, name or format, or
// the rights to it. Trying again changes nothing.
bool IsLastingStartError(std::uint32_t code) {
  static const std::uint32_t kLasting[] = {2, 3, 5, 87, 123, 193, 206, 216, 267, 740, 1260};
  return std::find(std::begin(kLasting), std::end(kLasting), code) != std::end(kLasting);
}

// Starts the process; a start that failed for another reason (the system short of
// resources, the program's file held by another process, a process that died while
// the system was still starting it) is tried once more after a short pause.
std::unique_ptr<os::IRunningProcess> StartProcess(const os::ProcessStart& start) {
  auto process = os::Processes().Start(start);
  if (process) return process;
  std::uint32_t error = os::Processes().LastStartError();
  const bool again = !IsLastingStartError(error);
  TellRunStory(L"Could not start [" + start.commandLine + L"], error " + ErrorWithText(error) +
               (again ? L"; starting it once more in " + std::to_wstring(kStartRetryMilliseconds / 1000) + L" seconds."
                      : L"."));
  if (!again) return nullptr;
  SleepWhilePumpingMessages(kStartRetryMilliseconds);
  process = os::Processes().Start(start);
  if (process) return process;
  error = os::Processes().LastStartError();
  TellRunStory(L"Could not start [" + start.commandLine + L"], error " + ErrorWithText(error) + L".");
  return nullptr;
}

void StartOnce(const os::ProcessStart& start, bool wait, std::uint32_t& exitCode) {
  CommandObservation observed(start.commandLine);
  auto process = StartProcess(start);
  if (!process) {
    observed.NotStarted(os::Processes().LastStartError());
    ThrowUnableToInstall(start.commandLine);
  }
  if (start.inJob && !process->InJob()) {
    // Windows would not put it into a job of its own (setup itself runs in a job that
    // allows none inside it, before Windows 8): only this process can be waited for.
    TellRunStory(L"[" + start.commandLine + L"] runs in no job of its own: setup waits for this process only, not for "
                 L"the processes it starts.");
  }
  if (!wait) {
    observed.StartedWithoutWaiting();
    TellRunStory(L"Started [" + start.commandLine + L"] without waiting for it.");
    return;
  }
  try {
    const WaitedInstallerRecord record(*process);
    WaitWhilePumpingMessages(*process, start.commandLine, exitCode);
  } catch (const CDescriptiveException&) {
    observed.Ended(kStoppedExitCode);  // stopped at the time limit
    throw;
  }
  observed.Ended(exitCode);
  TellRunStory(L"Ran [" + start.commandLine + L"]: exit code " +
                                  std::to_wstring(static_cast<std::int32_t>(exitCode)) + L".");
}

// A waited process runs in a job of its own, so that the wait covers the processes it
// starts. Windows Installer is first waited for while it is busy, and a start it answers
// with 1618 (another installation began meanwhile) is repeated after the next wait.
void Start(os::ProcessStart start, bool wait, std::uint32_t& exitCode) {
  exitCode = kNoExitCode;
  start.applicationName = ResolveProgramPath(start.commandLine);
  start.inJob = wait;
  const bool windowsInstaller = IsWindowsInstallerProgram(*start.applicationName);
  for (int starts = 1;; ++starts) {
    if (windowsInstaller) WaitWhileWindowsInstallerBusy(start.commandLine);
    StartOnce(start, wait, exitCode);
    if (!windowsInstaller || !wait || exitCode != kErrorInstallAlreadyRunning ||
        starts == kMaxWindowsInstallerStarts) {
      return;
    }
  }
}

// Runs `body` with WOW64 file-system redirection switched off, as long as the system
// has the switch; when switching it off fails, nothing runs.
template <typename Body>
void WithoutRedirection(Body body) {
  std::uintptr_t token = 0;
  auto disabled = os::Files().DisableRedirection(token);
  if (disabled && !*disabled) return;
  try {
    body();
  } catch (...) {
    if (disabled) os::Files().RevertRedirection(token);
    throw;
  }
  if (disabled) os::Files().RevertRedirection(token);
}

bool IsBareFileName(const os::Text& program) { return program.find_first_of(L"\\/:") == os::Text::npos; }

// Windows gives a program it looks up itself the default extension ".exe" when its file
// name has none; named as the application it is taken literally. So a name without an
// extension is started as given when that file exists, and with ".exe" only when it
// does not. A name ending in a dot has an extension of its own and keeps it.
os::Text ExistingProgramName(const os::Text& program) {
  if (!SplitPath(program).extension.empty() || FileExists(program)) return program;
  return program + L".exe";
}

}  // namespace

std::vector<os::Text> BuildInstallerEnvironment(const std::vector<os::Text>& current, const os::SystemTime& now) {
  std::vector<os::Text> block;
  block.reserve(current.size() + 1);
  for (const auto& entry : current) block.push_back(entry.substr(0, kMaxEnvironmentEntry));
  block.push_back(L"RUVUVARA_TIMESTAMP=" + PadNumber(now.year, 4) + PadNumber(now.month, 2) + PadNumber(now.day, 2) +
                  L"_" + PadNumber(now.hour, 2) + PadNumber(now.minute, 2) + PadNumber(now.second, 2));
  return block;
}

os::Text ExecutableFolderOf(const os::Text& commandLine) {
  return RemoveFileSpec(UnquoteSpaces(RemoveArgs(commandLine)));
}

os::Text ResolveProgramPath(const os::Text& commandLine) {
  std::size_t begin = commandLine.find_first_not_of(L" \t");
  if (begin == os::Text::npos) return {};
  os::Text program;
  if (commandLine[begin] == L'"') {
    std::size_t close = commandLine.find(L'"', begin + 1);
    program = commandLine.substr(begin + 1, close == os::Text::npos ? os::Text::npos : close - begin - 1);
  } else {
    os::Text line = commandLine.substr(begin);
    program = line.substr(0, line.find_first_of(L" \t"));
    // An absolute path with blanks: the longest candidate that exists wins, so that a
    // planted C:\Program.exe never wins over the real C:\Program Files\... .
    bool absolute = (program.size() >= 3 && program[1] == L':' && program[2] == L'\\') ||
                    program.rfind(L"\\\\", 0) == 0;
    // A candidate ends where a run of blanks begins: Windows drops a name's trailing
    // blanks, so a candidate that ends in one names the same file as the one before.
    auto blank = [&](std::size_t i) { return line[i] == L' ' || line[i] == L'\t'; };
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (blank(i) && !blank(i - 1)) ends.push_back(i);
    }
    ends.push_back(line.size());
    if (!absolute) ends.clear();
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      os::Text candidate = ExistingProgramName(line.substr(0, *end));
      if (FileExists(candidate)) {
        program = candidate;
        break;
      }
    }
  }
  if (program.empty()) return program;
  if (IsBareFileName(program)) program = os::Files().GetSystemDirectory() + L"\\" + program;
  return ExistingProgramName(program);
}

void RunProcess(const os::Text& commandLine, bool wait, std::uint32_t& exitCode, bool runInExecutableFolder) {
  os::ProcessStart start;
  start.commandLine = commandLine;
  start.creationFlags = os::kCreateUnicodeEnvironment | os::kNormalPriorityClass;
  // Without a readable environment the process inherits the current one unchanged.
  std::vector<os::Text> current = os::Processes().GetEnvironmentStrings();
  if (!current.empty()) start.environment = BuildInstallerEnvironment(current, os::System().GetLocalTime());
  if (runInExecutableFolder) {
    os::Text folder = ExecutableFolderOf(commandLine);
    // A program named without a folder runs in the caller's folder.
    if (!folder.empty()) start.workingFolder = folder;
  }
  Start(start, wait, exitCode);
}

void RunProcessNoRedirection(const os::Text& commandLine, bool wait, std::uint32_t& exitCode,
                             bool runInExecutableFolder) {
  WithoutRedirection([&] { RunProcess(commandLine, wait, exitCode, runInExecutableFolder); });
}

void RunHiddenProcess(const os::Text& commandLine, bool wait, std::uint32_t& exitCode) {
  os::ProcessStart start;
  start.commandLine = commandLine;
  start.inheritHandles = true;
  start.creationFlags = os::kCreateNoWindow;
  start.showWindow = os::kSwMinimize;
  Start(start, wait, exitCode);
}

void RunHiddenProcessNoRedirection(const os::Text& commandLine, bool wait, std::uint32_t& exitCode) {
  WithoutRedirection([&] { RunHiddenProcess(commandLine, wait, exitCode); });
}

void RunWusa(const os::Text& argument, bool wait, std::uint32_t& exitCode) {
  RunProcess(L"Wusa.exe " + argument, wait, exitCode, false);
}

void RunMsiexec(const os::Text& argument, bool wait, std::uint32_t& exitCode) {
  RunProcess(L"msiexec.exe /i " + argument, wait, exitCode, false);
}

void RunMsiexecBasicUI(const os::Text& argument, bool wait, std::uint32_t& exitCode) {
  RunProcess(L"msiexec.exe /i " + argument + L" /qb", wait, exitCode, false);
}

void RunMsiexecQuiet(const os::Text& argument, bool wait, std::uint32_t& exitCode) {
  RunProcess(L"msiexec.exe /i \"" + argument + L"\" /quiet /norestart", wait, exitCode, false);
}

void RunMsiexecPassive(const os::Text& argument, bool wait, std::uint32_t& exitCode) {
  RunProcess(L"msiexec.exe /i " + argument + L" /passive", wait, exitCode, false);
}

void InstallMsiPackage(const os::Text& packagePath, const os::Text& commandLine) {
  // In-process installations meet a busy Windows Installer as msiexec does.
  WaitWhileWindowsInstallerBusy(packagePath + L" " + commandLine);
  CommandObservation observed(packagePath + L" " + commandLine);
  std::uint32_t result = os::Installer().InstallProduct(packagePath, commandLine);
  observed.Ended(result);
  TellRunStory(L"Installed the package [" + packagePath + L"] in-process: result " +
                                         std::to_wstring(result) + L".");
  if (result != os::kErrorSuccess) ThrowUnableToInstall(packagePath);
}

void SetInstallerTimeout(std::uint32_t minutes) { g_installerTimeoutMinutes = minutes; }
std::uint32_t InstallerTimeoutMinutes() { return g_installerTimeoutMinutes; }

bool HasInstallOnlyPrerequisiteSwitch(const os::Text& commandLine) {
  return commandLine.find(L"/InstallOnlyPrerequisite") != os::Text::npos;
}
