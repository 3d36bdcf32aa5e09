#include "prereqlib/platform/os_info.h"

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/string_table.h"

namespace {

std::uint16_t NativeArchitecture() {
  auto native = os::System().NativeArchitecture();
  return native ? *native : os::System().SystemInfoArchitecture();
}

bool VersionIs(std::uint32_t major, std::uint32_t minor) {
  return os::System().VerifyVersion({{os::VersionField::Major, os::VersionCompare::Equal, major},
                                     {os::VersionField::Minor, os::VersionCompare::Equal, minor}});
}

bool ProductTypeIs(std::uint8_t type) {
  return os::System().VerifyVersion({{os::VersionField::ProductType, os::VersionCompare::Equal, type}});
}

}  // namespace

bool IsWow64() {
  os::Wow64Answer answer = os::System().IsWow64Process();
  if (!answer.functionPresent) return false;
  if (!answer.succeeded) throw CDescriptiveException(LoadResourceText(IDS_OS_INFO_UNAVAILABLE));
  return answer.wow64;
}

bool IsNativeX64() { return NativeArchitecture() == os::kArchitectureAmd64; }
bool IsNativeItanium() { return NativeArchitecture() == os::kArchitectureIa64; }
bool IsWindowsVersion50() { return VersionIs(5, 0); }
bool IsWindowsVersion51() { return VersionIs(5, 1); }
bool IsWindowsVersion52() { return VersionIs(5, 2); }
bool IsWindowsVersion60() { return VersionIs(6, 0); }
bool IsWindowsVersion60NotServer() { return VersionIs(6, 0) && !ProductTypeIs(os::kProductServer); }

bool IsWindowsVersion61Workstation() {
  return os::System().VerifyVersion({{os::VersionField::Major, os::VersionCompare::Equal, 6},
                                     {os::VersionField::Minor, os::VersionCompare::Equal, 1},
                                     {os::VersionField::ProductType, os::VersionCompare::Equal, os::kProductWorkstation}});
}

bool IsWindowsVersion61NotServer() { return VersionIs(6, 1) && !ProductTypeIs(os::kProductServer); }

bool IsXpSp3Or2003Sp2OrLater() {
  auto version = os::System().GetVersion();
  if (!version) return false;
  if (version->major > 5) return true;
  if (version->major == 5 && version->minor == 1) return version->servicePackMajor >= 3;
  if (version->major == 5 && version->minor == 2) return version->servicePackMajor >= 2;
  return false;
}
