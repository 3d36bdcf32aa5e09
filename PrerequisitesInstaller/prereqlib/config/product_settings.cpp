#include "prereqlib/config/product_settings.h"

#include <algorithm>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"

namespace {

bool Is(const wchar_t* key, const wchar_t* name) { return os::Text(key) == name; }

// Paths are relative to the setup directory; no separator is added or removed.
os::Text Process(const wchar_t* key, const os::Text& text) {
  if (Is(key, setting::kInstallationPath)) return text.empty() ? text : GetSetupDirectory() + text;
  if (Is(key, setting::kPrerequisiteRelativePath) || Is(key, setting::kCommonFolderRelativePath)) {
    return GetSetupDirectory() + text;
  }
  return text;
}

}  // namespace

os::Text ReadIniSetting(const os::Text& iniPath, const wchar_t* key) {
  // The restart settings exist in the xml form only, whatever the ini file holds.
  if (Is(key, setting::kRestartDialogMessage) || Is(key, setting::kSkipRestartMachineBeforeInstall) ||
      Is(key, setting::kRestartBeforeInstall)) {
    return {};
  }
  if (Is(key, setting::kSleepTime)) {
    // Asked of the ini reader directly, with its own default.
    if (!FileExists(iniPath)) throw CDescriptiveException(L"File not found " + iniPath);
    return os::Ini().GetString(iniPath, L"Product", key, L"0", kIniValueCapacity);
  }
  return Process(key, ReadIniProductSetting(iniPath, key));
}

os::Text ReadXmlSetting(const os::Text& xmlPath, const wchar_t* key) {
  if (Is(key, setting::kSleepTime)) {
    // An unreadable file gives "" like every xml setting; an empty or absent element "0".
    XmlText text;
    {
      ComScope com;
      if (!com.Ok() || !LoadXmlFile(xmlPath, text)) return {};
    }
    os::Text value = ReadXmlProductSetting(xmlPath, key, L"0");
    return value.empty() ? L"0" : value;
  }
  return Process(key, ReadXmlProductSetting(xmlPath, key));
}

os::Text ReadProductSetting(const wchar_t* key) {
  os::Text value;
  os::Text ini = GetIniConfigPath();
  if (ConfigFileExists(ini)) value = ReadIniSetting(ini, key);
  os::Text xml = GetXmlConfigPath();
  if (ConfigFileExists(xml)) value = ReadXmlSetting(xml, key);
  return value;
}

bool IsTrueSetting(const os::Text& value) { return value == L"true"; }

std::optional<std::uint32_t> LimitSystemRestoreCheckpointingValue(const os::Text& systemRestorePointRequired) {
  if (systemRestorePointRequired.empty()) return std::nullopt;
  return systemRestorePointRequired == L"false" ? 1u : 0u;
}

std::uint32_t InstallerTimeoutMinutesValue(const os::Text& installerTimeoutMinutes) {
  constexpr std::uint64_t kLongest = 0xFFFFFFFFull / 60000;
  const std::size_t begin = installerTimeoutMinutes.find_first_not_of(L" \t");
  if (begin == os::Text::npos) return 0;
  const std::size_t end = installerTimeoutMinutes.find_last_not_of(L" \t") + 1;
  std::uint64_t minutes = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const wchar_t digit = installerTimeoutMinutes[i];
    if (digit < L'0' || digit > L'9') return 0;
    minutes = std::min<std::uint64_t>(minutes * 10 + static_cast<std::uint64_t>(digit - L'0'), kLongest);
  }
  return static_cast<std::uint32_t>(minutes);
}
