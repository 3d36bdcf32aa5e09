// Windows Installer, MSXML, MDAC and WSE members of the catalogue.
#include "os/platform.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/catalogue/windows_components.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/process_launcher.h"

namespace {

bool IsWindows5x() { return IsWindowsVersion50() || IsWindowsVersion51() || IsWindowsVersion52(); }

// An installer package installed in-process; its own failure text names the package.
void InstallPackageInProcess(const os::Text& subFolder, const os::Text& file) {
  InstallMsiPackage(LocateInstaller(subFolder, file), L"");
}

// --- Windows Installer 3.1 ---

os::Text Msi31File() {
  // Only 32-bit Windows 5.x has a package here. Everywhere else the name is empty, and
  // CWindowsInstaller31Prerequisite::IsInstalled answers true on those systems once msi.dll has a
  // readable version.
  return IsWindows5x() && !IsNativeX64() ? L"WindowsInstaller-KB893803-v2-x86.exe" : L"";
}

// --- Windows Installer 4.5 ---

struct Msi45Installer {
  bool isUpdatePackage;  // .msu, run through the standalone update installer
  os::Text file;
};

Msi45Installer ChooseMsi45Installer() {
  if (IsWindowsVersion51() && !IsNativeX64()) return {false, L"WindowsXP-KB942288-v3-x86.exe"};
  if (IsWindowsVersion60NotServer() || IsWindowsVersion60()) {
    return {true, IsNativeX64() ? L"Windows6.0-KB942288-v2-x64.msu" : L"Windows6.0-KB942288-v2-x86.msu"};
  }
  if (IsWindowsVersion52()) {
    return {false, IsNativeX64() ? L"WindowsServer2003-KB942288-v4-x64.exe" : L"WindowsServer2003-KB942288-v4-x86.exe"};
  }
  return {false, L""};
}

// Both install modes come through here and differ only in the switches and in the mode handed to
// ApplyOutcome. The cleaned path goes into the command line, while ApplyOutcome receives the path
// as LocateInstaller returned it.
void InstallMsi45(InstallMode mode) {
  Msi45Installer installer = ChooseMsi45Installer();
  os::Text path = LocateInstaller(L"msi45\\", installer.file);
  // Trimmed, cut to MAX_PATH, unquoted, then quoted once.
  os::Text trimmed = path;
  // Only spaces are trimmed, not tabs. A path that is empty or all spaces gives npos, which must
  // be caught before substr, since substr throws when its start lies past the end.
  std::size_t first = trimmed.find_first_not_of(L' ');
  trimmed = first == os::Text::npos ? os::Text() : trimmed.substr(first, trimmed.find_last_not_of(L' ') - first + 1);
  trimmed = trimmed.substr(0, 260);
  // The size check keeps a lone quote, which is both front and back, from being taken for a pair
  // and making size() - 2 wrap around.
  if (trimmed.size() >= 2 && trimmed.front() == L'"' && trimmed.back() == L'"') trimmed = trimmed.substr(1, trimmed.size() - 2);
  os::Text command = QuotedCommand(trimmed, mode == InstallMode::Silent ? L" /quiet /norestart" : L"");
  std::uint32_t exitCode = kNoExitCode;
  // An .msu is not an executable, so it needs RunWusa, which reports through the exitCode
  // argument; the .exe packages run directly and return their code.
  if (installer.isUpdatePackage) {
    RunWusa(command, true, exitCode);
  } else {
    exitCode = RunInstaller(command);
  }
  ApplyOutcome(OutcomeRule::A, mode, exitCode, path);
}

// --- MSXML 6 ---

os::Text Msxml6File() {
  // The plain package serves a process that is not under WOW64, so the processor checks matter
  // only for a 32-bit process on 64-bit Windows.
  if (!IsWow64()) return L"msxml6.msi";
  if (IsNativeItanium()) return L"msxml6_ia64.msi";
  return IsNativeX64() ? L"msxml6_x64.msi" : L"msxml6.msi";
}

// --- MDAC 2.8 ---

// "%d.%d.%d.%d" of a DataAccess value: 2.81 or later.
std::optional<bool> DataAccessAtLeast281(const wchar_t* valueName) {
  // An absent value gives nullopt rather than false, so the caller can tell "not recorded" from
  // "too old". With "2.80.1022.3" the major numbers tie and 80 < 81 gives false; "2.81.1117.0"
  // gives true, and so does any major number above 2.
  auto text = ReadLocalMachineString(L"Software\\Microsoft\\DataAccess", valueName);
  if (!text) return std::nullopt;
  auto numbers = ReadFourNumbers(*text, L'.');
  return numbers[0] > 2 || (numbers[0] == 2 && numbers[1] >= 81);
}

}  // namespace

// A missing or unreadable msi.dll version counts as not installed on every system, before the
// Windows version is looked at. After that the answer is false only for an older engine on Windows
// 5.x that is not native x64.
bool CWindowsInstaller31Prerequisite::IsInstalled() {
  auto version = FileVersion(System32Path(L"msi.dll"));
  if (!version) return false;
  if (VersionAtLeast(*version, {3, 1})) return true;
  if (!IsWindows5x()) return true;  // the update is not needed there
  // Msi31File has no package for native x64, so the prerequisite must count as met there.
  return IsNativeX64();
}

void CWindowsInstaller31Prerequisite::Install() {
  RunInstallerAndJudge(LocateInstaller(L"msi31\\", Msi31File()), L"", OutcomeRule::A, InstallMode::Interactive);
}

void CWindowsInstaller31Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"msi31\\", Msi31File()), L" /quiet /norestart", OutcomeRule::A, InstallMode::Silent);
}

// The version of msi.dll decides first; the Windows checks only sort out whether an older engine
// can be updated. For example, engine 3.1 on 32-bit 5.1 gives false, but on native x64 5.1 it
// passes both checks and gives true.
bool CWindowsInstaller45Prerequisite::IsInstalled() {
  auto version = FileVersion(System32Path(L"msi.dll"));
  if (!version) return false;
  if (VersionAtLeast(*version, {4, 5})) return true;
  if (IsWindowsVersion51() && !IsNativeX64()) return false;
  if (IsWindowsVersion60NotServer() || IsWindowsVersion60() || IsWindowsVersion52()) return false;
  return true;  // Windows 2000 and 6.1 or later do not take this update
}

void CWindowsInstaller45Prerequisite::Install() { InstallMsi45(InstallMode::Interactive); }
void CWindowsInstaller45Prerequisite::InstallSilently() { InstallMsi45(InstallMode::Silent); }

bool CMSXML3SP4Prerequisite::IsInstalled() { return FileVersionAtLeast(System32Path(L"msxml3.dll"), {8, 40, 9419}); }
// The interactive path installs in-process through InstallMsiPackage, whereas the silent one goes
// through InstallPackageQuietly. The MSXML 6 and WSE members divide the work the same way.
void CMSXML3SP4Prerequisite::Install() { InstallPackageInProcess(L"msxml3sp4\\", L"msxml3usa.msi"); }
void CMSXML3SP4Prerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(L"msxml3sp4\\", L"msxml3usa.msi"));
}

bool CMSXML6Prerequisite::IsInstalled() { return FileVersionAtLeast(SystemFolderPath(L"msxml6.dll"), {6, 0, 3883}); }
void CMSXML6Prerequisite::Install() { InstallPackageInProcess(L"msxml6\\", Msxml6File()); }
void CMSXML6Prerequisite::InstallSilently() { InstallPackageQuietly(LocateInstaller(L"msxml6\\", Msxml6File())); }

// FullInstallVer must exist: without it the answer is false and PatchLevel is never read.
// PatchLevel can only raise the result, so a full install of 2.80 patched to 2.81 counts as
// installed, and a missing PatchLevel counts as too old.
bool CMDAC28Prerequisite::IsInstalled() {
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, L"Software\\Microsoft\\DataAccess", os::RegView::Default)) {
    return false;
  }
  auto full = DataAccessAtLeast281(L"FullInstallVer");
  if (!full) return false;
  if (*full) return true;
  return DataAccessAtLeast281(L"PatchLevel").value_or(false);
}

// MDAC exit codes are judged by OutcomeRule::B in both modes, unlike the Windows Installer
// packages above, which use rule A.
void CMDAC28Prerequisite::Install() {
  RunInstallerAndJudge(LocateInstaller(L"mdac28\\", L"mdac28.exe"), L"", OutcomeRule::B, InstallMode::Interactive);
}

void CMDAC28Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"mdac28\\", L"mdac28.exe"), L" /Q", OutcomeRule::B, InstallMode::Silent);
}

// Either product code is enough.
bool CWSE20SP3Prerequisite::IsInstalled() {
  return AnyProductInstalled({L"{F3CA9611-CD42-4562-ADAB-A554CF8E17F1}", L"{6F396FFB-CC3A-4335-BC0B-2AEF38F4492C}"});
}
void CWSE20SP3Prerequisite::Install() { InstallPackageInProcess(L"wse20sp3\\", L"MicrosoftWSE2.0SP3Runtime.msi"); }
void CWSE20SP3Prerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(L"wse20sp3\\", L"MicrosoftWSE2.0SP3Runtime.msi"));
}

bool CWSE30Prerequisite::IsInstalled() { return AnyProductInstalled({L"{E3E71D07-CD27-46CB-8448-16D4FB29AA13}"}); }
void CWSE30Prerequisite::Install() { InstallPackageInProcess(L"wse30\\", L"MicrosoftWSE3.0Runtime.msi"); }
void CWSE30Prerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(L"wse30\\", L"MicrosoftWSE3.0Runtime.msi"));
}
