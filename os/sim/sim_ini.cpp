// The ini reader of the simulated machine, answering as GetPrivateProfileStringW and
// GetPrivateProfileSectionW do.
#include <fstream>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

struct IniLine {
  Text key;  // trimmed; the whole line when it has no "="
  std::optional<Text> value;  // trimmed; none for a line without "="
};

struct IniSection {
  Text name;
  std::vector<IniLine> lines;
};

Text TrimBlanks(const Text& text) {
  const wchar_t* blanks = L" \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == Text::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The file's text, decoded as Windows' profile reader decodes it.
std::optional<Text> ReadIniText(Machine& m, const Text& path) {
  auto host = m.HostPath(path);
  std::ifstream in(host, std::ios::binary);
  if (host.empty() || !in) return std::nullopt;
  return IniFileText(std::string((std::istreambuf_iterator<char>(in)), {}));
}

// The sections in file order. Lines end at CR or LF, each alone or together. Lines
// before the first header form a section without a name; "[ Name ]" is the section
// "Name"; a line that opens a header without closing it is skipped, so the lines after
// it stay in the section before it.
std::vector<IniSection> ParseIni(const Text& text) {
  std::vector<IniSection> sections{{Text(), {}}};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == Text::npos) end = text.size();
    Text line = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line[0] == L'[') {
      std::size_t close = line.find(L']');
      if (close != Text::npos) sections.push_back({TrimBlanks(line.substr(1, close - 1)), {}});
      continue;
    }
    IniLine entry;
    std::size_t equals = line.find(L'=');
    entry.key = TrimBlanks(line.substr(0, equals));
    if (equals != Text::npos) entry.value = TrimBlanks(line.substr(equals + 1));
    sections.back().lines.push_back(entry);
  }
  return sections;
}

// Only the first section of a name counts; a later one of the same name is never read.
const IniSection* FindSection(const std::vector<IniSection>& sections, const Text& name) {
  for (const auto& s : sections) {
    if (EqualsIgnoreCase(s.name, name)) return &s;
  }
  return nullptr;
}

// The value as a buffer of `capacity` characters receives it. A value in matching
// quotes loses them, but the closing quote is dropped as the last character of the
// cut text: when the capacity is the unquoted length + 1, one character of the value
// goes with it ("abcd" in quotes with capacity 5 gives "abc").
Text CopyEntry(const Text& value, std::uint32_t capacity) {
  const bool quoted =
      value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front();
  Text copy = (quoted ? value.substr(1) : value).substr(0, capacity - 1);
  if (quoted && capacity >= value.size() - 1 && !copy.empty()) copy.pop_back();
  return copy;
}

// Blanks at the end of the default go, but never its first character.
Text TrimDefault(const Text& value) {
  std::size_t last = value.find_last_not_of(L' ');
  return value.substr(0, last == Text::npos ? 1 : last + 1);
}

}  // namespace

Text Machine::SimIni::GetString(const Text& path, const Text& section, const Text& key, const Text& defaultValue,
                                std::uint32_t capacity) {
  if (capacity == 0) return {};
  Text value = TrimDefault(defaultValue);
  if (auto text = ReadIniText(m_, path)) {
    auto sections = ParseIni(*text);
    // The names asked for match without their surrounding blanks.
    const Text wanted = TrimBlanks(key);
    if (const IniSection* s = FindSection(sections, TrimBlanks(section))) {
      for (const auto& line : s->lines) {
        if (!EqualsIgnoreCase(line.key, wanted)) continue;
        // A line without "=" has no value: the default stands.
        if (line.value) value = *line.value;
        break;
      }
    }
  }
  return CopyEntry(value, capacity);
}

std::vector<Text> Machine::SimIni::GetSection(const Text& path, const Text& section, std::uint32_t capacity) {
  std::vector<Text> lines;
  auto text = ReadIniText(m_, path);
  if (!text || capacity < 2) return lines;
  auto sections = ParseIni(*text);
  const IniSection* s = FindSection(sections, section);
  if (s == nullptr) return lines;
  std::size_t used = 0;
  for (const auto& line : s->lines) {
    if (line.key.rfind(L';', 0) == 0) continue;  // comments are left out; "#" lines are not
    Text entry = line.value ? line.key + L"=" + *line.value : line.key;
    // Each entry takes its characters and a terminating zero; the block ends with a
    // second zero. What does not fit is cut.
    if (used + entry.size() + 2 > capacity) {
      std::size_t room = capacity > used + 2 ? capacity - used - 2 : 0;
      if (room > 0) lines.push_back(entry.substr(0, room));
      return lines;
    }
    lines.push_back(entry);
    used += entry.size() + 1;
  }
  return lines;
}

}  // namespace os::sim
