#include "prereqlib/catalogue/procedure.h"

#include <vector>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/installer_exit_codes.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

namespace {

using namespace exit_code;

int CompareVersions(const std::array<std::uint32_t, 4>& actual, std::initializer_list<std::uint32_t> required) {
  std::size_t i = 0;
  for (std::uint32_t r : required) {
    if (actual[i] != r) return actual[i] < r ? -1 : 1;
    ++i;
  }
  return 0;
}

[[noreturn]] void Raise(const os::Text& text) { throw CDescriptiveException(text); }

std::vector<os::Text> g_findings;

os::Text VersionText(const std::array<std::uint32_t, 4>& version) {
  return std::to_wstring(version[0]) + L"." + std::to_wstring(version[1]) + L"." + std::to_wstring(version[2]) +
         L"." + std::to_wstring(version[3]);
}

// The file's version, noted as a finding when it can be read.
bool ReadFileVersion(const os::Text& path, std::array<std::uint32_t, 4>& version) {
  if (!GetFileVersionNumbers(path, version)) return false;
  g_findings.push_back(L"the file " + path + L" has the version " + VersionText(version));
  return true;
}

}  // namespace

void ClearDetectionFindings() { g_findings.clear(); }
const std::vector<os::Text>& DetectionFindings() { return g_findings; }

os::Text ProductDisplayNameFromIni() { return ReadIniSetting(GetIniConfigPath(), setting::kDisplayName); }

bool AnyProductInstalled(std::initializer_list<const wchar_t*> productCodes) {
  for (const wchar_t* code : productCodes) {
    if (os::Installer().QueryProductState(code) == os::kInstallStateDefault) {
      g_findings.push_back(L"the product " + os::Text(code) + L" is installed");
      return true;
    }
  }
  return false;
}

os::Text System32Path(const os::Text& file) { return os::Files().GetWindowsDirectory() + L"\\System32\\" + file; }
os::Text SystemFolderPath(const os::Text& file) { return os::Files().GetSystemDirectory() + L"\\" + file; }

std::optional<std::array<std::uint32_t, 4>> FileVersion(const os::Text& path) {
  std::array<std::uint32_t, 4> version{};
  if (!ReadFileVersion(path, version)) return std::nullopt;
  return version;
}

bool VersionAtLeast(const std::array<std::uint32_t, 4>& version, std::initializer_list<std::uint32_t> minimum) {
  return CompareVersions(version, minimum) >= 0;
}

bool FileVersionAtLeast(const os::Text& path, std::initializer_list<std::uint32_t> minimum) {
  std::array<std::uint32_t, 4> version{};
  return ReadFileVersion(path, version) && CompareVersions(version, minimum) >= 0;
}

bool FileVersionAbove(const os::Text& path, std::initializer_list<std::uint32_t> floor) {
  std::array<std::uint32_t, 4> version{};
  return ReadFileVersion(path, version) && CompareVersions(version, floor) > 0;
}

std::optional<os::Text> ReadLocalMachineString(const os::Text& subKey, const os::Text& valueName,
                                               std::size_t bufferBytes) {
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, subKey, valueName, os::RegView::Default);
  // A value larger than the read buffer cannot be read (ERROR_MORE_DATA).
  if (!value || value->data.size() > bufferBytes) return std::nullopt;
  os::Text text = TextOf(*value);
  g_findings.push_back(L"HKEY_LOCAL_MACHINE\\" + subKey + L" " + valueName + L" is \"" + text + L"\"");
  return text;
}

std::array<std::int32_t, 4> ReadFourNumbers(const os::Text& text, wchar_t separator) {
  std::array<std::int32_t, 4> numbers{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != separator) break;
      ++at;
    }
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
    bool negative = at < text.size() && text[at] == L'-';
    if (negative || (at < text.size() && text[at] == L'+')) ++at;
    std::size_t digits = at;
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
      value = std::min<std::int64_t>(value * 10 + (text[at] - L'0'), 0x7FFFFFFF);
    }
    if (at == digits) break;  // no number: this and the following fields stay 0
    numbers[part] = static_cast<std::int32_t>(negative ? -value : value);
  }
  return numbers;
}

os::Text PrerequisitesFolder() { return ReadIniSetting(GetIniConfigPath(), setting::kPrerequisiteRelativePath); }
os::Text CommonFolder() { return ReadIniSetting(GetIniConfigPath(), setting::kCommonFolderRelativePath); }

os::Text LocateInstaller(const os::Text& subFolder, const os::Text& file) {
  os::Text prerequisites = PrerequisitesFolder();
  os::Text common = CommonFolder();
  os::Text path = prerequisites + subFolder + file;
  return FileExists(path) ? path : common + subFolder + file;
}

std::uint32_t RunInstaller(const os::Text& commandLine) {
  std::uint32_t exitCode = kNoExitCode;
  RunProcess(commandLine, true, exitCode, false);
  return exitCode;
}

os::Text QuotedCommand(const os::Text& path, const os::Text& arguments) { return L"\"" + path + L"\"" + arguments; }

os::Text PathCommand(const os::Text& path, const os::Text& arguments) {
  // A path with blanks is quoted, so that Windows never splits it.
  bool needsQuotes = path.find_first_of(L" \t") != os::Text::npos && path.front() != L'"';
  return (needsQuotes ? L"\"" + path + L"\"" : path) + arguments;
}

void InstallPackageQuietly(const os::Text& path) {
  std::uint32_t exitCode = kNoExitCode;
  RunMsiexecQuiet(path, true, exitCode);
  ApplyOutcome(OutcomeRule::A, InstallMode::Silent, exitCode, path);
}

void RunInstallerAndJudge(const os::Text& path, const os::Text& arguments, OutcomeRule rule, InstallMode mode) {
  ApplyOutcome(rule, mode, RunInstaller(PathCommand(path, arguments)), path);
}

os::Text InstallFailedWithCodeText(const os::Text& what, std::uint32_t exitCode) {
  // The exit code is written as a signed number, as "%d" does.
  return FillPrintfFields(LoadResourceText(IDS_INSTALL_FAILED_WITH_CODE),
                          {what, std::to_wstring(static_cast<std::int32_t>(exitCode))});
}

os::Text UnableToInstallText(const os::Text& what) { return FillInserts(LoadResourceText(IDS_UNABLE_TO_INSTALL), {what}); }
os::Text RestartRequiredText() { return LoadResourceText(IDS_RESTART_REQUIRED); }

void ApplyOutcome(OutcomeRule rule, InstallMode mode, std::uint32_t exitCode, const os::Text& what) {
  bool silent = mode == InstallMode::Silent;
  bool restartIsSuccess = rule == OutcomeRule::C &&
                          (exitCode == kRestartInitiated || exitCode == kRestartRequired || exitCode == kRestartRequiredToo);
  if (restartIsSuccess) ReportRestartLeftForLater();
  if (exitCode == 0 || restartIsSuccess) return;
  if (exitCode == kDiskFull) Raise(silent ? LoadResourceText(IDS_DISK_FULL) : InstallFailedWithCodeText(what, exitCode));
  if (rule == OutcomeRule::A) {
    if (exitCode == kFatalError) Raise(UnableToInstallText(what));
    if (exitCode == kRestartRequired) Raise(RestartRequiredText());
  } else if (exitCode == kUserCancel || exitCode == kServiceCancelled) {
    Raise(FillInserts(LoadResourceText(IDS_INSTALLATION_CANCELLED), {what, ProductDisplayNameFromIni()}));
  }
  Raise(InstallFailedWithCodeText(what, exitCode));
}
