#include "prereqlib/platform/version_compare.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

using os::Text;

os::OsVersion Version(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                      std::uint16_t spMajor = 0, std::uint16_t spMinor = 0,
                      std::uint8_t productType = os::kProductWorkstation) {
  os::OsVersion v;
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.servicePackMajor = spMajor;
  v.servicePackMinor = spMinor;
  v.productType = productType;
  return v;
}

os::OsVersion Release(const char* name) { return os::sim::WindowsRelease(name); }

struct OsCase {
  const char* label;
  os::OsVersion system;
  const wchar_t *major, *minor, *build, *spMajor, *spMinor, *productType, *condition;
  bool expected;
};

void CheckOsCases(const std::vector<OsCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine m;
    m.WithVersion(c.system);
    EXPECT_EQ(c.expected,
              CompareOsVersion(c.major, c.minor, c.build, c.spMajor, c.spMinor, c.productType, c.condition));
  }
}

// LT and GT hold when any single field is past the required one, whatever the others
// say; a system that is higher overall can still be "LT".
TEST(CompareOsVersion, LtAndGtTestEachFieldOnItsOwn) {
  CheckOsCases({
      {"10.0 LT 6.1: minor is lower", Version(10, 0, 10240), L"6", L"1", L"", L"", L"", L"", L"LT", true},
      {"xp-sp3 LT 6.0: major is lower", Release("xp-sp3"), L"6", L"0", L"6000", L"", L"", L"", L"LT", true},
      {"7-sp1 LT 5.2.9999: only build lower", Release("7-sp1"), L"5", L"2", L"9999", L"", L"", L"", L"LT", true},
      {"7-sp1 LT sp 1.1: only sp minor lower", Release("7-sp1"), L"6", L"1", L"7601", L"1", L"1", L"", L"LT", true},
      {"7-sp1 LT itself", Release("7-sp1"), L"6", L"1", L"7601", L"1", L"0", L"", L"LT", false},
      {"7-sp1 LT 6.0: nothing lower", Release("7-sp1"), L"6", L"0", L"", L"", L"", L"", L"LT", false},
      {"xp-sp3 GT 6.0: minor is higher", Release("xp-sp3"), L"6", L"0", L"", L"", L"", L"", L"GT", true},
      {"7 GT 6.1: build is higher", Release("7"), L"6", L"1", L"", L"", L"", L"", L"GT", true},
      {"7-sp1 GT itself", Release("7-sp1"), L"6", L"1", L"7601", L"1", L"0", L"", L"GT", false},
      {"xp-x64 GT 6.2.9200 sp2: nothing higher", Release("xp-x64"), L"6", L"2", L"9200", L"2", L"", L"", L"GT",
       false},
  });
}

// LEQ and GEQ compare (major, minor, build, sp major, sp minor) in order and are strict:
// the same version gives false for both.
TEST(CompareOsVersion, LeqAndGeqAreStrictOrderedComparisons) {
  CheckOsCases({
      {"6.x GEQ 6.0: vista", Release("vista"), L"6", L"0", L"", L"", L"", L"", L"GEQ", true},
      {"6.x GEQ 6.0: 2008", Release("2008"), L"6", L"0", L"", L"", L"", L"", L"GEQ", true},
      {"6.x GEQ 6.0: 7-sp1", Release("7-sp1"), L"6", L"0", L"", L"", L"", L"", L"GEQ", true},
      {"6.0 build 0 GEQ 6.0: equal", Version(6, 0, 0), L"6", L"0", L"", L"", L"", L"", L"GEQ", false},
      {"xp-sp3 GEQ 6.0", Release("xp-sp3"), L"6", L"0", L"", L"", L"", L"", L"GEQ", false},
      {"7-sp1 GEQ itself", Release("7-sp1"), L"6", L"1", L"7601", L"1", L"", L"", L"GEQ", false},
      {"7-sp1 GEQ 6.1.7601 sp0.5: sp major decides", Release("7-sp1"), L"6", L"1", L"7601", L"0", L"5", L"", L"GEQ",
       true},
      {"7-sp1 GEQ 6.2.0: major/minor decide before build", Release("7-sp1"), L"6", L"2", L"0", L"", L"", L"",
       L"GEQ", false},
      {"7 RTM LEQ 6.1: build is higher", Release("7"), L"6", L"1", L"", L"", L"", L"", L"LEQ", false},
      {"7 RTM LEQ itself", Release("7"), L"6", L"1", L"7600", L"", L"", L"", L"LEQ", false},
      {"7 RTM LEQ 6.1.7601", Release("7"), L"6", L"1", L"7601", L"", L"", L"", L"LEQ", true},
      {"xp-sp3 LEQ 6.0", Release("xp-sp3"), L"6", L"0", L"", L"", L"", L"", L"LEQ", true},
      {"vista LEQ 6.0.6000 sp1", Release("vista"), L"6", L"0", L"6000", L"1", L"", L"", L"LEQ", true},
      {"7-sp1 LEQ 6.0.9999: minor decides before build", Release("7-sp1"), L"6", L"0", L"9999", L"", L"", L"",
       L"LEQ", false},
  });
}

// EQU looks at major and minor only; product type 1 must match, any other must not.
TEST(CompareOsVersion, EquMatchesMajorMinorAndProductType) {
  const os::OsVersion domainController61 = Version(6, 1, 7601, 1, 0, os::kProductDomainController);
  CheckOsCases({
      {"5.2 not server: xp-x64", Release("xp-x64"), L"5", L"2", L"", L"", L"", L"3", L"EQU", true},
      {"5.2 not server: 2003", Release("2003"), L"5", L"2", L"", L"", L"", L"3", L"EQU", false},
      {"6.1 any type: 7-sp1", Release("7-sp1"), L"6", L"1", L"", L"", L"", L"", L"EQU", true},
      {"6.1 any type: 2008-r2", Release("2008-r2"), L"6", L"1", L"", L"", L"", L"", L"EQU", true},
      {"6.1 type 0: 2008-r2", Release("2008-r2"), L"6", L"1", L"", L"", L"", L"0", L"EQU", true},
      {"6.1 any type: vista", Release("vista"), L"6", L"1", L"", L"", L"", L"", L"EQU", false},
      {"6.0 any type: 7-sp1", Release("7-sp1"), L"6", L"0", L"", L"", L"", L"", L"EQU", false},
      {"6.1 workstation: 7-sp1", Release("7-sp1"), L"6", L"1", L"", L"", L"", L"1", L"EQU", true},
      {"6.1 workstation: 2008-r2", Release("2008-r2"), L"6", L"1", L"", L"", L"", L"1", L"EQU", false},
      {"6.1 workstation: domain controller", domainController61, L"6", L"1", L"", L"", L"", L"1", L"EQU", false},
      {"6.1 not DC: domain controller", domainController61, L"6", L"1", L"", L"", L"", L"2", L"EQU", false},
      {"6.1 not DC: 7", Release("7"), L"6", L"1", L"", L"", L"", L"2", L"EQU", true},
      {"6.1 not server: domain controller", domainController61, L"6", L"1", L"", L"", L"", L"3", L"EQU", true},
      {"build and service pack ignored", Release("7-sp1"), L"6", L"1", L"9999", L"5", L"5", L"", L"EQU", true},
  });
}

TEST(CompareOsVersion, ConditionIsExactCase) {
  CheckOsCases({
      {"lt", Version(10, 0, 10240), L"6", L"1", L"", L"", L"", L"", L"lt", false},
      {"geq", Release("7-sp1"), L"6", L"0", L"", L"", L"", L"", L"geq", false},
      {"equ", Release("7-sp1"), L"6", L"1", L"", L"", L"", L"", L"equ", false},
      {"Gt", Release("xp-sp3"), L"6", L"0", L"", L"", L"", L"", L"Gt", false},
      {"unknown", Release("7-sp1"), L"6", L"1", L"", L"", L"", L"", L"NEQ", false},
      {"empty", Release("7-sp1"), L"6", L"1", L"", L"", L"", L"", L"", false},
  });
}

// Numbers are read like _wtoi: leading blanks and sign, digits up to the first other
// character, nothing readable gives 0.
TEST(CompareOsVersion, FieldsAreReadAsLeadingNumbers) {
  CheckOsCases({
      {"blank and trailing text", Release("7-sp1"), L" 6", L"1x", L"", L"", L"", L"", L"EQU", true},
      {"plus sign", Release("7-sp1"), L"+6", L"1", L"", L"", L"", L"", L"EQU", true},
      {"no digits is 0", Release("7-sp1"), L"x6", L"1", L"", L"", L"", L"", L"EQU", false},
      {"build with suffix read as 7600", Release("7"), L"6", L"1", L"7600abc", L"", L"", L"", L"GEQ", false},
      {"product type with blank", Release("2003"), L"5", L"2", L"", L"", L"", L" 3", L"EQU", false},
  });
}

struct ValuesCase {
  const wchar_t *expected, *actual, *condition;
  bool result;
};

// Texts are compared code unit by code unit, `actual` against `expected`.
TEST(CompareValues, ComparesActualAgainstExpectedAsText) {
  const ValuesCase cases[] = {
      {L"5", L"10", L"GEQ", false},      // "10" sorts before "5"
      {L"9", L"10", L"LT", true},
      {L"10", L"9", L"GT", true},
      {L"2", L"1", L"LT", true},         // actual "1" below expected "2"
      {L"1", L"2", L"LT", false},
      {L"1.0", L"1.0", L"leq", true},
      {L"1.0", L"1.0", L"geq", true},
      {L"1.0", L"1.0", L"Equ", true},
      {L"1.0", L"1.0", L"lt", false},
      {L"1.0", L"1.0", L"GT", false},
      {L"1.0", L"1.0.1", L"GT", true},   // a prefix sorts first
      {L"1.0.1", L"1.0", L"LT", true},
      {L"1.0.1", L"1.0", L"GEQ", false},
      {L"abc", L"ABC", L"EQU", false},   // case-sensitive
      {L"a", L"B", L"LT", true},         // 'B' is below 'a'
      {L"", L"1", L"EQU", false},
      {L"1", L"", L"EQU", false},
      {L"", L"", L"EQU", false},
      {L"", L"1", L"GT", false},
      {L"1", L"1", L"NEQ", false},
      {L"1", L"1", L"", false},
      // UTF-16 units: a character beyond the basic plane is a surrogate pair (from
      // U+D800), so it sorts before U+E000..U+FFFF.
      {L"\uE000", L"\U0001F600", L"LT", true},
      {L"\uFFFD", L"x\U0001F600", L"GT", false},
      {L"a\U0001F600", L"a\uFFFD", L"GT", true},
      {L"\U0001F600", L"\U0001F600", L"EQU", true},
      {L"\U0001F600", L"\U0001F601", L"GT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "expected '" << c.expected << "' actual '" << c.actual << "' "
                                    << c.condition);
    EXPECT_EQ(c.result, CompareValues(c.expected, c.actual, c.condition));
  }
}

}  // namespace
