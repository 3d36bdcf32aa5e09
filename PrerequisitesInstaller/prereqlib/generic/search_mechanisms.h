// The detection of a generic prerequisite: its search mechanism keywords and the
// checks they name. Each check answers true when the prerequisite is present and raises
// CDescriptiveException when the record lacks the data it needs.
#pragma once

#include <vector>

#include "prereqlib/config/prerequisite_records.h"

// Search mechanism keywords, compared with the whole SearchMechanism text in upper case.
namespace mechanism {
inline constexpr wchar_t kUpgradeCodeCheck[] = L"UPGRADECODECHECK";
inline constexpr wchar_t kProductCodeCheck[] = L"PRODUCTCODECHECK";
inline constexpr wchar_t kRegistryCheck[] = L"REGISTRYCHECK";
inline constexpr wchar_t kFileVersionCheck[] = L"FILEVERSIONCHECK";
inline constexpr wchar_t kPrivilegeCheck[] = L"PRIVILAGECHECK";  // spelled as the files spell it
inline constexpr wchar_t kDetectOnlyCheck[] = L"DETECTONLYCHECK";
inline constexpr wchar_t kDetectOnlyCheckAndContinue[] = L"DETECTONLYCHECKANDCONTINUE";
inline constexpr wchar_t kCustomCheck[] = L"CUSTOMCHECK";
}  // namespace mechanism

// One keyword the dispatcher knows and the check it runs: the one table of keywords
// for setup, Reqscan and medium-check.
struct SearchMechanism {
  const wchar_t* keyword;
  bool (*check)(const CXmlPrerequisiteInfo& info);
};
// Every keyword, in the order the documentation lists them.
const std::vector<SearchMechanism>& SearchMechanisms();

// Whether a record's SearchMechanism text is `keyword`, compared in upper case as the
// dispatch compares it.
bool IsMechanism(const os::Text& searchMechanism, const wchar_t* keyword);

// Runs the check the record's SearchMechanism names; the three data-driven keywords
// take the first check whose data the record holds (upgrade code, product codes,
// registry keys, file path) and answer missing when it holds none.
bool DetectBySearchMechanism(const CXmlPrerequisiteInfo& info);

// A related product of UpgradeCode whose VersionString is at least Version (Major,
// Minor, Build, HotFix) part by part; any related product when Major is empty.
bool CheckUpgradeCode(const CXmlPrerequisiteInfo& info);
// Any of the ProductCodes installed (state 5).
bool CheckProductCodes(const CXmlPrerequisiteInfo& info);
// The file at FilePath (%NAME% expanded; System32 retried as SysWOW64 on 64-bit x86
// Windows) exists and its version is at least Version.
bool CheckFileVersion(const CXmlPrerequisiteInfo& info);
// The first Privileges entry is held by the thread's (else the process's) access token.
// Diagnostic texts go to standard output.
bool CheckPrivilege(const CXmlPrerequisiteInfo& info);

// Every %NAME% replaced by environment variable NAME (the empty text when it has none),
// left to right; an unpaired % and what follows it stay as they are.
os::Text ExpandEnvironmentNames(const os::Text& text);
