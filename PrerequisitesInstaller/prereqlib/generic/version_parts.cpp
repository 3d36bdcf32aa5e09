#include "prereqlib/generic/version_parts.h"

#include <cwctype>

bool IsDecimalDigits(const os::Text& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

int CompareVersionParts(const os::Text& a, const os::Text& b) {
  if (!IsDecimalDigits(a) || !IsDecimalDigits(b)) {
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  // Numbers of any length: without leading zeros the longer one is larger, and two of
  // equal length order as their digits do.
  std::size_t aStart = a.find_first_not_of(L'0');
  std::size_t bStart = b.find_first_not_of(L'0');
  os::Text aDigits = aStart == os::Text::npos ? os::Text() : a.substr(aStart);
  os::Text bDigits = bStart == os::Text::npos ? os::Text() : b.substr(bStart);
  if (aDigits.size() != bDigits.size()) return aDigits.size() < bDigits.size() ? -1 : 1;
  int order = aDigits.compare(bDigits);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

