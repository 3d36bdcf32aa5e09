// .NET Framework 1.1, 2.0, 3.5, 3.5 SP1 and 4.0, the download-link and detect-only
// variants, and the Windows Imaging Component that 4.0 needs on older systems.
#include "os/platform.h"
#include "prereqlib/catalogue/dotnet_framework.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/installer_exit_codes.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr wchar_t kDotNet11Key[] = L"Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322";
constexpr wchar_t kDotNet20Key[] = L"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727";
constexpr wchar_t kDotNet35Key[] = L"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.5";
constexpr wchar_t kDotNet40Key[] = L"Software\\Microsoft\\NET Framework Setup\\NDP\\v4.0";

// The longest "windir" value the feature command takes (a MAX_PATH buffer).
constexpr std::size_t kMaxWindowsFolder = 260;

// In a silent run no user can have cancelled, so 0x8007042B from these packages counts
// as a failure with its code rather than as a cancel.
void ApplyOutcomeSilentServiceCancelFails(OutcomeRule rule, InstallMode mode, std::uint32_t exitCode,
                                          const os::Text& what) {
  if (mode == InstallMode::Silent && exitCode == exit_code::kServiceCancelled) {
    throw CDescriptiveException(InstallFailedWithCodeText(what, exitCode));
  }
  ApplyOutcome(rule, mode, exitCode, what);
}

// --- .NET Framework 2.0 ---

os::Text DotNet20Installer() {
  bool wow64 = false;
  try {
    wow64 = IsWow64();
  } catch (const CDescriptiveException&) {
    // Without the process type the right package cannot be chosen: the user has to.
    throw CDescriptiveException(FillInserts(LoadResourceText(IDS_INSTALL_MATCHING_VERSION_MANUALLY),
                                            {LoadResourceText(IDS_DOTNET20_NAME), ProductDisplayNameFromIni()}));
  }
  return LocateInstaller(L"dotnet20\\", wow64 ? L"NetFx64.exe" : L"dotnetfx.exe");
}

// --- .NET Framework 3.5 SP1 ---

// Windows 6.1 and the like enable .NET 3.5 as a Windows feature. Major and minor are
// tested separately, so that 6.1 and 6.2 qualify but a 10.0 system does not.
bool UsesWindowsFeature() {
  auto version = os::System().GetVersion();
  return version && version->major >= 6 && version->minor >= 1;
}

// The Windows folder as the "windir" variable names it; the system's own answer when
// the variable is missing, empty or too long for its buffer.
os::Text WindowsFolder() {
  auto windir = os::Processes().GetEnvironmentVariable(L"windir");
  if (windir && !windir->empty() && windir->size() <= kMaxWindowsFolder) return *windir;
  return os::Files().GetWindowsDirectory();
}

// dism.exe by its full path: the native System32 folder, reached from a 32-bit process
// on 64-bit Windows through its SysNative alias.
os::Text EnableNetFx3FeatureCommand() {
  os::Text dism = WindowsFolder() + L"\\" + (IsWow64() ? L"SysNative\\" : L"System32\\") + L"dism.exe";
  return PathCommand(dism, L"  /Online  /Enable-Feature  /FeatureName:NetFx3  /norestart");
}

void InstallDotNet35Sp1(InstallMode mode) {
  if (UsesWindowsFeature()) {
    os::Text command = EnableNetFx3FeatureCommand();
    ApplyOutcome(OutcomeRule::C, mode, RunInstaller(command), command);
    return;
  }
  os::Text path = LocateInstaller(L"dotnet35_sp1\\", L"dotnetfx35_sp1.exe");
  os::Text arguments = mode == InstallMode::Silent ? L" /quiet" : L" /passive";
  ApplyOutcome(OutcomeRule::C, mode, RunInstaller(QuotedCommand(path, arguments)), path);
}

bool DotNet35Sp1Installed() {
  std::uint32_t servicePack = 0;
  return ReadLocalMachineDword(kDotNet35Key, L"SP", servicePack) && servicePack != 0;
}

// --- Detect-only members ---

// Tells the user what must be installed first (in silent runs too), then ends the run.
[[noreturn]] void StopForMissingFramework(const os::Text& framework) {
  os::Text text = L"The following prerequisite software must be installed before you can continue " + framework +
                  L"For more information, refer to the Installation Guide.";
  ShowNotice(text, ProductDisplayNameFromIni(), os::kMbOk, L"CDotNetFramework");
  throw CUserException();
}

constexpr wchar_t kDotNet35Piece[] = L"with your installation: Microsoft .NET Framework 3.5.\n\n";
constexpr wchar_t kDotNet35Sp1Piece[] = L"with your installation: Microsoft .NET Framework 3.5 SP1.\n\n";
constexpr wchar_t kDotNet40Piece[] = L"with your installation: Microsoft .NET Framework 4.0.\n\n";

// --- .NET Framework 4.0 ---

// Before Windows XP SP3 and Server 2003 SP2 the framework needs the imaging component,
// which is installed first; an interactive run first tells the user where its
// installers belong. Whatever that installation raises ends the framework's too.
void InstallImagingComponentWhenMissing(InstallMode mode) {
  if (IsXpSp3Or2003Sp2OrLater()) return;
  if (mode == InstallMode::Interactive) {
    ObserveWaiting();
    // The caption and style of setup's plain message.
    os::UserInterface().MessageBox(LoadResourceText(IDS_DOTNET40_NEEDS_WIC), ReadProductSetting(setting::kDisplayName),
                                   os::kMbOk);
  }
  auto imagingComponent = CreatePrerequisite(L"wicinstaller");
  if (imagingComponent->IsInstalled()) return;
  if (mode == InstallMode::Interactive) {
    imagingComponent->Install();
  } else {
    imagingComponent->InstallSilently();
  }
}

// The language switches follow the user's language; the installer's own default covers
// every other one.
os::Text DotNet40Command(const os::Text& path, std::uint16_t language, InstallMode mode) {
  if (mode == InstallMode::Interactive) {
    os::Text arguments = L" /norestart /passive";
    if (language == 1041 || language == 1042) arguments += L" /LCID " + std::to_wstring(language);
    if (language == 2052) arguments += L" /LCID 1028";
    return QuotedCommand(path, arguments);
  }
  const os::Text silentSwitches = L" /q /norestart /c:\"install /q\"";
  if (language == 1041 || language == 1042 || language == 1028) {
    return QuotedCommand(path, L" /LCID " + std::to_wstring(language) + silentSwitches);
  }
  return PathCommand(path, silentSwitches);
}

void InstallDotNet40(InstallMode mode) {
  InstallImagingComponentWhenMissing(mode);
  os::Text path = LocateInstaller(L"dotnet40\\", L"dotnetfx40.exe");
  std::uint16_t language = os::System().GetUserDefaultLangId();
  os::System().OutputDebugString(L"Lang ID is = " + std::to_wstring(language));
  std::uint32_t exitCode = RunInstaller(DotNet40Command(path, language, mode));
  if (mode == InstallMode::Interactive) {
    os::System().OutputDebugString(L"Exit ID is = " + std::to_wstring(static_cast<std::int32_t>(exitCode)));
  }
  if (exitCode == exit_code::kRebootRequired) {
    // The installer wants a restart before it can go on: setup restarts Windows and
    // resumes afterwards (and writes its own path and drive kind on the way).
    os::System().OutputDebugString(L"System doesn't meet the requirement");
    RequestRestartForResume(mode == InstallMode::Silent);
    return;
  }
  ApplyOutcome(OutcomeRule::C, mode, exitCode, path);
}

// --- Windows Imaging Component ---

os::Text WicInstaller() { return LocateInstaller(L"dotnet40\\", IsWow64() ? L"wic_x64_enu.exe" : L"wic_x86_enu.exe"); }

}  // namespace

bool CDotNetFramework11Prerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet11Key); }

// The in-process installation takes property settings only: a switch such as
// "/passive" makes it fail with an invalid command line. Its default user interface
// already shows just the progress, as "/passive" asks of msiexec.
void CDotNetFramework11Prerequisite::Install() {
  InstallMsiPackage(LocateInstaller(L"dotnet11\\", L"netfx.msi"), L"");
}

void CDotNetFramework11Prerequisite::InstallSilently() {
  InstallPackageQuietly(LocateInstaller(L"dotnet11\\", L"netfx.msi"));
}

bool CDotNetFramework20Prerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet20Key); }

void CDotNetFramework20Prerequisite::Install() {
  os::Text path = DotNet20Installer();
  ApplyOutcome(OutcomeRule::B, InstallMode::Interactive, RunInstaller(QuotedCommand(path, L" /passive")), path);
}

void CDotNetFramework20Prerequisite::InstallSilently() {
  os::Text path = DotNet20Installer();
  std::uint32_t exitCode = RunInstaller(PathCommand(path, L" /q:a /c:\"install /q\""));
  ApplyOutcomeSilentServiceCancelFails(OutcomeRule::B, InstallMode::Silent, exitCode, path);
}

bool CDotNetFramework20PrerequisiteDownloadLink::IsInstalled() { return LocalMachineKeyExists(kDotNet20Key); }

void CDotNetFramework20PrerequisiteDownloadLink::Install() {
  throw CDescriptiveException(
      L"The installation requires NET 2 Framework to be installed first. Download it from the URL below and then run "
      L"the installation again.");
}

void CDotNetFramework20PrerequisiteDownloadLink::InstallSilently() { Install(); }

bool CDotNetFramework35Prerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet35Key); }

void CDotNetFramework35Prerequisite::Install() {
  os::Text path = LocateInstaller(L"dotnet35\\", L"dotnetfx35.exe");
  ApplyOutcome(OutcomeRule::C, InstallMode::Interactive, RunInstaller(QuotedCommand(path, L" /passive")), path);
}

void CDotNetFramework35Prerequisite::InstallSilently() {
  os::Text path = LocateInstaller(L"dotnet35\\", L"dotnetfx35.exe");
  std::uint32_t exitCode = RunInstaller(PathCommand(path, L" /q:a /c:\"setup.exe /q /norestart\" /norestart"));
  ApplyOutcomeSilentServiceCancelFails(OutcomeRule::C, InstallMode::Silent, exitCode, path);
}

bool CDotNetFramework35SP1Prerequisite::IsInstalled() { return DotNet35Sp1Installed(); }
void CDotNetFramework35SP1Prerequisite::Install() { InstallDotNet35Sp1(InstallMode::Interactive); }
void CDotNetFramework35SP1Prerequisite::InstallSilently() { InstallDotNet35Sp1(InstallMode::Silent); }

bool CDotNetFramework35DetectOnlyPrerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet35Key); }
void CDotNetFramework35DetectOnlyPrerequisite::Install() { StopForMissingFramework(kDotNet35Piece); }
void CDotNetFramework35DetectOnlyPrerequisite::InstallSilently() { StopForMissingFramework(kDotNet35Piece); }

bool CDotNetFramework35SP1DetectOnlyPrerequisite::IsInstalled() { return DotNet35Sp1Installed(); }
void CDotNetFramework35SP1DetectOnlyPrerequisite::Install() { StopForMissingFramework(kDotNet35Sp1Piece); }
void CDotNetFramework35SP1DetectOnlyPrerequisite::InstallSilently() { StopForMissingFramework(kDotNet35Sp1Piece); }

bool CDotNetFramework40Prerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet40Key); }
void CDotNetFramework40Prerequisite::Install() { InstallDotNet40(InstallMode::Interactive); }
void CDotNetFramework40Prerequisite::InstallSilently() { InstallDotNet40(InstallMode::Silent); }

bool CDotNetFramework40DetectOnlyPrerequisite::IsInstalled() { return LocalMachineKeyExists(kDotNet40Key); }
void CDotNetFramework40DetectOnlyPrerequisite::Install() { StopForMissingFramework(kDotNet40Piece); }
void CDotNetFramework40DetectOnlyPrerequisite::InstallSilently() { StopForMissingFramework(kDotNet40Piece); }

bool WindowsImagingComponentPrerequisite::IsInstalled() { return FileExists(System32Path(L"WindowsCodecs.dll")); }

void WindowsImagingComponentPrerequisite::Install() {
  RunInstallerAndJudge(WicInstaller(), L"", OutcomeRule::B, InstallMode::Interactive);
}

void WindowsImagingComponentPrerequisite::InstallSilently() {
  RunInstallerAndJudge(WicInstaller(), L" /q /norestart", OutcomeRule::B, InstallMode::Silent);
}
