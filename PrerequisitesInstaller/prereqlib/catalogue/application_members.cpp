// Members for separately installed products: SQL Server Express, the Visual Studio 2008
// shell, the Access database engine, VSTO, Perl, VMware Player and VIX, and the product
// family's own packages. (The Java run-time lives in java_runtime_member.cpp.) Each
// member is its row of the shared procedure; its special steps stand just above it.
#include "os/platform.h"
#include "prereqlib/catalogue/applications.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/string_table.h"

namespace {

// A double quote, the path, a double quote and the arguments, judged by rule A.
void RunQuotedAndJudge(const os::Text& path, const os::Text& arguments, InstallMode mode) {
  ApplyOutcome(OutcomeRule::A, mode, RunInstaller(QuotedCommand(path, arguments)), path);
}

// msiexec with the quoted package and its basic user interface, judged by rule A.
void InstallPackageWithBasicUI(const os::Text& path) {
  std::uint32_t exitCode = kNoExitCode;
  RunMsiexecBasicUI(L"\"" + path + L"\"", true, exitCode);
  ApplyOutcome(OutcomeRule::A, InstallMode::Interactive, exitCode, path);
}

}  // namespace

// --- SQL Server 2005 and 2008 Express: one command for both modes, judged by the
// silent column of rule A ---

bool CSQLServerExpress2K5Prerequisite::IsInstalled() {
  return AnyProductInstalled({L"{2AFFFDD7-ED85-4A90-8C52-5DA9EBDC9B8F}"});
}
void CSQLServerExpress2K5Prerequisite::Install() { InstallSilently(); }
void CSQLServerExpress2K5Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"sql_server_express_2k5\\", L"sqlexpr.exe"), L" /qb addlocal=all",
                       OutcomeRule::A, InstallMode::Silent);
}

bool CSQLServerExpress2K8Prerequisite::IsInstalled() {
  return AnyProductInstalled({L"{196E77C5-F524-4B50-BD1A-2C21EEE9B8F7}"});
}
void CSQLServerExpress2K8Prerequisite::Install() { InstallSilently(); }
void CSQLServerExpress2K8Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"sql_server_express_2k8\\", L"SQLEXPR_x86_ENU.exe"), L"", OutcomeRule::A,
                       InstallMode::Silent);
}

// --- Visual Studio 2008 Shell (isolated mode) with SP1 ---

namespace {

const os::Text kShellFolder = L"vs2008_shell_sp1_isolated_redist\\";
const os::Text kShellFile = L"vs_shell_isolated.enu.exe";
const os::Text kVisualStudio9Key = L"SOFTWARE\\Microsoft\\VisualStudio\\9.0";
constexpr std::size_t kInstallDirBytes = 520;  // MAX_PATH characters with the terminator

bool IsServicePack1Level(const std::array<std::uint32_t, 4>& v) { return v[0] == 9 && (v[1] != 0 || v[2] >= 30729); }

// The shell package needs an installed Visual Studio 2008 at its SP1 level: an older
// devenv.exe stops the installation before anything runs. Without Visual Studio, or
// with a devenv.exe whose version cannot be read, there is nothing to check.
void CheckDevelopmentEnvironment() {
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, kVisualStudio9Key, os::RegView::Default)) return;
  auto installDir = ReadLocalMachineString(kVisualStudio9Key, L"InstallDir", kInstallDirBytes);
  if (!installDir) return;
  // InstallDir ends in a backslash, which counts as the last element.
  auto version = FileVersion(RemoveFileSpec(*installDir) + L"\\devenv.exe");
  if (!version || IsServicePack1Level(*version)) return;
  throw CDescriptiveException(L"The installation detected that Microsoft Visual Studio 2008 is installed on this "
                              L"computer.\nIn order to install " +
                              LoadResourceText(IDS_VS2008_SHELL_NAME) +
                              L"\nyou must first install Microsoft Visual Studio 2008 SP1");
}

}  // namespace

bool CVS2008ShellSP1IsolatedRedistPrerequisite::IsInstalled() {
  return AnyProductInstalled({L"{97E3C3BF-76AC-4DEA-BF8A-434F1EA5F272}"});
}
void CVS2008ShellSP1IsolatedRedistPrerequisite::Install() {
  CheckDevelopmentEnvironment();
  RunInstallerAndJudge(LocateInstaller(kShellFolder, kShellFile), L"", OutcomeRule::A, InstallMode::Interactive);
}
void CVS2008ShellSP1IsolatedRedistPrerequisite::InstallSilently() {
  CheckDevelopmentEnvironment();
  RunInstallerAndJudge(LocateInstaller(kShellFolder, kShellFile), L" /quiet", OutcomeRule::A, InstallMode::Silent);
}

// --- Access database engine 2007: an installer for some languages, else a package ---

namespace {

bool TakesTheAccessEngineInstaller(std::uint16_t language) {
  for (std::uint16_t l : {2052, 1031, 3082, 1036, 1041, 1042}) {
    if (language == l) return true;
  }
  return false;
}

void InstallAccessEngine(InstallMode mode) {
  bool installer = TakesTheAccessEngineInstaller(os::System().GetUserDefaultLangId());
  os::Text path = LocateInstaller(L"msade2007\\", installer ? L"AccessDatabaseEngine.exe" : L"msade2007.msi");
  bool silent = mode == InstallMode::Silent;
  if (installer) {
    RunQuotedAndJudge(path, silent ? L" /quiet" : L" /passive", mode);
  } else if (silent) {
    InstallPackageQuietly(path);
  } else {
    InstallPackageWithBasicUI(path);
  }
}

}  // namespace

bool CAccessDatabaseEngine2007Prerequsite::IsInstalled() {
  return AnyProductInstalled({L"{90120000-00D1-0409-0000-0000000FF1CE}", L"{90140000-00D1-0409-0000-0000000FF1CE}",
                              L"{90120000-00D1-0804-0000-0000000FF1CE}", L"{90120000-00D1-0407-0000-0000000FF1CE}",
                              L"{90120000-00D1-0C0A-0000-0000000FF1CE}", L"{90120000-00D1-040C-0000-0000000FF1CE}",
                              L"{90120000-00D1-0411-0000-0000000FF1CE}", L"{90120000-00D1-0412-0000-0000000FF1CE}"});
}
void CAccessDatabaseEngine2007Prerequsite::Install() { InstallAccessEngine(InstallMode::Interactive); }
void CAccessDatabaseEngine2007Prerequsite::InstallSilently() { InstallAccessEngine(InstallMode::Silent); }

// --- VSTO 3.0 run-time ---

bool CVSTOR30Prerequisite::IsInstalled() { return AnyProductInstalled({L"{8FB53850-246A-3507-8ADE-0060093FFEA6}"}); }
void CVSTOR30Prerequisite::Install() {
  RunInstallerAndJudge(LocateInstaller(L"vstor30\\", L"vstor30.exe"), L" /qb", OutcomeRule::A,
                       InstallMode::Interactive);
}
void CVSTOR30Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"vstor30\\", L"vstor30.exe"), L" /q", OutcomeRule::A, InstallMode::Silent);
}

// --- Strawberry Perl 5.10.1 ---

bool CStrawberryPerl510Prerequisite::IsInstalled() {
  return AnyProductInstalled({L"{245A10EB-73E0-3D18-A973-78CA74BB1B81}"});
}
void CStrawberryPerl510Prerequisite::Install() {
  InstallPackageWithBasicUI(LocateInstaller(L"strawberry_perl_510\\", L"strawberry-perl-5.10.1.0.msi"));
}
void CStrawberryPerl510Prerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(L"strawberry_perl_510\\", L"strawberry-perl-5.10.1.0.msi"));
}

// --- The product family's packages ---

// One command for both modes, judged by the silent column of rule A.
bool COstraSU5Prerequisite::IsInstalled() { return AnyProductInstalled({L"{E1A2C3B4-5D6E-4F70-8A9B-C0D1E2F3A4B5}"}); }
void COstraSU5Prerequisite::Install() { InstallSilently(); }
void COstraSU5Prerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"ostrasu\\", L"ostrasu.exe"), L" /s /v\"/qb\"", OutcomeRule::A,
                       InstallMode::Silent);
}

// The patch counts as installed only when its product code is installed, so that a
// missing patch is offered like every other missing member. One command for both
// modes, judged by the silent column of rule B.
bool CTrellis91P1623PatchPrerequisite::IsInstalled() {
  return AnyProductInstalled({L"{3A5B7C9D-1E2F-4A6B-9C8D-7E6F5A4B3C2D}"});
}
void CTrellis91P1623PatchPrerequisite::Install() { InstallSilently(); }
void CTrellis91P1623PatchPrerequisite::InstallSilently() {
  RunInstallerAndJudge(LocateInstaller(L"Trellis91P1623\\", L"Trellis91P1623.exe"), L" /S /v/qb", OutcomeRule::B,
                       InstallMode::Silent);
}

namespace {
const os::Text kDeviceControlFolder = L"DeviceControl\\";
const os::Text kDeviceControlFile = L"Ostra Mobile Device Control.msi";
}  // namespace

bool CDeviceControlPrerequisite::IsInstalled() {
  return AnyProductInstalled({L"{0F9E8D7C-6B5A-4938-A271-605F4E3D2C1B}"});
}
// Interactively the user has seen msiexec's own messages: its exit code is not
// judged, only a failed start raises.
void CDeviceControlPrerequisite::Install() {
  std::uint32_t exitCode = kNoExitCode;
  RunMsiexecBasicUI(L"\"" + LocateInstaller(kDeviceControlFolder, kDeviceControlFile) + L"\"", true, exitCode);
}
void CDeviceControlPrerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(kDeviceControlFolder, kDeviceControlFile));
}

// --- VMware Player 3.0 ---

namespace {

const os::Text kPlayerFolder = L"vmplayer\\";
const os::Text kPlayerFile = L"VMware-player-3.0.0-203739.exe";

// The installer unpacks itself into ".\vmplayer3" below its working folder. It runs in
// its own folder, so the package is unpacked beside the installer, wherever that was
// found, and taken from there; the folder is emptied before and after.
void ExtractAndInstallPlayer() {
  os::Text path = LocateInstaller(kPlayerFolder, kPlayerFile);
  os::Text extraction = RemoveFileSpec(path) + L"\\vmplayer3\\";
  DeleteFolderTree(extraction);
  std::uint32_t exitCode = kNoExitCode;
  try {
    RunProcess(QuotedCommand(path, L" /e .\\vmplayer3"), true, exitCode, true);
    if (exitCode == 0) RunMsiexecQuiet(extraction + L"vmware player.msi", true, exitCode);
  } catch (...) {
    DeleteFolderTree(extraction);
    throw;
  }
  DeleteFolderTree(extraction);
  ApplyOutcome(OutcomeRule::A, InstallMode::Silent, exitCode, path);
}

}  // namespace

// The second code is asked only when the first is not installed.
bool CVMwarePlayer30Prerequisite::IsInstalled() {
  return AnyProductInstalled({L"{A53A11EA-0095-493F-86FA-A15E8A86A405}", L"{A3FF5CB2-FB35-4658-8751-9EDE1D65B3AA}"});
}
void CVMwarePlayer30Prerequisite::Install() {
  RunQuotedAndJudge(LocateInstaller(kPlayerFolder, kPlayerFile), L"", InstallMode::Interactive);
}
void CVMwarePlayer30Prerequisite::InstallSilently() { ExtractAndInstallPlayer(); }

// --- VIX 1.8 ---

namespace {
const os::Text kVixFolder = L"VMware-vix-1.8.1-207905\\";
const os::Text kVixFile = L"VMware_VIX.msi";
}  // namespace

bool CVIX18Prerequisite::IsInstalled() { return AnyProductInstalled({L"{F99FC179-EA67-4BBC-8955-BDDA0CB94B88}"}); }
void CVIX18Prerequisite::Install() {
  os::Text path = LocateInstaller(kVixFolder, kVixFile);
  std::uint32_t exitCode = kNoExitCode;
  RunMsiexecPassive(L"\"" + path + L"\"", true, exitCode);
  ApplyOutcome(OutcomeRule::A, InstallMode::Interactive, exitCode, path);
}
void CVIX18Prerequisite::InstallSilently() { InstallPackageQuietly(LocateInstaller(kVixFolder, kVixFile)); }
