// Scripting, Remote Desktop client, IIS and UAC members of the catalogue.
#include "os/platform.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/catalogue/windows_components.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/os_info.h"

namespace {

// --- Windows Script 5.6 ---

struct ScriptInstallerName {
  std::uint16_t language;
  const wchar_t* file;
  const wchar_t* secondName;
};

const ScriptInstallerName kScriptInstallers[] = {
    {1040, L"scr56it.exe", L"scriptit.exe"},
    {1036, L"scr56fr.exe", L"scriptfr.exe"},
    {1043, L"scr56nl.exe", L"scriptnl.exe"},
    {1049, L"scr56ru.exe", L"scriptru.exe"},
};

os::Text LocateScriptInstaller() {
  const os::Text sub = L"wscript_56_win2k\\";
  os::Text file = L"wscript_56_win2k.exe";
  const wchar_t* secondName = nullptr;
  std::uint16_t language = os::System().GetUserDefaultLangId();
  for (const auto& name : kScriptInstallers) {
    if (name.language == language) file = name.file, secondName = name.secondName;
  }
  os::Text prerequisites = PrerequisitesFolder(), common = CommonFolder();
  for (const os::Text& folder : {prerequisites, common}) {
    if (FileExists(folder + sub + file)) return folder + sub + file;
  }
  if (secondName != nullptr) file = secondName;
  if (FileExists(prerequisites + sub + file)) return prerequisites + sub + file;
  return common + sub + file;
}

// --- Script Debugger ---

// The handler runs with its settings file from the folder it was found in; messages
// name the whole command line.
os::Text ScriptDebuggerCommand() {
  const os::Text sub = L"script_dbg\\";
  const os::Text file = L"ScriptDebuggerHandler.exe";
  os::Text folder = PrerequisitesFolder();
  if (!FileExists(folder + sub + file)) folder = CommonFolder();
  return PathCommand(folder + sub + file, L" /Settings " + folder + L"script_dbg\\ScriptDebuggerHandler.ini");
}

// --- Remote Desktop client 6.0 ---

os::Text RemoteDesktopInstaller() {
  return LocateInstaller(L"mstsc6\\", IsWow64() && IsNativeX64() ? L"WindowsServer2003.WindowsXP-KB925876-v2-x64-ENU.exe"
                                                                  : L"WindowsServer2003-KB925876-v2-x86-ENU.exe");
}

// --- IIS ---

const wchar_t kIisWarning[] =
    L"Microsoft Internet Information Services (IIS) must be installed "
    L"prior to installing the product.\n"
    L"Please make sure you have IIS installed.\n\n"
    L"Do you want to continue with the installation?";

const wchar_t kUacWarning[] = L"You must disable User Access Control (UAC) before installing this product";

}  // namespace

bool CWindowsScript56Prerequisite::IsInstalled() {
  auto version = ReadLocalMachineString(
      L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{4f645220-306d-11d2-995d-00c04f98bbc9}", L"Version");
  if (!version) return false;
  auto numbers = ReadFourNumbers(*version, L',');
  return numbers[0] > 5 || (numbers[0] == 5 && numbers[1] >= 6);
}

void CWindowsScript56Prerequisite::Install() {
  RunInstallerAndJudge(LocateScriptInstaller(), L"", OutcomeRule::A, InstallMode::Interactive);
}

void CWindowsScript56Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateScriptInstaller(), L" /Q", OutcomeRule::A, InstallMode::Silent);
}

bool CScriptDebuggerPrerequisite::IsInstalled() {
  return ReadLocalMachineString(L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir").has_value();
}

void CScriptDebuggerPrerequisite::Install() { InstallSilently(); }

void CScriptDebuggerPrerequisite::InstallSilently() {
  os::Text command = ScriptDebuggerCommand();
  ApplyOutcome(OutcomeRule::A, InstallMode::Silent, RunInstaller(command), command);
}

bool CTSClient6forWin2K3Prerequisite::IsInstalled() {
  if (!IsWindowsVersion52()) return true;
  return FileVersionAbove(SystemFolderPath(L"mstsc.exe"), {6, 0, 6000, 16458});
}

void CTSClient6forWin2K3Prerequisite::Install() {
  RunInstallerAndJudge(RemoteDesktopInstaller(), L"", OutcomeRule::C, InstallMode::Interactive);
}

void CTSClient6forWin2K3Prerequisite::InstallSilently() {
  RunInstallerAndJudge(RemoteDesktopInstaller(), L" /quiet /nobackup", OutcomeRule::C, InstallMode::Silent);
}

bool CIISPrerequisite::IsInstalled() {
  std::uint32_t major = 0, minor = 0;
  const os::Text key = L"SOFTWARE\\Microsoft\\InetStp";
  if (!ReadLocalMachineDword(key, L"MajorVersion", major) || !ReadLocalMachineDword(key, L"MinorVersion", minor)) {
    return false;
  }
  std::pair<std::uint32_t, std::uint32_t> expected;
  if (IsWindowsVersion50()) {
    expected = {5, 0};
  } else if (IsWindowsVersion51()) {
    expected = {5, 1};
  } else if (IsWindowsVersion52()) {
    expected = {6, 0};
  } else if (IsWindowsVersion60NotServer()) {
    expected = {7, 0};
  } else if (IsWindowsVersion61Workstation() || IsWindowsVersion61NotServer()) {
    expected = {7, 5};
  } else {
    return false;
  }
  return std::make_pair(major, minor) == expected;
}

void CIISPrerequisite::Install() { throw CDescriptiveWarningException(kIisWarning); }
void CIISPrerequisite::InstallSilently() { throw CDescriptiveWarningException(kIisWarning); }

bool CUACPrerequisite::IsInstalled() {
  // A record that cannot be read stays zeroed: major 0.
  auto version = os::System().GetVersion();
  if (!version || version->major < 6) return true;
  const os::Text key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, key, os::RegView::Default)) return true;
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, key, L"EnableLUA", os::RegView::Default);
  // Read into four bytes preset to 0xFFFFFFFF; a value that does not fit cannot be read.
  if (!value || value->data.size() > 4) return true;
  std::uint32_t number = 0xFFFFFFFF;
  for (std::size_t i = 0; i < value->data.size(); ++i) {
    number = (number & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(value->data[i]) << (8 * i));
  }
  return number == 0;
}

void CUACPrerequisite::Install() { throw CDescriptiveException(kUacWarning); }
void CUACPrerequisite::InstallSilently() { throw CDescriptiveException(kUacWarning); }
