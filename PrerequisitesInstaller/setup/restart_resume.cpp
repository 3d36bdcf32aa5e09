#include "restart_resume.h"

#include <cstdio>
#include <optional>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_messages.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRestartFlagName[] = L"RestartFlag";
constexpr wchar_t kLinkwaitCopy[] = L"Linkwait.exe";
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";
constexpr std::uint32_t kMaxPath = 260;
constexpr std::int32_t kRestartButtonMoveLeft = 50;
constexpr std::int32_t kRestartButtonWidth = 120;
constexpr wchar_t kStoppedBeforeTheProduct[] =
    L"The run stopped before the remaining prerequisites and the product were installed; the resume entry starts "
    L"setup again at the next logon";

bool g_noRestart = false;

// The hive whose `key` opens: the current user's, else the local machine's.
std::optional<os::Hive> OpenUserOrMachineKey(const os::Text& key) {
  for (os::Hive hive : {os::Hive::CurrentUser, os::Hive::LocalMachine}) {
    if (os::Registry().KeyExists(hive, key, os::RegView::Default)) return hive;
  }
  return std::nullopt;
}

os::Text TempFolder() {
  auto [folder, length] = os::Files().GetTempPath(kMaxPath);
  return length >= 1 && length < kMaxPath ? folder : os::Text();
}

// Outcomes that only a redirected standard output shows.
void PrintOutcome(bool success, const char* successText, const char* failureText) {
  std::fputs(success ? successText : failureText, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void WriteResumeEntry(os::Hive hive, const os::Text& command) {
  bool written = os::Registry().SetValue(hive, kRunKey, kResumeValueName, TextValue(command), os::RegView::Default);
  if (written) TheRunRecord().RecordResumeEntry(command);
  PrintOutcome(written, "Success writing to Registry.", "Error writing to Registry.");
  PrintOutcome(true, "Success closing key.", "Error closing key.");
}

// An ERROR line of the restart operation in the run's log.
void LogRestartError(const os::Text& line) { WriteLog(RunLog().c_str(), L"ERROR", L"RestartForResume", line.c_str()); }

// Whether the restart command ran and ended with 0; `started` is the run's event then.
bool NoteRestartCommandOutcome(const os::Text& command, std::uint32_t exitCode, RunEvent started) {
  TheRunRecord().RecordRestartCommand(command, exitCode == 0);
  if (exitCode == 0) {
    CurrentRunOutcome().Note(started);
    return true;
  }
  // shutdown refused (a shutdown already under way, no right to shut down): Windows
  // does not restart, and whoever started setup must not wait for it.
  os::Text line = FillPrintfFields(L"The restart command [%s] ended with exit code %d; Windows does not restart",
                                   {command, std::to_wstring(static_cast<std::int32_t>(exitCode))});
  LogRestartError(line);
  CurrentRunOutcome().Note(RunEvent::RestartNeeded);
  return false;
}

// Runs the restart command and ends the process; the entry is written already, so the
// run resumes at the next logon even when the restart could not be started. That
// failure goes to the log, with the system's reason; the run stopped before the rest of
// the installation, so it ends as a failure, not as a finished run that waits for a
// restart.
[[noreturn]] void RestartAndEnd() {
  os::Text command = RestartCommand();
  bool restarting = false;
  try {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(command, true, exitCode, false);
    restarting = NoteRestartCommandOutcome(command, exitCode, RunEvent::RestartStarted);
  } catch (const CDescriptiveException&) {
    os::Text line = FillPrintfFields(L"The restart command [%s] could not be started, error %d",
                                     {command, std::to_wstring(os::Processes().LastStartError())});
    LogRestartError(line);
    TheRunRecord().RecordRestartCommand(command, false);
  }
  if (!restarting) {
    LogRestartError(kStoppedBeforeTheProduct);
    CurrentRunOutcome().Note(RunEvent::Failed);
  }
  EndSetupNow();
}

// A prerequisite that asks for a second restart in the same installation would restart
// the machine in a loop: before the question or the entry, the run ends instead, with
// an ERROR line naming the prerequisite, and leaves no entry behind.
void RefuseARepeatedRestart() {
  if (!IsRepeatedRestart()) return;
  os::Text line = FillPrintfFields(
      L"The prerequisite %s asked for a restart again after the restart it asked for; setup ends instead of "
      L"restarting once more",
      {CurrentPrerequisiteName()});
  LogRestartError(line);
  RemoveResumeEntry(kResumeValueName);
  CurrentRunOutcome().Note(RunEvent::Failed);
  EndSetupNow();
}

// A silent run asks nobody: the question that an interactive run would show goes to the
// log, and setup takes the answer that restarts.
void LogUnaskedQuestion(const os::Text& question) {
  WriteLog(RunLog().c_str(), L"INFO", L"RestartForResume", question.c_str());
}

// The restart could not be made here: it is still needed (and the prerequisite that
// asked for it, if any, says so in the run record).
void LeaveRestartForLater() {
  CurrentRunOutcome().Note(RunEvent::RestartNeeded);
  TheRunRecord().RecordStepOutcome(StepOutcome::RestartNeeded);
}

// A program that is not an .exe is started through the command interpreter.
os::Text WrapUnlessExe(const os::Text& exePath, const os::Text& command) {
  if (LowerCase(GetFileExtension(exePath)) == L".exe") return command;
  return L"cmd.exe /c \"start \"\" " + command + L"\"";
}

bool IsOnNetworkDrive(const os::Text& exePath) {
  return exePath.rfind(L"\\\\", 0) == 0 || GetDriveTypeOfPath(exePath) == os::kDriveRemote;
}

// The hive whose Run key takes the resume entry. A resumed run does not restart again
// for a reason of the start (a restart before the installation, a pending one): no
// hive is given, so that the run goes on; its prerequisites have the loop guard.
std::optional<os::Hive> RunKeyForNewEntry() {
  auto hive = OpenUserOrMachineKey(kRunKey);
  if (!hive) {
    LeaveRestartForLater();  // nothing could bring setup back after a restart
    return std::nullopt;
  }
  if (IsResumedRun() && CurrentPrerequisiteName().empty()) {
    LeaveRestartForLater();
    return std::nullopt;
  }
  return hive;
}

void RestartThroughNetworkWait(bool silent, bool ask, const os::Text& exePath) {
  os::Text shipped = GetSetupDirectory() + kShippedLinkwait;
  if (!FileExists(shipped)) {
    os::System().OutputDebugString(L"Linkwait.exe not found");
    LeaveRestartForLater();
    return;
  }
  os::Text temp = TempFolder();
  os::Files().CopyFile(shipped, temp + kLinkwaitCopy, false);
  auto hive = RunKeyForNewEntry();
  if (!hive) return;
  RefuseARepeatedRestart();
  os::Text caption = GetProductDisplayName();
  os::Text sleep = ReadProductSetting(setting::kSleepTime);
  if (ask) {
    ObserveWaiting();
    std::int32_t answer = os::UserInterface().MessageBox(LoadResourceText(IDS_PENDING_RESTART), caption,
                                                         os::kMbYesNo | os::kMbIconError);
    if (answer != os::kIdYes) {
      CurrentRunOutcome().Note(RunEvent::Cancelled);
      EndSetupNow();
    }
  } else if (silent) {
    LogUnaskedQuestion(LoadResourceText(IDS_PENDING_RESTART));
  }
  WriteResumeEntry(*hive, NetworkResumeCommand(temp, exePath, sleep, silent));
  RememberRestartFor(*hive);
  RestartAndEnd();
}

void RestartLocally(bool silent, bool ask, const os::Text& exePath) {
  auto hive = RunKeyForNewEntry();
  if (!hive) return;
  RefuseARepeatedRestart();
  os::Text caption = GetProductDisplayName();
  os::Text xml = GetXmlConfigPath();
  os::Text text = ConfigFileExists(xml) ? ReadXmlSetting(xml, setting::kRestartDialogMessage) : os::Text();
  if (text.empty()) text = LoadResourceText(IDS_PENDING_RESTART);
  if (ask) {
    os::UserInterface().InstallButtonRelabelHook({LoadResourceText(IDS_RESTART_AND_INSTALL),
                                                  LoadResourceText(IDS_CONTINUE), kRestartButtonMoveLeft,
                                                  kRestartButtonWidth});
    // OK is labelled "Restart and Install", Cancel "Continue".
    ObserveWaiting();
    if (os::UserInterface().MessageBox(text, caption, os::kMbOkCancel | os::kMbIconWarning) != os::kIdOk) {
      LeaveRestartForLater();
      return;
    }
  } else if (silent) {
    LogUnaskedQuestion(text);
  }
  WriteResumeEntry(*hive, LocalResumeCommand(exePath, silent));
  RememberRestartFor(*hive);
  RestartAndEnd();
}

}  // namespace

os::Text LocalResumeCommand(const os::Text& exePath, bool silent) {
  return WrapUnlessExe(exePath, L"\"" + exePath + L"\"" + (silent ? L" /s" : L""));
}

os::Text NetworkResumeCommand(const os::Text& tempFolder, const os::Text& exePath, const os::Text& sleep,
                              bool silent) {
  // The copy's path is quoted: a temporary folder often holds blanks, and Windows would
  // otherwise split the path at logon.
  os::Text command = L"\"" + tempFolder + kLinkwaitCopy + L"\" \"" + exePath + L"\"" + (silent ? L" /s" : L"") +
                     L" \"" + sleep + L"\"";
  return WrapUnlessExe(exePath, command);
}

namespace {

// The tool is named by its full path, so that a shutdown.exe in the working folder is
// never the one that runs.
os::Text ShutdownTool() {
  os::Text tool = os::Files().GetSystemDirectory() + L"\\shutdown.exe";
  return tool.find(L' ') != os::Text::npos ? L"\"" + tool + L"\"" : tool;
}

}  // namespace

os::Text RestartCommand() { return L"cmd.exe /c " + ShutdownTool() + L" /r /t 0 /f"; }
os::Text InstallationRestartCommand() { return L"cmd.exe /c " + ShutdownTool() + L" /r /t 0"; }

namespace {

// Registers the resume entry (a resumed run is silent when `silent`) and restarts; asks
// the user first when `ask`.
void RestartAndResume(bool silent, bool ask) {
  if (LeaveRestartToCaller()) return;
  os::Text exePath = os::Files().GetModuleFileName(kMaxPath);
  os::System().OutputDebugString(exePath);
  bool network = IsOnNetworkDrive(exePath);
  os::System().OutputDebugString(network ? L"Found Remote drive or network drive" : L"Found Local drive");
  if (network) {
    RestartThroughNetworkWait(silent, ask, exePath);
  } else {
    RestartLocally(silent, ask, exePath);
  }
}

}  // namespace

void SetNoRestart(bool noRestart) { g_noRestart = noRestart; }

bool LeaveRestartToCaller() {
  if (!g_noRestart) return false;
  os::System().OutputDebugString(kSkipRestartForNoRestart);
  CurrentRunOutcome().Note(RunEvent::RestartNeeded);
  TheRunRecord().RecordStepOutcome(StepOutcome::RestartNeeded);
  return true;
}

void RestartForResume(bool silent) { RestartAndResume(silent, !silent); }

void RestartForResumeWithoutQuestion() { RestartAndResume(false, false); }

void TakeResumeEntry() {
  TakeResumeState();
  RemoveResumeEntry(kResumeValueName);
}

void RemoveResumeEntry(const os::Text& name) {
  auto hive = OpenUserOrMachineKey(kRunKey);
  if (!hive) return;
  os::Registry().DeleteValue(*hive, kRunKey, name, os::RegView::Default);
  os::Text copy = TempFolder() + kLinkwaitCopy;
  if (FileExists(copy)) os::Files().DeleteFile(copy);
}

void DeleteRunOnceValue(const os::Text& name) {
  auto hive = OpenUserOrMachineKey(kRunOnceKey);
  if (hive) os::Registry().DeleteValue(*hive, kRunOnceKey, name, os::RegView::Default);
}

void SetRestartFlag() {
  auto hive = OpenUserOrMachineKey(kRunKey);
  if (!hive) return;
  if (!os::Registry().QueryValue(*hive, kRunKey, kRestartFlagName, os::RegView::Default)) {
    bool written = os::Registry().SetValue(*hive, kRunKey, kRestartFlagName, TextValue(L"1"), os::RegView::Default);
    PrintOutcome(written, "Success writing to Registry.", "Error writing to Registry.");
  }
  PrintOutcome(true, "Success closing key.", "Error closing key.");
}

bool IsRestartFlagSet() {
  return os::Registry().QueryValue(os::Hive::CurrentUser, kRunKey, kRestartFlagName, os::RegView::Key32).has_value();
}

bool IsRestartBeforeInstallRequested() {
  os::Text xml = GetXmlConfigPath();
  return ConfigFileExists(xml) && IsTrueSetting(ReadXmlSetting(xml, setting::kRestartBeforeInstall));
}

bool IsRestartSkipped() {
  os::Text xml = GetXmlConfigPath();
  return ConfigFileExists(xml) && IsTrueSetting(ReadXmlSetting(xml, setting::kSkipRestartMachineBeforeInstall));
}

std::optional<os::Text> PendingRenameNeedingRestart() {
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, kSessionManagerKey, os::RegView::Default)) return std::nullopt;
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, kSessionManagerKey, kPendingRenames,
                                         os::RegView::Default);
  if (!value || value->data.empty()) return std::nullopt;
  if (value->type != os::kRegMultiSz) return TextOf(*value);
  // Renames that Windows Installer left under Config.Msi do not need a restart.
  for (const os::Text& entry : MultiStringEntries(*value)) {
    if (!entry.empty() && LowerCase(entry).find(L"config.msi") == os::Text::npos) return entry;
  }
  return std::nullopt;
}

void NotePendingRestartLeft() {
  CurrentRunOutcome().Note(RunEvent::RestartNeeded);
  auto rename = PendingRenameNeedingRestart();
  if (!rename) return;
  WriteLog(RunLog().c_str(), L"INFO", L"IsRebootRequired",
           FillPrintfFields(L"A restart is pending and left for later: the registry value [%s] under [%s\\%s] holds [%s]",
                            {kPendingRenames, L"HKEY_LOCAL_MACHINE", kSessionManagerKey, *rename})
               .c_str());
}

int IsRebootRequired(const os::Text& logFile) {
  int result = PendingRenameNeedingRestart() ? 1 : 0;
  if (result == 1) {
    WriteLog(logFile.c_str(), L"INFO", L"IsRebootRequired",
             FillPrintfFields(L"The registry value [%s] exists under [%s\\%s] and cannot be ignored",
                              {kPendingRenames, L"HKEY_LOCAL_MACHINE", kSessionManagerKey})
                 .c_str());
  }
  return result;
}

void RestartForInstallation() {
  std::uint32_t exitCode = kNoExitCode;
  RunProcess(InstallationRestartCommand(), true, exitCode, false);
  NoteRestartCommandOutcome(InstallationRestartCommand(), exitCode, RunEvent::RestartStartedWithoutResume);
}
