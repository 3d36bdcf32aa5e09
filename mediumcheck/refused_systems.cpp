#include "refused_systems.h"

#include <map>
#include <memory>
#include <optional>

#include <pugixml.hpp>

#include "config_findings.h"
#include "medium_text.h"
#include "xml_bytes.h"
#include "xml_fields.h"
#include "os/platform.h"
#include "os/sim/profile.h"
#include "os/sim/text.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/platform/version_compare.h"

namespace fs = std::filesystem;

namespace {

// The product's list as setup reads it: the first 20 OperatingSystem elements.
constexpr std::size_t kProductSystemEntries = 20;

struct SystemEntry {
  std::string name, major, minor, condition;
  int line = 0;
};

std::vector<SystemEntry> ProductSystems(const fs::path& file) {
  const std::string bytes = ReadFileBytes(file);
  const XmlBytes decoded = DecodeXmlBytes(bytes);
  pugi::xml_document doc;
  if (!decoded.problem.empty() || !ParseXmlText(doc, decoded.text)) return {};
  const std::string path = "//" + os::sim::ToUtf8(xml_element::kRoot) + "/" +
                           os::sim::ToUtf8(xml_element::kSupportedOperatingSystems) + "/" +
                           os::sim::ToUtf8(xml_element::kOperatingSystem);
  std::vector<SystemEntry> entries;
  for (const auto& found : doc.select_nodes(path.c_str())) {
    if (entries.size() == kProductSystemEntries) break;
    const pugi::xml_node node = found.node();
    entries.push_back({ChildText(node, "Name"), ChildText(node, "MajorVersion"), ChildText(node, "MinorVersion"),
                       ChildText(node, "Condition"), LineAt(decoded.text, node.offset_debug())});
  }
  return entries;
}

std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}

std::string VersionText(const os::OsVersion& v) {
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
  return v.servicePackMajor ? text + " SP" + std::to_string(v.servicePackMajor) : text;
}

// Why `condition` does not hold for a system of the version the entry names.
std::string WhyRefused(const std::string& condition, const std::string& version) {
  if (condition == "LEQ") {
    return "LEQ holds only for a system older than " + version + ".0 without a service pack (setup compares the build "
           "and service pack as well, and an equal version does not count)";
  }
  if (condition == "GEQ") {
    return "GEQ holds only for a system newer than " + version + ".0 without a service pack (an equal version does "
           "not count)";
  }
  return condition + " holds only when one of major, minor, build and service pack is " +
         (condition == "LT" ? "lower" : "higher") + " than " + version + ".0";
}

struct Verdict {
  bool accepted = false;
  os::OsVersion version{};
};

// Setup's comparison of each entry, on the machine of `profile`.
std::optional<Verdict> Judge(const MachineProfile& machine, const std::vector<SystemEntry>& entries) {
  std::unique_ptr<os::sim::Machine> simulated;
  try {
    simulated = os::sim::MachineFromJson(machine.profile, fs::current_path());
  } catch (const std::exception&) {
    return std::nullopt;  // the dry run reports a profile that cannot be loaded
  }
  os::ScopedPlatform installed(*simulated);
  auto version = os::System().GetVersion();
  if (!version) return std::nullopt;
  Verdict verdict{false, *version};
  for (const auto& e : entries) {
    verdict.accepted = verdict.accepted || CompareOsVersion(os::sim::FromUtf8(e.major), os::sim::FromUtf8(e.minor), L"",
                                                            L"", L"", L"", os::sim::FromUtf8(e.condition));
  }
  return verdict;
}

}  // namespace

std::vector<Finding> FindRefusedTargets(const fs::path& medium, const std::vector<MachineProfile>& machines) {
  const fs::path file = ConfigurationFile(medium, "xml");
  if (file.empty()) return {};
  const std::vector<SystemEntry> entries = ProductSystems(file);
  if (entries.empty()) return {};
  std::map<std::size_t, std::vector<std::string>> refusedBy;  // entry -> machines it names
  for (const auto& machine : machines) {
    auto verdict = Judge(machine, entries);
    if (!verdict || verdict->accepted) continue;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (Number(entries[k].major) == verdict->version.major && Number(entries[k].minor) == verdict->version.minor) {
        refusedBy[k].push_back(machine.title + " (" + VersionText(verdict->version) + ")");
        break;
      }
    }
  }
  std::vector<Finding> findings;
  for (const auto& [k, refused] : refusedBy) {
    // A condition that is no keyword in exact case describes no system: unknown-condition says so.
    const std::string& condition = entries[k].condition;
    if (!IsConditionKeyword(os::sim::FromUtf8(condition)) || Uppered(condition) != condition) continue;
    const SystemEntry& e = entries[k];
    const std::string version = e.major + "." + e.minor;
    findings.push_back(
        {Severity::Warning, "refused-target", file.filename().string(), e.line,
         "SupportedOperatingSystems/OperatingSystem[" + std::to_string(k + 1) + "]",
         "the entry " + (e.name.empty() ? std::string() : "\"" + e.name + "\" ") + "(" + e.condition + " " + version +
             ") names the version of " + OneOf(refused, "and") + ", yet no entry accepts " +
             (refused.size() == 1 ? "it" : "them") + ": " + WhyRefused(e.condition, version) +
             ", so setup ends there with 1633",
         "add an entry with MajorVersion " + e.major + ", MinorVersion " + e.minor +
             " and Condition EQU (EQU compares major and minor only)"});
  }
  return findings;
}
