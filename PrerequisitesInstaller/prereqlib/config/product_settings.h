// The product settings of either configuration form, with their processing: paths are
// joined to the setup directory, SleepTime defaults to "0".
#pragma once

#include <cstdint>
#include <optional>

#include "os/types.h"

// Setting names, as keys of [Product] and elements under <Product>.
namespace setting {
inline constexpr wchar_t kInstallationPath[] = L"InstallationPath";
inline constexpr wchar_t kDisplayName[] = L"DisplayName";
inline constexpr wchar_t kSleepTime[] = L"SleepTime";
inline constexpr wchar_t kRestartDialogMessage[] = L"RestartDialogMessage";
inline constexpr wchar_t kSkipRestartMachineBeforeInstall[] = L"SkipRestartMachineBeforeInstall";
inline constexpr wchar_t kRestartBeforeInstall[] = L"RestartBeforeInstall";
inline constexpr wchar_t kPrerequisiteRelativePath[] = L"PrerequisiteRelativePath";
inline constexpr wchar_t kSystemRestorePointRequired[] = L"SystemRestorePointRequired";
inline constexpr wchar_t kCommonFolderRelativePath[] = L"CommonFolderRelativePath";
inline constexpr wchar_t kInstallerTimeoutMinutes[] = L"InstallerTimeoutMinutes";
// Every setting above: the elements under <Product> that setup reads.
inline constexpr const wchar_t* kAll[] = {
    kInstallationPath,           kDisplayName,         kSleepTime,
    kRestartDialogMessage,       kSkipRestartMachineBeforeInstall, kRestartBeforeInstall,
    kPrerequisiteRelativePath,   kSystemRestorePointRequired,      kCommonFolderRelativePath,
    kInstallerTimeoutMinutes};
}  // namespace setting

// One setting from the ini file, processed; raises "File not found <path>" when the
// file is missing. The ini form has no restart settings.
os::Text ReadIniSetting(const os::Text& iniPath, const wchar_t* key);
// One setting from the xml file, processed; "" when the file cannot be parsed.
os::Text ReadXmlSetting(const os::Text& xmlPath, const wchar_t* key);
// Both forms: the ini value when that file exists, replaced by the xml value when that
// file exists (even an empty or absent one).
os::Text ReadProductSetting(const wchar_t* key);

// Truth settings are true only when exactly "true".
bool IsTrueSetting(const os::Text& value);

// The value of the restore-point policy for SystemRestorePointRequired: none for an
// empty setting, 1 for exactly "false", 0 for any other text.
std::optional<std::uint32_t> LimitSystemRestoreCheckpointingValue(const os::Text& systemRestorePointRequired);

// The time limit of a waited installer from InstallerTimeoutMinutes: its decimal digits
// (blanks around them allowed) as minutes, at most 71,582 (the longest a 32-bit count of
// milliseconds holds); 0, meaning no limit, for an empty text or one that is no number.
std::uint32_t InstallerTimeoutMinutesValue(const os::Text& installerTimeoutMinutes);
