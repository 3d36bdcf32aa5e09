#include "entry_lines.h"

#include <map>

#include <pugixml.hpp>

#include "config_findings.h"
#include "medium_text.h"
#include "xml_bytes.h"
#include "xml_fields.h"

namespace fs = std::filesystem;

namespace {

struct EntryLine {
  std::string file;
  int line = 0;
};

// The line of each identifier (lower case) of the [Prerequisites] section setup reads.
std::map<std::string, EntryLine> IniEntries(const fs::path& file) {
  std::map<std::string, EntryLine> entries;
  if (file.empty()) return entries;
  for (const auto& [identifier, line] : IniPrerequisiteLines(file)) {
    entries.emplace(identifier, EntryLine{file.filename().string(), line});
  }
  return entries;
}

// The line of each xml prerequisite's Name (of the Prerequisite element without one), by
// that Name; nothing when the file does not parse.
std::map<std::string, EntryLine> XmlEntries(const fs::path& file) {
  std::map<std::string, EntryLine> entries;
  if (file.empty()) return entries;
  const XmlBytes decoded = DecodeXmlBytes(ReadFileBytes(file));
  pugi::xml_document doc;
  if (!decoded.problem.empty() || !ParseXmlText(doc, decoded.text)) return entries;
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) {
    const pugi::xml_node name = LastChild(found.node(), "Name");
    const std::ptrdiff_t at = name ? name.offset_debug() : found.node().offset_debug();
    entries.emplace(TextOf(name), EntryLine{file.filename().string(), LineAt(decoded.text, at)});
  }
  return entries;
}

const PrerequisiteOutcome* OutcomeNamed(const std::vector<MachineRun>& runs, const std::string& name) {
  for (const auto& run : runs) {
    for (const auto& outcome : run.prerequisites) {
      if (outcome.name == name) return &outcome;
    }
  }
  return nullptr;
}

// Whether a finding's file leaves its place open: none, or the configuration file the
// entry lies in (findings of the runs say "ruvuvara.xml" for either name of the file).
bool PlaceOpen(const std::string& file, const EntryLine& entry, const std::string& source) {
  return file.empty() || Lowered(file) == Lowered(entry.file) || Lowered(file) == "ruvuvara." + source;
}

}  // namespace

void PlaceAtConfigurationEntries(std::vector<Finding>& findings, const std::vector<MachineRun>& runs,
                                 const fs::path& medium) {
  const auto ini = IniEntries(ConfigurationFile(medium, "ini"));
  const auto xml = XmlEntries(ConfigurationFile(medium, "xml"));
  for (auto& finding : findings) {
    if (finding.where.empty() || finding.line > 0) continue;
    const PrerequisiteOutcome* outcome = OutcomeNamed(runs, finding.where);
    if (outcome == nullptr) continue;
    const auto& entries = outcome->source == "ini" ? ini : xml;
    const auto entry = entries.find(outcome->identifier);
    if (entry == entries.end() || !PlaceOpen(finding.file, entry->second, outcome->source)) continue;
    finding.file = entry->second.file;
    finding.line = entry->second.line;
  }
}
