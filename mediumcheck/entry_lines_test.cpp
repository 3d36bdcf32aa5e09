// A dry run's finding stands at the entry of its prerequisite, found as the run's record
// says where the prerequisite came from.
#include "entry_lines.h"

#include <gtest/gtest.h>

#include "inline_medium.h"

namespace {

// Builds a run holding one failed prerequisite. The placement matches a finding's `where` against
// `name`, then uses `source` to choose the ini or xml entries and `identifier` as the key in them;
// it does not read the state, `id` or `ran`.
MachineRun RunWith(const std::string& name, const std::string& source, const std::string& identifier) {
  MachineRun run;
  run.id = "7-sp1-x86";
  run.ran = true;
  run.prerequisites.push_back({name, PrerequisiteState::Fails, "", source, identifier});
  return run;
}

TEST(FindingEntryLines, ADryRunsFindingStandsAtItsPrerequisitesEntry) {
  const std::string xml = "<Prerequisites>\n  <Prerequisite>\n    <SearchMechanism>REGISTRYCHECK</SearchMechanism>\n"
                          "    <Name>Tool</Name>\n  </Prerequisite>\n</Prerequisites>\n";
  const std::string ini = "[Product]\nDisplayName=P\n\n[Prerequisites]\n1 = msxml6\n2=DotNet35\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    MachineRun run;
    Finding finding;
    std::string at;  // file:line after
  } cases[] = {
      {"an xml prerequisite at its Name", {{"ruvuvara.xml", xml}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Error, "changed-installer", "ruvuvara.xml", 0, "Tool", "m", "f"}, "ruvuvara.xml:4"},
      {"the xml file named as the medium names it", {{"Setup.xml", xml}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Error, "changed-installer", "Setup.xml", 0, "Tool", "m", "f"}, "Setup.xml:4"},
      {"a built-in prerequisite at its [Prerequisites] line", {{"ruvuvara.ini", ini}},
       RunWith(".NET Framework v3.5", "ini", "dotnet35"),
       {Severity::Error, "run-fails", "", 0, ".NET Framework v3.5", "m", "f"}, "ruvuvara.ini:6"},
      {"a missing installer keeps its file", {{"ruvuvara.xml", xml}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Error, "missing-installer", "prereqs\\tool.exe", 0, "Tool", "m", "f"}, "prereqs\\tool.exe:0"},
      {"a finding with a line keeps it", {{"ruvuvara.xml", xml}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Warning, "unread-element", "ruvuvara.xml", 2, "Tool", "m", "f"}, "ruvuvara.xml:2"},
      {"a name no run saw", {{"ruvuvara.xml", xml}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Error, "run-fails", "", 0, "xp-sp3-x86, 7-sp1-x86", "m", "f"}, ":0"},
      {"an xml file that does not parse", {{"ruvuvara.xml", xml + "<"}}, RunWith("Tool", "xml", "Tool"),
       {Severity::Error, "changed-installer", "ruvuvara.xml", 0, "Tool", "m", "f"}, "ruvuvara.xml:0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    InlineMedium medium(c.files);
    std::vector<Finding> findings = {c.finding};
    // Findings are changed in place, and the configuration is read from the medium's folder during
    // this call.
    PlaceAtConfigurationEntries(findings, {c.run}, medium.Folder());
    // Joining file and line checks both at once; an unplaced finding without a file gives ":0".
    EXPECT_EQ(findings[0].file + ":" + std::to_string(findings[0].line), c.at);
  }
}

}  // namespace
