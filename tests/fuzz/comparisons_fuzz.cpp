// The comparisons of configuration requirements: CompareValues, MatchesExpectedValue
// and CompareOsVersion. The input is lines: expected, actual, condition, then the six
// fields of a required Windows version. Beyond running on any text, CompareValues
// orders every pair of non-empty texts one way only, and both take their condition in
// any case.
#include <algorithm>
#include <utility>

#include "fuzz_support.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/platform/version_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedFuzzMachine();
  std::vector<os::Text> lines = InputLines(data, size);
  lines.resize(std::max<std::size_t>(lines.size(), 9));
  const os::Text& expected = lines[0];
  const os::Text& actual = lines[1];
  const os::Text& condition = lines[2];
  const std::string shown = "expected [" + Narrow(expected) + "] actual [" + Narrow(actual) + "]";

  CompareValues(expected, actual, condition);
  const bool lt = CompareValues(expected, actual, L"LT"), equ = CompareValues(expected, actual, L"EQU"),
             gt = CompareValues(expected, actual, L"GT");
  if (expected.empty() || actual.empty()) {
    FUZZ_CHECK(!lt && !equ && !gt, shown);
  } else {
    FUZZ_CHECK(int(lt) + int(equ) + int(gt) == 1, shown);
    FUZZ_CHECK(CompareValues(expected, actual, L"LEQ") == (lt || equ), shown);
    FUZZ_CHECK(CompareValues(expected, actual, L"GEQ") == (gt || equ), shown);
    FUZZ_CHECK(CompareValues(actual, expected, L"GT") == lt, shown);
  }
  MatchesExpectedValue(expected, actual, condition);
  for (const auto& [upper, lower] : {std::pair{L"EQU", L"equ"}, {L"LT", L"lt"}, {L"GT", L"Gt"}, {L"LEQ", L"leq"},
                                     {L"GEQ", L"gEQ"}}) {
    FUZZ_CHECK(MatchesExpectedValue(expected, actual, upper) == MatchesExpectedValue(expected, actual, lower),
               shown + " " + Narrow(upper));
    FUZZ_CHECK(CompareValues(expected, actual, upper) == CompareValues(expected, actual, lower),
               shown + " " + Narrow(upper));
  }
  CompareOsVersion(lines[3], lines[4], lines[5], lines[6], lines[7], lines[8], condition);
  for (const wchar_t* fixed : {L"EQU", L"LT", L"GT", L"LEQ", L"GEQ"}) {
    CompareOsVersion(lines[3], lines[4], lines[5], lines[6], lines[7], lines[8], fixed);
  }
  return 0;
}
