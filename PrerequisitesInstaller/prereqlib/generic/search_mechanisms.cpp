/*
 * Decides whether a generic prerequisite is already present. DetectBySearchMechanism looks the
 * record's keyword up in one table and runs the check found there; each check reads its own fields
 * of the record and asks the system through os:: or the helpers. A check answers true or false,
 * and raises when the field it depends on is empty, except that CheckFileVersion answers from the
 * file system alone. The checks keep no state between calls, so they can run in any order.
 */
#include "prereqlib/generic/search_mechanisms.h"

#include <array>
#include <cstdio>
#include <vector>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/generic/version_parts.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/text_format.h"

namespace {

constexpr std::size_t kProductCodeEntries = 20;

// Being noreturn lets DetectBySearchMechanism end in this call without a return value.
[[noreturn]] void Raise(const wchar_t* text, const CXmlPrerequisiteInfo& info) {
  throw CDescriptiveException(text + info.Name);
}

// One related product's verdict: present unless a required part is above the installed
// one while every part before it is equal. Parts of digits compare as numbers.
bool RelatedProductIsPresent(const CXmlVersionInfo& version, const os::Text& productCode) {
  if (version.Major.empty()) return true;
  os::Text installed;
  // A product whose version cannot be read counts as present.
  if (os::Installer().GetProductInfo(productCode, L"VersionString", installed) != os::kErrorSuccess) return true;
  std::vector<os::Text> parts;
  std::size_t count = SplitText(L".", installed, parts);
  // The upper limit also keeps k inside the four required parts below.
  if (count == 0 || count >= 5) return true;
  const std::array<const os::Text*, 4> required = {&version.Major, &version.Minor, &version.Build, &version.HotFix};
  for (std::size_t k = 0; k < count; ++k) {
    // Required 1.2.4 against installed 1.2.3 fails at the third pair; required 1.5.0 against 2.0.0
    // is settled as present by the first pair, and 5 is never compared with 0.
    int order = CompareVersionParts(*required[k], parts[k]);
    if (!required[k]->empty() && order > 0) return false;
    if (order != 0) return true;  // an unequal pair ends the walk
  }
  return true;
}

// The file's version against Version, field by field; an empty field after Major ends
// the comparison as present.
bool VersionIsAtLeast(const std::array<std::uint32_t, 4>& file, const CXmlVersionInfo& version) {
  const std::array<const os::Text*, 4> required = {&version.Major, &version.Minor, &version.Build, &version.HotFix};
  for (std::size_t k = 0; k < required.size(); ++k) {
    // Major needs no such test, because CheckFileVersion returns before this call when it is
    // empty.
    if (k > 0 && required[k]->empty()) return true;
    std::uint32_t wanted = DecimalNumber(*required[k]);
    if (file[k] != wanted) return file[k] > wanted;
  }
  return true;
}

}  // namespace

os::Text ExpandEnvironmentNames(const os::Text& text) {
  os::Text result;
  std::size_t at = 0;
  for (;;) {
    std::size_t open = text.find(L'%', at);
    if (open == os::Text::npos) break;
    std::size_t close = text.find(L'%', open + 1);
    if (close == os::Text::npos) break;
    result += text.substr(at, open - at);
    result += os::Processes().GetEnvironmentVariable(text.substr(open + 1, close - open - 1)).value_or(L"");
    // Scanning goes on behind the closing % of the source text, so a % inside an inserted value is
    // not expanded again.
    at = close + 1;
  }
  return result + text.substr(at);
}

bool CheckUpgradeCode(const CXmlPrerequisiteInfo& info) {
  if (info.UpgradeCode.empty()) Raise(L"Upgrade code is not specified for the prerequisite ", info);
  os::Text productCode;
  // Any result other than success ends the loop, so a failing enumeration looks the same as the
  // end of the list. One product that is recent enough suffices.
  for (std::uint32_t index = 0;
       os::Installer().EnumRelatedProducts(info.UpgradeCode, index, productCode) == os::kErrorSuccess; ++index) {
    if (RelatedProductIsPresent(info.Version, productCode)) return true;
  }
  return false;
}

bool CheckProductCodes(const CXmlPrerequisiteInfo& info) {
  if (info.ProductCodes[0].empty()) Raise(L"Product codes are not specified for the prerequisite ", info);
  // The list ends at its first empty entry, so codes placed after a gap are not asked for. The
  // bound is tested before the entry is read.
  for (std::size_t i = 0; i < kProductCodeEntries && !info.ProductCodes[i].empty(); ++i) {
    if (os::Installer().QueryProductState(info.ProductCodes[i]) == os::kInstallStateDefault) return true;
  }
  return false;
}

bool CheckFileVersion(const CXmlPrerequisiteInfo& info) {
  os::Text path = ExpandEnvironmentNames(info.FilePath);
  if (!FileExists(path)) {
    // A 64-bit process does not see 32-bit system files under System32.
    if (path.find(L"System32") == os::Text::npos || !IsNativeX64()) return false;
    path = ReplaceAll(path, L"System32", L"SysWOW64");
    if (!FileExists(path)) return false;
  }
  // Tested before the version is read, so that a file without version data still counts when no
  // version is required.
  if (info.Version.Major.empty()) return true;
  std::array<std::uint32_t, 4> version{};
  // With a required version, a file whose version cannot be read counts as missing.
  if (!GetFileVersionNumbers(path, version)) return false;
  return VersionIsAtLeast(version, info.Version);
}

bool CheckPrivilege(const CXmlPrerequisiteInfo& info) {
  if (info.Privileges[0].empty()) Raise(L"Privilages are not specified for the prerequisite ", info);
  auto& tokens = os::Tokens();
  constexpr std::uint32_t kAccess = os::kTokenQuery | os::kTokenAdjustPrivileges;
  os::TokenOpening opening = tokens.OpenThreadToken(kAccess);
  if (!opening.token) {
    // A thread that impersonates no one acts with the process's token.
    if (opening.error != os::kErrorNoToken) {
      std::fputs("CAN'T GET THREAD TOKEN!!!\n", stdout);
      return true;
    }
    opening = tokens.OpenProcessToken(kAccess);
    if (!opening.token) {
      std::fputs("CAN'T GET PROCESS TOKEN!!!\n", stdout);
      return true;
    }
  }
  os::PrivilegeLookup lookup = tokens.LookupPrivilegeValue(info.Privileges[0]);
  if (!lookup.luid) {
    std::printf("LookupPrivilegeValue error: %u\n", static_cast<unsigned>(lookup.error));
    return true;
  }
  std::uint32_t error = 0;
  if (auto privileges = opening.token->Privileges(error)) {
    for (const auto& privilege : *privileges) {
      // The LUID alone decides; whether the privilege is currently enabled is not looked at.
      if (privilege.luid == *lookup.luid) return true;
    }
  }
  std::fputs("THIS PROCESS DOES NOT HAVE THE DEBUG PROGRAMS PRIVILEGE ENABLED\n", stdout);
  return false;
}

// Only the record's text is converted, so the keyword passed in must already be in upper case.
bool IsMechanism(const os::Text& searchMechanism, const wchar_t* keyword) {
  return UpperCase(searchMechanism) == keyword;
}

namespace {

// The keywords that name no check of their own take the first one whose data the
// record holds, and answer missing when it holds none.
bool CheckFirstGiven(const CXmlPrerequisiteInfo& info) {
  // The first field with data decides alone: when its check answers missing, the later ones are
  // not tried.
  if (!info.UpgradeCode.empty()) return CheckUpgradeCode(info);
  if (!info.ProductCodes[0].empty()) return CheckProductCodes(info);
  if (!info.RegKeys[0].Root.empty()) return CheckRegistryKeys(info);
  if (!info.FilePath.empty()) return CheckFileVersion(info);
  return false;
}

}  // namespace

const std::vector<SearchMechanism>& SearchMechanisms() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<SearchMechanism> kTable = {
      {mechanism::kUpgradeCodeCheck, CheckUpgradeCode},
      {mechanism::kProductCodeCheck, CheckProductCodes},
      {mechanism::kRegistryCheck, CheckRegistryKeys},
      {mechanism::kFileVersionCheck, CheckFileVersion},
      {mechanism::kPrivilegeCheck, CheckPrivilege},
      {mechanism::kDetectOnlyCheck, CheckFirstGiven},
      {mechanism::kDetectOnlyCheckAndContinue, CheckFirstGiven},
      {mechanism::kCustomCheck, CheckFirstGiven},
  };
  return kTable;
}

bool DetectBySearchMechanism(const CXmlPrerequisiteInfo& info) {
  const os::Text keyword = UpperCase(info.SearchMechanism);
  for (const auto& row : SearchMechanisms()) {
    if (keyword == row.keyword) return row.check(info);
  }
  Raise(L"No search mechanism is defined for the prerequisite ", info);
}
