// The ini reader of the simulated machine, answering as GetPrivateProfileStringW and
// GetPrivateProfileSectionW do.
#include <fstream>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

struct IniLine {
  Text key;    // trimmed; the whole line when it has no "="
  Text value;  // trimmed
  bool hasEquals = false;
  Text raw;    // the line without surrounding blanks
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

// The file's text: UTF-16LE after a byte-order mark, else the system code page
// (Windows-1252 for the simulated machine, read here as Latin-1).
std::optional<Text> ReadIniText(Machine& m, const Text& path) {
  auto host = m.HostPath(path);
  std::ifstream in(host, std::ios::binary);
  if (host.empty() || !in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Text text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = FromUtf8(bytes.substr(3));
  } else {
    for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return text;
}

std::vector<IniSection> ParseIni(const Text& text) {
  std::vector<IniSection> sections;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == Text::npos) end = text.size();
    Text line = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line[0] == L'[') {
      std::size_t close = line.find(L']');
      sections.push_back({TrimBlanks(line.substr(1, close == Text::npos ? Text::npos : close - 1)), {}});
      continue;
    }
    if (sections.empty()) continue;  // lines before the first section belong to none
    IniLine entry;
    entry.raw = line;
    std::size_t equals = line.find(L'=');
    entry.hasEquals = equals != Text::npos;
    entry.key = TrimBlanks(line.substr(0, equals));
    if (entry.hasEquals) entry.value = TrimBlanks(line.substr(equals + 1));
    sections.back().lines.push_back(entry);
  }
  return sections;
}

// A value in matching quotes loses them.
Text Unquote(const Text& value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

Text Machine::SimIni::GetString(const Text& path, const Text& section, const Text& key, const Text& defaultValue,
                                std::uint32_t capacity) {
  if (capacity == 0) return {};
  auto text = ReadIniText(m_, path);
  Text value = TrimBlanks(defaultValue);
  if (text) {
    for (const auto& s : ParseIni(*text)) {
      if (!EqualsIgnoreCase(s.name, section)) continue;
      bool found = false;
      for (const auto& line : s.lines) {
        if (EqualsIgnoreCase(line.key, key)) {
          value = Unquote(line.value);
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  return value.substr(0, capacity - 1);
}

std::vector<Text> Machine::SimIni::GetSection(const Text& path, const Text& section, std::uint32_t capacity) {
  std::vector<Text> lines;
  auto text = ReadIniText(m_, path);
  if (!text || capacity < 2) return lines;
  std::size_t used = 0;
  for (const auto& s : ParseIni(*text)) {
    if (!EqualsIgnoreCase(s.name, section)) continue;
    for (const auto& line : s.lines) {
      Text entry = line.hasEquals ? line.key + L"=" + line.value : line.raw;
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
    break;
  }
  return lines;
}

}  // namespace os::sim
