/*
 * Finds machines whose major and minor version is named by an entry of a list that nevertheless
 * accepts them nowhere. SystemLists reads the product's list and those of the prerequisites from
 * the XML configuration, and Judge runs setup's comparison of every list on a simulated machine.
 * FindRefusedTargets joins the two by list index, gathers the refused machines under the entry
 * that names their version, and turns these groups into warnings. The comparison is made against
 * the platform installed at that moment, so Describes has to be called inside Judge's
 * ScopedPlatform.
 */
#include "refused_systems.h"

#include <map>
#include <memory>
#include <optional>

#include <pugixml.hpp>

#include "config_findings.h"
#include "medium_text.h"
#include "xml_bytes.h"
#include "xml_fields.h"
#include "setup_codes.h"
#include "os/platform.h"
#include "os/sim/profile.h"
#include "os/sim/text.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/prerequisite_records.h"
#include "prereqlib/config/supported_operating_systems.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/platform/version_compare.h"

namespace fs = std::filesystem;

namespace {

// The lists as setup reads them: the product's first OperatingSystem elements; a
// Prerequisite's first entries, up to the first without Name; each as many as setup's
// list holds.
constexpr std::size_t kProductEntries = kProductOperatingSystemCapacity;
constexpr std::size_t kPrerequisiteEntries = decltype(CXmlPrerequisiteInfo::SupportedOperatingSystems)::kCapacity;

// The fields stay texts, as the configuration gives them, because setup's comparison takes texts.
// For the product's entries build, both service pack fields and productType stay empty.
struct SystemEntry {
  std::string name, major, minor, build, servicePackMajor, servicePackMinor, productType, condition;
  int line = 0;
};

// One list of systems: the product's (compared by major and minor only) or a
// prerequisite's (every field).
struct SystemList {
  std::string prerequisite;  // "" for the product's list
  std::string where;
  std::vector<SystemEntry> entries;
};

// `text` must be the very text the document was parsed from: the node's offset counts into it, and
// the line number is derived from that offset.
SystemEntry EntryOf(const pugi::xml_node& node, const std::string& text, bool everyField) {
  SystemEntry e;
  e.name = ChildText(node, "Name");
  e.major = ChildText(node, "MajorVersion");
  e.minor = ChildText(node, "MinorVersion");
  if (everyField) {
    e.build = ChildText(node, "BuildNumber");
    e.servicePackMajor = ChildText(node, "ServicePackMajor");
    e.servicePackMinor = ChildText(node, "ServicePackMinor");
    e.productType = ChildText(node, "ProductType");
  }
  e.condition = ChildText(node, "Condition");
  e.line = LineAt(text, node.offset_debug());
  return e;
}

// The product's list is at index 0 even when it has no entries; the prerequisites' lists follow in
// the order found. A file that cannot be decoded or parsed gives no lists at all, and so no
// findings.
std::vector<SystemList> SystemLists(const fs::path& file) {
  const XmlBytes decoded = DecodeXmlBytes(ReadFileBytes(file));
  pugi::xml_document doc;
  if (!decoded.problem.empty() || !ParseXmlText(doc, decoded.text)) return {};
  const std::string root = "//" + os::sim::ToUtf8(xml_element::kRoot);
  const std::string systems = os::sim::ToUtf8(xml_element::kSupportedOperatingSystems);
  std::vector<SystemList> lists(1);
  lists[0].where = systems;
  const std::string productPath = root + "/" + systems + "/" + os::sim::ToUtf8(xml_element::kOperatingSystem);
  for (const auto& found : doc.select_nodes(productPath.c_str())) {
    // Entries beyond setup's capacity are left out, since one of them must not count as accepting
    // a machine.
    if (lists[0].entries.size() == kProductEntries) break;
    lists[0].entries.push_back(EntryOf(found.node(), decoded.text, false));
  }
  const std::string prerequisitePath = root + "//" + os::sim::ToUtf8(xml_element::kPrerequisite);
  for (const auto& found : doc.select_nodes(prerequisitePath.c_str())) {
    SystemList list{ChildText(found.node(), "Name"), "", {}};
    list.where = "Prerequisite (" + list.prerequisite + ")/" + systems;
    ForEachReadEntry(
        LastChild(found.node(), systems.c_str()), kPrerequisiteEntries, "Name",
        [&](const pugi::xml_node& node, std::size_t) { list.entries.push_back(EntryOf(node, decoded.text, true)); });
    // A prerequisite without entries refuses no machine, so leaving it out loses no finding.
    if (!list.entries.empty()) lists.push_back(list);
  }
  return lists;
}

// At most nine digits are taken, so the value fits 32 bits: 999999999 is below 4294967295. Empty
// text, or text such as "6a", gives nullopt, which equals no version number; "06" counts as 6.
std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}

// Gives "6.1.7601 SP1" for service pack 1, and "6.1.7601" when the service pack is 0.
std::string VersionText(const os::OsVersion& v) {
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
  return v.servicePackMajor ? text + " SP" + std::to_string(v.servicePackMajor) : text;
}

// Why `condition` does not hold for a system of the version the entry names.
std::string WhyRefused(const std::string& condition, const std::string& version) {
  // `version` is the entry's major and minor, to which the text adds build 0. For LEQ 6.1 the
  // bound thus reads 6.1.0, and a 6.1.7601 machine is already newer than that.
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

// `accepted` runs parallel to the lists given to Judge, one value for each; `version` is what the
// simulated machine reports.
struct Verdict {
  std::vector<bool> accepted;  // by list
  os::OsVersion version{};
};

bool Describes(const SystemEntry& e) {
  using os::sim::FromUtf8;
  return CompareOsVersion(FromUtf8(e.major), FromUtf8(e.minor), FromUtf8(e.build), FromUtf8(e.servicePackMajor),
                          FromUtf8(e.servicePackMinor), FromUtf8(e.productType), FromUtf8(e.condition));
}

// Setup's comparison of each entry, on the machine of `profile`.
std::optional<Verdict> Judge(const MachineProfile& machine, const std::vector<SystemList>& lists) {
  // Declared before `installed` so that it is destroyed after it: the machine must outlive the
  // time it serves as the platform.
  std::unique_ptr<os::sim::Machine> simulated;
  try {
    simulated = os::sim::MachineFromJson(machine.profile, fs::current_path());
  } catch (const std::exception&) {
    return std::nullopt;  // the dry run reports a profile that cannot be loaded
  }
  os::ScopedPlatform installed(*simulated);
  auto version = os::System().GetVersion();
  if (!version) return std::nullopt;
  Verdict verdict{{}, *version};
  for (const auto& list : lists) {
    // A list without entries restricts nothing and accepts every machine. Otherwise one accepting
    // entry is enough, and the later ones are no longer compared.
    bool accepted = list.entries.empty();
    for (const auto& e : list.entries) accepted = accepted || Describes(e);
    verdict.accepted.push_back(accepted);
  }
  return verdict;
}

}  // namespace

std::vector<Finding> FindRefusedTargets(const fs::path& medium, const std::vector<MachineProfile>& machines) {
  const fs::path file = ConfigurationFile(medium, "xml");
  if (file.empty()) return {};
  const std::vector<SystemList> lists = SystemLists(file);
  // Machines by list and by the entry that names their version.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> refusedBy;
  for (const auto& machine : machines) {
    auto verdict = Judge(machine, lists);
    // A machine without a verdict is skipped, not counted as refused.
    if (!verdict) continue;
    for (std::size_t l = 0; l < lists.size(); ++l) {
      if (verdict->accepted[l]) continue;
      const auto& entries = lists[l].entries;
      for (std::size_t k = 0; k < entries.size(); ++k) {
        // The first entry with the machine's major and minor takes the machine, and the break
        // keeps it from being reported twice for one list. A machine whose version no entry names
        // gets no finding: the list does not claim to target it.
        if (Number(entries[k].major) == verdict->version.major && Number(entries[k].minor) == verdict->version.minor) {
          refusedBy[{l, k}].push_back(machine.title + " (" + VersionText(verdict->version) + ")");
          break;
        }
      }
    }
  }
  std::vector<Finding> findings;
  // The map is ordered by list and then by entry, so the product's findings come before those of
  // the prerequisites.
  for (const auto& [place, refused] : refusedBy) {
    const SystemList& list = lists[place.first];
    const SystemEntry& e = list.entries[place.second];
    // A condition that is no keyword in exact case describes no system: unknown-condition says so.
    if (!IsConditionKeyword(os::sim::FromUtf8(e.condition)) || Uppered(e.condition) != e.condition) continue;
    const std::string version = e.major + "." + e.minor;
    const std::string outcome =
        list.prerequisite.empty()
            ? "setup ends there with " + SetupCodeText(RunEvent::PlatformUnsupported)
            : "the prerequisite " + list.prerequisite + " does not apply there and is never installed";
    // The entry's place is counted from 1, as in XPath: index 0 becomes OperatingSystem[1].
    findings.push_back(
        {Severity::Warning, "refused-target", file.filename().string(), e.line,
         list.where + "/OperatingSystem[" + std::to_string(place.second + 1) + "]",
         "the entry " + (e.name.empty() ? std::string() : "\"" + e.name + "\" ") + "(" + e.condition + " " + version +
             ") names the version of " + OneOf(refused, "and") + ", yet no entry accepts " +
             (refused.size() == 1 ? "it" : "them") + ": " + WhyRefused(e.condition, version) + ", so " + outcome,
         "add an entry with MajorVersion " + e.major + ", MinorVersion " + e.minor +
             " and Condition EQU (EQU compares major and minor only)"});
  }
  return findings;
}
