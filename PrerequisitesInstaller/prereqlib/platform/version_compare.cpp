#include "prereqlib/platform/version_compare.h"

#include <array>
#include <cwctype>

#include "os/platform.h"

namespace {

// The leading decimal number of a text, as _wtoi reads it (no digits give 0).
std::uint32_t LeadingNumber(const os::Text& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;  // _wtoi saturates
  }
  return static_cast<std::uint32_t>(negative ? -value : value);
}

}  // namespace

bool CompareOsVersion(const os::Text& major, const os::Text& minor, const os::Text& build,
                      const os::Text& servicePackMajor, const os::Text& servicePackMinor,
                      const os::Text& productType, const os::Text& condition) {
  std::array<std::uint32_t, 5> required = {LeadingNumber(major), LeadingNumber(minor), LeadingNumber(build),
                                           LeadingNumber(servicePackMajor), LeadingNumber(servicePackMinor)};
  std::uint32_t type = LeadingNumber(productType);

  if (condition == L"EQU") {
    std::vector<os::VersionTest> tests = {{os::VersionField::Major, os::VersionCompare::Equal, required[0]},
                                          {os::VersionField::Minor, os::VersionCompare::Equal, required[1]}};
    if (!os::System().VerifyVersion(tests)) return false;
    if (type == os::kProductWorkstation) {
      return os::System().VerifyVersion({{os::VersionField::ProductType, os::VersionCompare::Equal, type}});
    }
    // Any other product type is one the system must not have (0 matches no system).
    return !os::System().VerifyVersion({{os::VersionField::ProductType, os::VersionCompare::Equal, type}});
  }

  auto version = os::System().GetVersion();
  if (!version) return false;
  std::array<std::uint32_t, 5> actual = {version->major, version->minor, version->build,
                                         version->servicePackMajor, version->servicePackMinor};
  auto anyField = [&](auto holds) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (holds(actual[i], required[i])) return true;
    }
    return false;
  };
  auto ordered = [&]() {  // <0, 0, >0 for actual against required, first unequal field decides
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] != required[i]) return actual[i] < required[i] ? -1 : 1;
    }
    return 0;
  };
  if (condition == L"LT") return anyField([](std::uint32_t a, std::uint32_t r) { return a < r; });
  if (condition == L"GT") return anyField([](std::uint32_t a, std::uint32_t r) { return a > r; });
  if (condition == L"LEQ") return ordered() < 0;
  if (condition == L"GEQ") return ordered() > 0;
  return false;
}

bool CompareValues(const os::Text& expected, const os::Text& actual, const os::Text& condition) {
  if (expected.empty() || actual.empty()) return false;
  os::Text upper = condition;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  // Code unit order; std::wstring compares by wchar_t value, which is the UTF-16 unit
  // order for every text that has no characters beyond the basic plane.
  int order = actual.compare(expected);
  if (upper == L"LT") return order < 0;
  if (upper == L"GT") return order > 0;
  if (upper == L"LEQ") return order <= 0;
  if (upper == L"GEQ") return order >= 0;
  if (upper == L"EQU") return order == 0;
  return false;
}
