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
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_messages.h"

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRestartFlagName[] = L"RestartFlag";
constexpr wchar_t kShippedLinkwait[] = L"Linkwait.bin";
constexpr wchar_t kLinkwaitCopy[] = L"Linkwait.exe";
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";
constexpr std::uint32_t kMaxPath = 260;
constexpr std::int32_t kRestartButtonMoveLeft = 50;
constexpr std::int32_t kRestartButtonWidth = 120;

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
  TheRunRecord().RecordResumeEntry(command);
  PrintOutcome(written, "Success writing to Registry.", "Error writing to Registry.");
  PrintOutcome(true, "Success closing key.", "Error closing key.");
}

// An ERROR line of the restart operation in the run's log.
void LogRestartError(const os::Text& line) { WriteLog(RunLog().c_str(), L"ERROR", L"RestartForResume", line.c_str()); }

void NoteRestartCommandOutcome(const os::Text& command, std::uint32_t exitCode) {
  TheRunRecord().RecordRestartCommand(command, exitCode == 0);
  if (exitCode == 0) {
    CurrentRunOutcome().Note(RunEvent::RestartStarted);
    return;
  }
  // shutdown refused (a shutdown already under way, no right to shut down): Windows
  // does not restart, and whoever started setup must not wait for it.
  os::Text line = FillPrintfFields(L"The restart command [%s] ended with exit code %d; Windows does not restart",
                                   {command, std::to_wstring(static_cast<std::int32_t>(exitCode))});
  LogRestartError(line);
  CurrentRunOutcome().Note(RunEvent::RestartNeeded);
}

// Runs the restart command and ends the process; the entry is written already, so the
// run resumes at the next logon even when the restart could not be started. That
// failure goes to the log, with the system's reason.
[[noreturn]] void RestartAndEnd() {
  os::Text command = RestartCommand();
  try {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(command, true, exitCode, false);
    NoteRestartCommandOutcome(command, exitCode);
  } catch (const CDescriptiveException&) {
    os::Text line = FillPrintfFields(L"The restart command [%s] could not be started, error %d",
                                     {command, std::to_wstring(os::Processes().LastStartError())});
    LogRestartError(line);
    TheRunRecord().RecordRestartCommand(command, false);
    CurrentRunOutcome().Note(RunEvent::RestartNeeded);
  }
  EndSetupNow();
}

// The prerequisite being installed, whose installer may ask for the restart, and the
// one that asked for the restart before this resumed run.
os::Text g_currentPrerequisite;
os::Text g_restartedFor;

const wchar_t kStateKey[] = L"Software\\Ostra\\Setup Wrapper";
const wchar_t kRestartedForName[] = L"ResumeRestartedFor";

// Remembers, beside the resume entry, which prerequisite asked for the restart.
void RememberRestartFor(os::Hive hive) {
  if (g_currentPrerequisite.empty()) return;
  os::Registry().CreateKey(hive, kStateKey, os::RegView::Default);
  os::Registry().SetValue(hive, kStateKey, kRestartedForName, TextValue(g_currentPrerequisite), os::RegView::Default);
}

// A resumed run whose prerequisite asks for the same restart again would loop forever:
// just before the entry would be written, the run ends instead, with an ERROR line
// naming the prerequisite, and leaves no entry behind.
void RefuseARepeatedRestart() {
  if (g_currentPrerequisite.empty() || g_currentPrerequisite != g_restartedFor) return;
  os::Text line = FillPrintfFields(
      L"The prerequisite %s asked for a restart again after the restart it asked for; setup ends instead of "
      L"restarting once more",
      {g_currentPrerequisite});
  LogRestartError(line);
  RemoveResumeEntry(kResumeValueName);
  CurrentRunOutcome().Note(RunEvent::Failed);
  EndSetupNow();
}

// The restart could not be made here: it is still needed.
void LeaveRestartForLater() { CurrentRunOutcome().Note(RunEvent::RestartNeeded); }

// A program that is not an .exe is started through the command interpreter.
os::Text WrapUnlessExe(const os::Text& exePath, const os::Text& command) {
  if (LowerCase(GetFileExtension(exePath)) == L".exe") return command;
  return L"cmd.exe /c \"start \"\" " + command + L"\"";
}

bool IsOnNetworkDrive(const os::Text& exePath) {
  return exePath.rfind(L"\\\\", 0) == 0 || GetDriveTypeOfPath(exePath) == os::kDriveRemote;
}

// The hive whose Run key takes the resume entry. When the entry is there already, this
// run is the resumed one: the entry is removed and no hive is given, so that the run
// goes on instead of restarting again.
std::optional<os::Hive> RunKeyForNewEntry() {
  auto hive = OpenUserOrMachineKey(kRunKey);
  if (!hive) {
    LeaveRestartForLater();  // nothing could bring setup back after a restart
    return std::nullopt;
  }
  if (os::Registry().QueryValue(*hive, kRunKey, kResumeValueName, os::RegView::Default)) {
    RemoveResumeEntry(kResumeValueName);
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
  os::Text caption = GetProductDisplayName();
  os::Text sleep = ReadProductSetting(setting::kSleepTime);
  if (ask) {
    std::int32_t answer = os::UserInterface().MessageBox(LoadResourceText(IDS_PENDING_RESTART), caption,
                                                         os::kMbYesNo | os::kMbIconError);
    if (answer != os::kIdYes) {
      CurrentRunOutcome().Note(RunEvent::Cancelled);
      EndSetupNow();
    }
  }
  RefuseARepeatedRestart();
  WriteResumeEntry(*hive, NetworkResumeCommand(temp, exePath, sleep, silent));
  RememberRestartFor(*hive);
  RestartAndEnd();
}

void RestartLocally(bool silent, bool ask, const os::Text& exePath) {
  auto hive = RunKeyForNewEntry();
  if (!hive) return;
  os::Text caption = GetProductDisplayName();
  os::Text xml = GetXmlConfigPath();
  os::Text text = ConfigFileExists(xml) ? ReadXmlSetting(xml, setting::kRestartDialogMessage) : os::Text();
  if (text.empty()) text = LoadResourceText(IDS_PENDING_RESTART);
  if (ask) {
    os::UserInterface().InstallButtonRelabelHook({LoadResourceText(IDS_RESTART_AND_INSTALL),
                                                  LoadResourceText(IDS_CONTINUE), kRestartButtonMoveLeft,
                                                  kRestartButtonWidth});
    // OK is labelled "Restart and Install", Cancel "Continue".
    if (os::UserInterface().MessageBox(text, caption, os::kMbOkCancel | os::kMbIconWarning) != os::kIdOk) {
      LeaveRestartForLater();
      return;
    }
  }
  RefuseARepeatedRestart();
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

void SetCurrentPrerequisite(const os::Text& name) { g_currentPrerequisite = name; }


void ForgetRestartedFor() { g_restartedFor.clear(); }

void TakeRestartedFor() {
  g_restartedFor.clear();
  for (os::Hive hive : {os::Hive::CurrentUser, os::Hive::LocalMachine}) {
    auto value = os::Registry().QueryValue(hive, kStateKey, kRestartedForName, os::RegView::Default);
    if (!value) continue;
    // Only a run that the resume entry started is the resumed one.
    if (os::Registry().QueryValue(hive, kRunKey, kResumeValueName, os::RegView::Default)) g_restartedFor = TextOf(*value);
    os::Registry().DeleteValue(hive, kStateKey, kRestartedForName, os::RegView::Default);
  }
}

void RestartForResume(bool silent) { RestartAndResume(silent, !silent); }

void RestartForResumeWithoutQuestion() { RestartAndResume(false, false); }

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

int IsRebootRequired(const os::Text& logFile) {
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, kSessionManagerKey, os::RegView::Default)) return 0;
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, kSessionManagerKey, kPendingRenames,
                                         os::RegView::Default);
  if (!value || value->data.empty()) return 0;
  int result = 1;
  if (value->type == os::kRegMultiSz) {
    // Renames that Windows Installer left under Config.Msi do not need a restart.
    result = 0;
    for (const os::Text& entry : MultiStringEntries(*value)) {
      if (entry.empty()) continue;
      if (LowerCase(entry).find(L"config.msi") == os::Text::npos) {
        result = 1;
        break;
      }
    }
  }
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
  NoteRestartCommandOutcome(InstallationRestartCommand(), exitCode);
}
