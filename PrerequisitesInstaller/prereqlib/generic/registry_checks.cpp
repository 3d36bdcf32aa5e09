/*
 * Decides from registry entries whether a prerequisite is present. CheckRegistryKeys walks the
 * record's entries, and EntrySatisfied filters each by operating system and sends it by its type
 * to a number check, a text check or a plain test for the key. Values that were read then go as
 * text through MatchesExpectedValue, which compares dotted versions part by part. Read failures
 * make an entry unsatisfied, while an incomplete record throws.
 */
#include "prereqlib/generic/registry_checks.h"

#include <algorithm>
#include <vector>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/applicability.h"
#include "prereqlib/generic/version_parts.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/version_compare.h"

namespace {

constexpr std::size_t kRegKeyEntries = 20;
// Bytes, not characters: a stored terminator counts too.
constexpr std::size_t kRegistryTextBytes = 1024;
constexpr std::size_t kMaxComparedParts = 4;

os::Text DoubledBackslashes(const os::Text& key) { return ReplaceAll(key, L"\\", L"\\\\"); }

// One pair of version parts under the condition: numbers when both are digits only,
// else the text comparison.
bool PartSatisfies(const os::Text& expected, const os::Text& actual, const os::Text& upperCondition) {
  if (!IsDecimalDigits(expected) || !IsDecimalDigits(actual)) return CompareValues(expected, actual, upperCondition);
  int order = CompareVersionParts(actual, expected);
  if (upperCondition == L"LT") return order < 0;
  if (upperCondition == L"GT") return order > 0;
  if (upperCondition == L"LEQ") return order <= 0;
  if (upperCondition == L"GEQ") return order >= 0;
  if (upperCondition == L"EQU") return order == 0;
  return false;
}

bool DwordEntrySatisfied(const CXmlRegKeyInfo& entry) {
  // The Root is checked only for being a known hive name; an unknown one fails the entry although
  // the hive is not used for reading.
  if (!HiveFromName(entry.Root)) return false;
  // The value is read under HKEY_LOCAL_MACHINE whatever the Root names.
  std::uint32_t value = 0;
  // The doubled spelling is tried after any failed read, so also when the key exists but the value
  // does not.
  if (!ReadLocalMachineDword(entry.Key, entry.ValueName, value) &&
      !ReadLocalMachineDword(DoubledBackslashes(entry.Key), entry.ValueName, value)) {
    return false;
  }
  // For a number the value's existence is enough when nothing is expected; TextEntrySatisfied
  // fails in the same case.
  if (entry.ExpectedValue.empty()) return true;
  // The signed cast makes 0xFFFFFFFF the text "-1", so expected values of 0x80000000 and above
  // must be written as negative numbers.
  return MatchesExpectedValue(entry.ExpectedValue, std::to_wstring(static_cast<std::int32_t>(value)), entry.Condition);
}

bool TextEntrySatisfied(const CXmlRegKeyInfo& entry) {
  auto hive = HiveFromName(entry.Root);
  if (!hive) return false;
  auto text = ReadRegistryText(*hive, entry.Key, entry.ValueName);
  if (!text || entry.ExpectedValue.empty()) return false;
  return MatchesExpectedValue(entry.ExpectedValue, *text, entry.Condition);
}

bool EntrySatisfied(const CXmlPrerequisiteInfo& info, const CXmlRegKeyInfo& entry) {
  // This filter must stay ahead of the Key check, or an entry meant for another system would throw
  // for its missing Key.
  if (!entry.OperatingSystems.empty() && !MatchesAnyOperatingSystemName(info, entry.OperatingSystems)) return false;
  if (entry.Key.empty()) throw CDescriptiveException(L"Registry key is not defined for the prerequisite " + info.Name);
  if (entry.Type == L"REG_DWORD") return DwordEntrySatisfied(entry);
  if (entry.Type == L"REG_SZ") return TextEntrySatisfied(entry);
  // Any other Type, including "reg_sz" in lower case, asks for the key alone and ignores Root,
  // ValueName and ExpectedValue.
  return LocalMachineKeyExists(entry.Key);
}

}  // namespace

std::optional<os::Hive> HiveFromName(const os::Text& name) {
  static const std::pair<const wchar_t*, os::Hive> kHives[] = {
      {L"HKEY_LOCAL_MACHINE", os::Hive::LocalMachine},
      {L"HKEY_CLASSES_ROOT", os::Hive::ClassesRoot},
      {L"HKEY_CURRENT_USER", os::Hive::CurrentUser},
      {L"HKEY_USERS", os::Hive::Users},
      {L"HKEY_PERFORMANCE_DATA", os::Hive::PerformanceData},
      {L"HKEY_PERFORMANCE_TEXT", os::Hive::PerformanceText},
      {L"HKEY_PERFORMANCE_NLSTEXT", os::Hive::PerformanceNlsText},
      {L"HKEY_CURRENT_CONFIG", os::Hive::CurrentConfig},
      {L"HKEY_DYN_DATA", os::Hive::DynData},
      {L"HKEY_CURRENT_USER_LOCAL_SETTINGS", os::Hive::CurrentUserLocalSettings},
  };
  for (const auto& [hiveName, hive] : kHives) {
    if (name == hiveName) return hive;
  }
  return std::nullopt;
}

std::optional<os::Text> ReadRegistryText(os::Hive hive, const os::Text& key, const os::Text& valueName) {
  auto& registry = os::Registry();
  // Remembers which spelling of the key exists, so that the value is queried under the same one. A
  // key that exists without the value is not tried again with doubled backslashes.
  os::Text opened = key;
  if (!registry.KeyExists(hive, opened, os::RegView::Default)) {
    opened = DoubledBackslashes(key);
    if (!registry.KeyExists(hive, opened, os::RegView::Default)) return std::nullopt;
  }
  auto value = registry.QueryValue(hive, opened, valueName, os::RegView::Default);
  // A value larger than the read buffer cannot be read (ERROR_MORE_DATA).
  if (!value || value->data.size() > kRegistryTextBytes) return std::nullopt;
  return TextOf(*value);
}

bool CheckRegistryKeys(const CXmlPrerequisiteInfo& info) {
  if (info.RegKeys[0].Root.empty()) {
    throw CDescriptiveException(L"Registry keys are not specified for the prerequisite " + info.Name);
  }
  bool present = false;
  // The list ends at the first entry with an empty Root, so entries behind a gap are not seen.
  for (std::size_t i = 0; i < kRegKeyEntries && !info.RegKeys[i].Root.empty(); ++i) {
    // There is no early return: a later entry without a Key still throws after an earlier one was
    // satisfied.
    if (EntrySatisfied(info, info.RegKeys[i])) present = true;
  }
  return present;
}

bool IsConditionKeyword(const os::Text& condition) {
  static const os::Text kConditions[] = {L"EQU", L"LT", L"GT", L"LEQ", L"GEQ"};
  return std::find(std::begin(kConditions), std::end(kConditions), UpperCase(condition)) != std::end(kConditions);
}

bool MatchesExpectedValue(const os::Text& expected, const os::Text& actual, const os::Text& condition) {
  std::vector<os::Text> expectedParts, actualParts;
  std::size_t expectedCount = SplitText(L".", expected, expectedParts);
  std::size_t actualCount = SplitText(L".", actual, actualParts);
  // SplitText counts no parts in a text without dots, so two such texts are compared whole.
  if (expectedCount == 0 && actualCount == 0) return CompareValues(expected, actual, condition);
  std::size_t count = std::min(expectedCount, actualCount);
  // Decided before the condition is looked at: "4" against "4.0" gives a count of 0, and two
  // versions of five parts give 5; both return true. "1.2" against five parts gives 2 and is
  // compared.
  if (count == 0 || count > kMaxComparedParts) return true;

  os::Text upper = UpperCase(condition);
  // A condition that is none of the five keywords is satisfied by no pair, so the
  // comparison fails at its first part.
  if (!IsConditionKeyword(upper)) return false;
  if (upper == L"EQU") {
    for (std::size_t k = 0; k < count; ++k) {
      const os::Text& e = expectedParts[k];
      const os::Text& a = actualParts[k];
      // A pair with an empty part is passed over, so later pairs can still fail: "1..3" equals
      // "1.2.3" but not "1.2.4".
      if (!e.empty() && !a.empty() && !PartSatisfies(e, a, upper)) return false;
    }
    return true;
  }
  // Equal pairs are skipped, not judged, because a strict condition would fail on them. Expected
  // "2.9" and actual "2.10" under "GEQ": 2 equals 2, then 10 against 9 decides for true.
  for (std::size_t k = 0; k < count; ++k) {
    const os::Text& e = expectedParts[k];
    const os::Text& a = actualParts[k];
    // Reached only when all pairs before were equal, so an empty part leaves nothing that speaks
    // against the version.
    if (e.empty() || a.empty()) return true;
    if (CompareVersionParts(e, a) != 0) return PartSatisfies(e, a, upper);
  }
  // Equal versions: only the conditions that admit equality hold.
  return upper == L"LEQ" || upper == L"GEQ";
}
