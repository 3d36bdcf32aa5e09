#include "prereqlib/generic/applicability.h"

#include <vector>

#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/version_compare.h"

namespace {

constexpr std::size_t kOperatingSystemEntries = decltype(CXmlPrerequisiteInfo::SupportedOperatingSystems)::kCapacity;

bool DescribesThisSystem(const CXmlOperatingSystemInfo& entry) {
  return CompareOsVersion(entry.MajorVersion, entry.MinorVersion, entry.BuildNumber, entry.ServicePackMajor,
                          entry.ServicePackMinor, entry.ProductType, entry.Condition);
}

}  // namespace

bool MatchesArchitecture(const os::Text& osArch) {
  if (osArch == L"x64") return IsNativeX64();
  if (osArch == L"ia64") return IsNativeItanium();
  if (osArch == L"x86") return !IsNativeX64() && !IsNativeItanium();
  return true;
}

bool MatchesOperatingSystemName(const CXmlPrerequisiteInfo& info, const os::Text& name) {
  const auto& systems = info.SupportedOperatingSystems;
  if (systems[0].Name.empty()) return true;
  os::Text wanted = LowerCase(name);
  for (std::size_t i = 0; i < kOperatingSystemEntries; ++i) {
    const CXmlOperatingSystemInfo& entry = systems[i];
    if (entry.Name.empty() || LowerCase(entry.Name) != wanted) continue;
    if (DescribesThisSystem(entry)) return true;
  }
  return false;
}

bool MatchesAnyOperatingSystemName(const CXmlPrerequisiteInfo& info, const os::Text& names) {
  std::vector<os::Text> parts;
  if (SplitText(L",", names, parts) == 0) parts.push_back(names);
  for (const auto& name : parts) {
    if (MatchesOperatingSystemName(info, name)) return true;
  }
  return false;
}

bool AppliesToThisSystem(const CXmlPrerequisiteInfo& info) {
  const auto& systems = info.SupportedOperatingSystems;
  if (systems[0].Name.empty()) return true;
  for (std::size_t i = 0; i < kOperatingSystemEntries && !systems[i].Name.empty(); ++i) {
    if (DescribesThisSystem(systems[i])) return true;
  }
  return false;
}
