#include "prereqlib/platform/registry_values.h"

os::RegValue TextValue(const os::Text& text) {
  os::RegValue value{os::kRegSz, {}};
  value.data.reserve((text.size() + 1) * 2);
  for (wchar_t c : text) {
    value.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

os::RegValue MultiStringValue(const std::vector<os::Text>& entries) {
  os::RegValue value{os::kRegMultiSz, {}};
  for (const os::Text& entry : entries) {
    os::RegValue one = TextValue(entry);
    value.data.insert(value.data.end(), one.data.begin(), one.data.end());
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

os::Text TextOf(const os::RegValue& value) {
  os::Text text;
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
    if (c == L'\0') break;
    text += c;
  }
  return text;
}

os::RegValue DwordValue(std::uint32_t number) {
  return {os::kRegDword,
          {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
           static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

std::vector<os::Text> MultiStringEntries(const os::RegValue& value) {
  std::vector<os::Text> entries(1);
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
    if (c == L'\0') {
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  // The list's terminators (and a value written without them) leave empty entries at
  // the end that are no entries of the list.
  while (!entries.empty() && entries.back().empty()) entries.pop_back();
  return entries;
}
