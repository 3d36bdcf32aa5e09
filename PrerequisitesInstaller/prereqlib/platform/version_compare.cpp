#include "prereqlib/platform/version_compare.h"

#include <array>
#include <cwctype>
#include <string>

#include "os/platform.h"
#include "prereqlib/platform/text_format.h"

namespace {


// The text as UTF-16 code units, the order Windows compares texts in: where wchar_t
// holds whole code points, a character beyond the basic plane becomes its surrogate
// pair and so sorts before U+E000..U+FFFF, as it does on Windows.
std::u16string Utf16Units(const os::Text& text) {
  std::u16string units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    auto code = static_cast<std::uint32_t>(c);
    if (code >= 0x10000 && code <= 0x10FFFF) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return units;
}

}  // namespace

bool CompareOsVersion(const os::Text& major, const os::Text& minor, const os::Text& build,
                      const os::Text& servicePackMajor, const os::Text& servicePackMinor,
                      const os::Text& productType, const os::Text& condition) {
  std::array<std::uint32_t, 5> required = {DecimalNumber(major), DecimalNumber(minor), DecimalNumber(build),
                                           DecimalNumber(servicePackMajor), DecimalNumber(servicePackMinor)};
  std::uint32_t type = DecimalNumber(productType);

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
  int order = Utf16Units(actual).compare(Utf16Units(expected));
  if (upper == L"LT") return order < 0;
  if (upper == L"GT") return order > 0;
  if (upper == L"LEQ") return order <= 0;
  if (upper == L"GEQ") return order >= 0;
  if (upper == L"EQU") return order == 0;
  return false;
}
