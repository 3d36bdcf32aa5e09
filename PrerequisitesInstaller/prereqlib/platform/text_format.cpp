#include "prereqlib/platform/text_format.h"

#include <cstdlib>
#include <cwctype>

#include <string>
#include <vector>

os::Text PadNumber(long long value, int width) {
  // As "%0*d": the sign counts towards the width.
  os::Text digits = std::to_wstring(value < 0 ? -value : value);
  int room = value < 0 ? width - 1 : width;
  if (static_cast<int>(digits.size()) < room) digits.insert(0, static_cast<std::size_t>(room) - digits.size(), L'0');
  return value < 0 ? L"-" + digits : digits;
}

os::Text FillInserts(const os::Text& text, std::initializer_list<os::Text> inserts) {
  std::vector<os::Text> values(inserts);
  os::Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
      std::size_t index = static_cast<std::size_t>(text[i + 1] - L'1');
      if (index < values.size()) {
        out += values[index];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

os::Text FillPrintfFields(const os::Text& text, std::initializer_list<os::Text> fields) {
  auto field = fields.begin();
  os::Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size()) {
      wchar_t kind = text[i + 1];
      if (kind == L'%') {
        out += L'%';
        ++i;
        continue;
      }
      if ((kind == L's' || kind == L'd') && field != fields.end()) {
        out += *field++;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

os::Text CutToBuffer(const os::Text& text, std::size_t capacity) {
  if (capacity == 0) return {};
  return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

os::Text ReplaceAll(os::Text text, const os::Text& from, const os::Text& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != os::Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

os::Text LowerCase(os::Text text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

os::Text UpperCase(os::Text text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return text;
}

double LeadingFloatingNumber(const os::Text& text) {
  // Only ASCII characters can belong to a number; any other ends it where the wide
  // conversion would end it too. Nothing here changes the locale, so the C library
  // converts in the "C" locale it starts with.
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\0') break;
    narrow += c < 0x80 ? static_cast<char>(c) : '\x01';
  }
  return std::strtod(narrow.c_str(), nullptr);
}

std::uint32_t DecimalNumber(const os::Text& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > 0x7FFFFFFF) value = negative ? 0x80000000LL : 0x7FFFFFFF;
  }
  return static_cast<std::uint32_t>(negative ? -value : value);
}
