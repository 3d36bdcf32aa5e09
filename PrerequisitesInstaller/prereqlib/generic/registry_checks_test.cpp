/*
 * Pins down how registry entries decide whether a prerequisite is present. The first two tests
 * call the comparison and the hive lookup directly with tables of rows. The others plant values in
 * a simulated registry, build entries with Entry and run them through CheckRegistryKeys, either by
 * way of Check or on a record they fill themselves. The last one compares the texts that Detection
 * returns, so changed wording of an exception fails it.
 */
#include "prereqlib/generic/registry_checks.h"

#include <optional>

#include "prereqlib/generic/generic_test_support.h"

namespace {

using namespace generic_test;

// The expected value stands first in a row, but the condition reads from the actual one: {"2.10",
// "2.9", "LT"} asks whether 2.9 is below 2.10. Several rows hold results that look surprising,
// such as "4.0" and "5" under "LT" being true; they fix the rule that a side without dots leaves
// nothing to compare.
TEST(MatchesExpectedValue, DottedVersionsComparePartByPartWithNumbersAsNumbers) {
  struct Case {
    const wchar_t* expected;
    const wchar_t* actual;
    const wchar_t* condition;
    bool matches;
  } cases[] = {
      // Whole texts without dots compare as texts.
      {L"1", L"1", L"GEQ", true},
      {L"1", L"1", L"GT", false},
      {L"9", L"10", L"GEQ", false},
      {L"abc", L"abc", L"equ", true},
      {L"", L"1", L"EQU", false},
      // One side without dots, or five parts and more: satisfied whatever the values.
      {L"4", L"4.0", L"EQU", true},
      {L"4.0", L"5", L"LT", true},
      {L"1.2.3.4.5", L"1.2.3.4.5", L"GT", true},
      {L"9.9.9.9.9", L"1.1.1.1.1", L"GEQ", true},
      // The first unequal pair decides; parts of digits compare as numbers.
      {L"4.0.30000", L"4.0.30319", L"GEQ", true},
      {L"4.0.30000", L"4.0.30319", L"LT", false},
      {L"2.9", L"2.10", L"GEQ", true},
      {L"2.10", L"2.9", L"GEQ", false},
      {L"2.10", L"2.9", L"LT", true},
      {L"10.0", L"9.5", L"GT", false},
      {L"4.0", L"4.5", L"GT", true},
      {L"4.5", L"4.0", L"LT", true},
      {L"1.05", L"1.5", L"EQU", true},
      {L"4.1", L"4.0", L"GT", false},
      // Equal versions satisfy EQU, LEQ and GEQ only; the condition in any case.
      {L"1.2.3", L"1.2.3", L"EQU", true},
      {L"1.2.3", L"1.2.3", L"leq", true},
      {L"1.2.3", L"1.2.3", L"Geq", true},
      {L"1.2.3", L"1.2.3", L"LT", false},
      {L"1.2.3", L"1.2.3", L"GT", false},
      {L"1.2.3", L"1.2.3", L"NEQ", false},
      {L"1.2", L"1.3", L"BAD", false},
      // A condition that is no keyword fails at the first compared part, also where an
      // empty part would otherwise end the comparison.
      {L"1.2.", L"1.2.3", L"GE", false},
      {L".2", L"1.2", L"GE", false},
      {L"1.2", L"1.2", L"", false},
      // Only the parts both sides have are compared.
      {L"1.2", L"1.2.9", L"EQU", true},
      {L"1.2.9", L"1.2", L"GT", false},
      // Parts that are not only digits keep the text comparison.
      {L"1.b", L"1.a", L"LT", true},
      {L"1.9a", L"1.10a", L"GEQ", false},
      // EQU passes over pairs with an empty part; other conditions stop there with true.
      {L"1..3", L"1.2.3", L"EQU", true},
      {L"1..3", L"1.2.4", L"EQU", false},
      {L"1..3", L"1.2.2", L"GEQ", true},
      {L"2..3", L"1.2.2", L"GEQ", false},
  };
  for (const auto& c : cases) {
    // The streamed text appears on failure and names the row in reading order: actual, condition,
    // expected.
    EXPECT_EQ(MatchesExpectedValue(c.expected, c.actual, c.condition), c.matches)
        << os::sim::ToUtf8(c.actual) << " " << os::sim::ToUtf8(c.condition) << " " << os::sim::ToUtf8(c.expected);
  }
}

// The rows after the ten names show what is refused: another case, the usual abbreviation and
// empty text. A lookup that ignored case would fail the first of them.
TEST(HiveFromName, TheTenPredefinedKeysByTheirExactNames) {
  struct Case {
    const wchar_t* name;
    std::optional<os::Hive> hive;
  } cases[] = {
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
      {L"hkey_local_machine", std::nullopt},
      {L"HKLM", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HiveFromName(c.name), c.hive) << os::sim::ToUtf8(c.name);
}

// The literal's escapes stand for single backslashes, the spelling that is tried first.
const Text kKey = L"SOFTWARE\\Sample\\Runtime";

// Fills the fields a check reads except OperatingSystems, which stays empty so that the entry
// applies to any system. The condition defaults to "GEQ", so rows without a fifth argument ask for
// at least the expected value.
CXmlRegKeyInfo Entry(const Text& root, const Text& type, const Text& valueName, const Text& expected,
                     const Text& condition = L"GEQ") {
  CXmlRegKeyInfo entry;
  entry.Root = root;
  entry.Key = kKey;
  entry.Type = type;
  entry.ValueName = valueName;
  entry.ExpectedValue = expected;
  entry.Condition = condition;
  return entry;
}

class RegistryChecks : public testing::Test {
 protected:
  // Places the entries from index 0 without gaps, because CheckRegistryKeys stops at the first
  // empty Root. The list must fit the record's entries; an empty list would make the check throw.
  bool Check(std::initializer_list<CXmlRegKeyInfo> entries) {
    CXmlPrerequisiteInfo info = Record(L"REGISTRYCHECK");
    std::size_t i = 0;
    for (const auto& entry : entries) *info.RegKeys.At(i++) = entry;
    return CheckRegistryKeys(info);
  }
  MediaMachine m;
};

TEST_F(RegistryChecks, DwordValuesAreReadUnderLocalMachineWhateverTheRootSays) {
  m.WithValue(os::Hive::LocalMachine, kKey, L"Level", Dword(1));
  m.WithValue(os::Hive::LocalMachine, kKey, L"Big", Dword(0xFFFFFFFF));
  // Planted outside HKEY_LOCAL_MACHINE: an entry that names this hive as its Root must still miss
  // the value.
  m.WithValue(os::Hive::CurrentUser, kKey, L"UserOnly", Dword(1));
  // A string under a name that a REG_DWORD entry asks for; it must not pass as a number, even with
  // no expected value.
  m.WithValue(os::Hive::LocalMachine, kKey, L"Text", Sz(L"1"));
  struct Case {
    CXmlRegKeyInfo entry;
    bool satisfied;
  } cases[] = {
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L"1"), true},
      {Entry(L"HKEY_CURRENT_USER", L"REG_DWORD", L"Level", L"1"), true},
      {Entry(L"HKEY_CURRENT_USER", L"REG_DWORD", L"UserOnly", L""), false},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L"1", L"GT"), false},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L""), true},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Missing", L""), false},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Text", L""), false},
      {Entry(L"HKLM", L"REG_DWORD", L"Level", L""), false},
      // Written as a signed number: 0xFFFFFFFF is -1.
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Big", L"-1", L"EQU"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check({c.entry}), c.satisfied) << os::sim::ToUtf8(c.entry.Root) << " " << os::sim::ToUtf8(c.entry.ValueName)
                                             << " " << os::sim::ToUtf8(c.entry.Condition);
  }
}

// The row asking HKEY_LOCAL_MACHINE for Version fails because that value is planted in two other
// hives, which shows that the Root is obeyed here, unlike for numbers. HKEY_DYN_DATA is a known
// name with nothing planted under it, HKEY_FOO no known name; both end as unsatisfied.
TEST_F(RegistryChecks, TextValuesAreReadFromTheNamedHiveAndNeedAnExpectedValue) {
  m.WithValue(os::Hive::CurrentUser, kKey, L"Version", Sz(L"4.0.30319"));
  m.WithValue(os::Hive::CurrentConfig, kKey, L"Version", Sz(L"2.10"));
  // In memory the bytes are 41 00 41 00, which is "AA" in UTF-16 without a terminator.
  m.WithValue(os::Hive::LocalMachine, kKey, L"Number", Dword(0x00410041));
  // 512 characters and the terminator take 1,026 bytes, just over the limit of 1,024.
  m.WithValue(os::Hive::LocalMachine, kKey, L"Long", Sz(Text(512, L'7')));
  // 511 characters and the terminator take exactly 1,024 bytes, the largest value still accepted.
  m.WithValue(os::Hive::LocalMachine, kKey, L"Fits", Sz(Text(511, L'7')));
  struct Case {
    CXmlRegKeyInfo entry;
    bool satisfied;
  } cases[] = {
      {Entry(L"HKEY_CURRENT_USER", L"REG_SZ", L"Version", L"4.0.30000"), true},
      {Entry(L"HKEY_CURRENT_USER", L"REG_SZ", L"Version", L"4.0.40000"), false},
      {Entry(L"HKEY_CURRENT_USER", L"REG_SZ", L"Version", L""), false},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Version", L"1.0"), false},
      {Entry(L"HKEY_CURRENT_CONFIG", L"REG_SZ", L"Version", L"2.9"), true},
      {Entry(L"HKEY_DYN_DATA", L"REG_SZ", L"Version", L"1.0"), false},
      {Entry(L"HKEY_CURRENT_USER", L"REG_SZ", L"Missing", L"1"), false},
      // Whatever the value's type, its bytes are read as text.
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Number", L"AA", L"EQU"), true},
      // 1,024 bytes hold 511 characters and the terminator.
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Fits", L"7", L"GEQ"), true},
      {Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Long", L"7", L"GEQ"), false},
      {Entry(L"HKEY_FOO", L"REG_SZ", L"Version", L"1"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check({c.entry}), c.satisfied) << os::sim::ToUtf8(c.entry.Root) << " " << os::sim::ToUtf8(c.entry.ValueName)
                                             << " " << os::sim::ToUtf8(c.entry.ExpectedValue);
  }
}

TEST_F(RegistryChecks, TextValuesAreReadInTheProcesssOwnView) {
  m.WithArchitecture(os::kArchitectureAmd64, false);
  // Planted in the 64-bit view alone, so the first check must fail; the same value in the 32-bit
  // view then makes the second succeed. A read that named the 64-bit view would turn the first
  // result around.
  m.WithValue(os::Hive::LocalMachine, kKey, L"Version", Sz(L"2.0"), os::RegView::Key64);
  EXPECT_FALSE(Check({Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Version", L"1.0")}));
  m.WithValue(os::Hive::LocalMachine, kKey, L"Version", Sz(L"2.0"), os::RegView::Key32);
  EXPECT_TRUE(Check({Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Version", L"1.0")}));
}

TEST_F(RegistryChecks, AKeyThatCannotBeOpenedIsTriedOnceMoreWithDoubledBackslashes) {
  // Each four backslashes in the source are two in the text. The single spelling is not planted,
  // so a result of true can come only from the second try.
  const Text doubled = L"SOFTWARE\\\\Sample\\\\Runtime";
  m.WithValue(os::Hive::LocalMachine, doubled, L"Version", Sz(L"3.0"));
  m.WithValue(os::Hive::LocalMachine, doubled, L"Level", Dword(3));
  EXPECT_TRUE(Check({Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Version", L"3.0", L"EQU")}));
  // Numbers are read by another path than texts, with a retry of its own, so both types are
  // checked.
  EXPECT_TRUE(Check({Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L"3", L"EQU")}));
}

TEST_F(RegistryChecks, OtherTypesAskOnlyWhetherTheLocalMachineKeyExists) {
  // The key does not exist yet, so this fails; the key added next has no values and is enough for
  // the second check.
  EXPECT_FALSE(Check({Entry(L"HKEY_CURRENT_USER", L"REG_BINARY", L"", L"")}));
  m.WithKey(os::Hive::LocalMachine, kKey);
  // With "REG_SZ" this entry would fail, since "nothing" is no hive name. In lower case it falls
  // to the key test, which ignores the Root, the missing value and the expected 99.
  EXPECT_TRUE(Check({Entry(L"nothing", L"reg_sz", L"Missing", L"99")})) << "Type is compared exactly";
}

TEST_F(RegistryChecks, AnySatisfiedEntryThatAppliesToThisSystemMakesThePrerequisitePresent) {
  m.WithValue(os::Hive::LocalMachine, kKey, L"Level", Dword(2));
  // The default "GEQ" asks for at least 5 while the value is 2.
  CXmlRegKeyInfo unsatisfied = Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L"5");
  CXmlRegKeyInfo satisfied = Entry(L"HKEY_LOCAL_MACHINE", L"REG_DWORD", L"Level", L"2", L"EQU");
  // Both orders are tried, so neither the first nor the last entry alone can be what decides.
  EXPECT_TRUE(Check({unsatisfied, satisfied}));
  EXPECT_TRUE(Check({satisfied, unsatisfied}));
  EXPECT_FALSE(Check({unsatisfied, unsatisfied}));

  CXmlPrerequisiteInfo info = Record(L"REGISTRYCHECK");
  // XP is Windows version 5.1 and Windows 7 is 6.1. The results below rest on the simulated system
  // matching the second and not the first.
  info.SupportedOperatingSystems.entries[0] = {L"WinXP", L"5", L"1", L"", L"", L"", L"", L"EQU"};
  info.SupportedOperatingSystems.entries[1] = {L"Win7", L"6", L"1", L"", L"", L"", L"", L"EQU"};
  info.RegKeys.entries[0] = satisfied;
  info.RegKeys.entries[0].OperatingSystems = L"WinXP";
  EXPECT_FALSE(CheckRegistryKeys(info)) << "the entry applies to XP only";
  // One matching name in the list is enough, and its case does not matter.
  info.RegKeys.entries[0].OperatingSystems = L"WinXP,win7";
  EXPECT_TRUE(CheckRegistryKeys(info));
  // An entry after the first without a Root is not visited.
  info.RegKeys.entries[0] = unsatisfied;
  info.RegKeys.entries[2] = satisfied;
  EXPECT_FALSE(CheckRegistryKeys(info));
}

TEST_F(RegistryChecks, MissingKeysRaiseTheirTexts) {
  CXmlPrerequisiteInfo info = Record(L"REGISTRYCHECK");
  // The text ends in the record's Name, not in the mechanism passed to Record.
  EXPECT_EQ(Detection(info), L"Registry keys are not specified for the prerequisite Sample Runtime");
  info.RegKeys.entries[0] = Entry(L"HKEY_LOCAL_MACHINE", L"REG_SZ", L"Version", L"1");
  info.RegKeys.entries[0].Key = L"";
  EXPECT_EQ(Detection(info), L"Registry key is not defined for the prerequisite Sample Runtime");
  // An entry skipped for its operating systems needs no Key.
  info.SupportedOperatingSystems.entries[0] = {L"WinXP", L"5", L"1", L"", L"", L"", L"", L"EQU"};
  info.SupportedOperatingSystems.entries[1] = {L"Win7", L"6", L"1", L"", L"", L"", L"", L"EQU"};
  // The entry still has an empty Key, which raised the text above. Now it is skipped before the
  // Key is looked at, so the result is "missing" and no exception.
  info.RegKeys.entries[0].OperatingSystems = L"WinXP";
  EXPECT_EQ(Detection(info), L"missing");
}

}  // namespace
