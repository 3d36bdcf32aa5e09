#include "prereqlib/generic/development_shell_check.h"

#include <array>

#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/generic/version_parts.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/path_text.h"

namespace {

const os::Text kShellPackageName = L"Visual Studio 2008 Shell (isolated mode) with SP1 Redistributable Package";
const os::Text kNoKeysText = L"Specify registry keys to search for Visual Studio 2008 Product";
const os::Text kNotInstalledText = L"Microsoft Visual Studio 2008 is not installed on this computer.\n";
const os::Text kWrongLevelText = L"The installation detected that Microsoft Visual Studio 2008 is installed on this computer.\n";
const os::Text kFirstInstallText = L"you must first install Microsoft Visual Studio 2008 SP1";

[[noreturn]] void Raise(const os::Text& finding, const CXmlPrerequisiteInfo& info) {
  throw CDescriptiveException(finding + L"In order to install " + info.Name + L"\n" + kFirstInstallText);
}

}  // namespace

void CheckDevelopmentShell(const CXmlPrerequisiteInfo& info) {
  if (info.Name != kShellPackageName) return;
  const CXmlRegKeyInfo& entry = info.RegKeys[0];
  if (entry.Root.empty()) throw CDescriptiveException(kNoKeysText);
  if (entry.Type != L"REG_SZ") return;

  auto hive = HiveFromName(entry.Root);
  std::optional<os::Text> program = hive ? ReadRegistryText(*hive, entry.Key, entry.ValueName) : std::nullopt;
  if (!program) Raise(kNotInstalledText, info);

  std::array<std::uint32_t, 4> version{};
  if (!GetFileVersionNumbers(RemoveFileSpec(*program) + L"\\devenv.exe", version)) return;
  std::uint32_t major = DecimalNumber(info.Version.Major);
  std::uint32_t minor = DecimalNumber(info.Version.Minor);
  std::uint32_t build = DecimalNumber(info.Version.Build);
  bool passes = version[0] == major && (version[1] > minor || (version[1] == minor && version[2] >= build));
  if (!passes) Raise(kWrongLevelText, info);
}
