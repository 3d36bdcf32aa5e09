// The exit code of a whole run of the Linux setup on a machine profile, one row for each
// way a run can end, with the log's last line.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "whole_run.h"

namespace {

using nlohmann::json;

// A required prerequisite that is missing, installed by C:\Media\Runtime.exe.
const std::string kRequiredRuntime = whole_run::RequiredPrerequisite("Runtime");

using whole_run::Machine;
using whole_run::Medium;

whole_run::SetupRun RunSetup(json profile, const std::string& xml, const std::string& arguments) {
  whole_run::WithXml(profile, xml);
  return whole_run::RunSetup(profile, arguments);
}

TEST(ExitCodes, EachWayARunEndsHasItsCode) {
  struct Case {
    const char* what;
    json profile;
    std::string xml;
    std::string arguments;
    int exitCode;
    std::string meaning;
  };
  json pending = Machine();
  pending["registry"].push_back({{"key", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
                                 {"values", {{"PendingFileRenameOperations",
                                              {{"type", "multi_sz"}, {"data", {"\\??\\C:\\Windows\\new.dll", ""}}}}}}});
  json cancel = Machine();
  cancel["dialogActions"] = json::array({{{"kind", "button"}, {"control", 2}}});
  json second = Machine();
  second["otherCopiesRunning"] = 1;
  json productFails = Machine();
  productFails["programs"]["msiexec.exe"]["exitCode"] = 1638;
  json unknownIdentifier = Machine();
  unknownIdentifier["files"]["C:\\Media\\ruvuvara.ini"] = {{"content", "[Prerequisites]\n1=nosuch\n"}};
  json runtimeFails = Machine();
  whole_run::WithInstaller(runtimeFails, "Runtime", 1);
  const Case cases[] = {
      {"finished", Machine(), Medium(""), "/s", 0, "the run finished"},
      {"a pending restart left for later", pending, Medium(""), "/s", 3010,
       "a restart is needed to complete the installation"},
      {"a restart before the installation", Machine(), Medium("<RestartBeforeInstall>true</RestartBeforeInstall>"),
       "/s", 1641, "setup restarted Windows to go on after the logon"},
      {"the dialog cancelled", cancel, Medium("", kRequiredRuntime), "", 1602, "the user cancelled the installation"},
      {"another copy runs", second, Medium(""), "/s", 1618, "another copy of setup is running"},
      {"MSXML 6 missing before Vista", Machine("xp-sp3"), Medium(""), "/s", 1633, "this system is not supported"},
      {"a system the medium does not support", Machine(),
       Medium("", "<SupportedOperatingSystems><OperatingSystem><Name>XP</Name><MajorVersion>5</MajorVersion>"
                  "<MinorVersion>1</MinorVersion><Condition>EQU</Condition></OperatingSystem>"
                  "</SupportedOperatingSystems>"),
       "/s", 1633, "this system is not supported"},
      {"an unknown prerequisite identifier", unknownIdentifier, Medium(""), "/s", 1619,
       "the configuration could not be used"},
      {"no configuration", Machine(), "", "/s", 1619, "the configuration could not be used"},
      {"a malformed ruvuvara.xml", Machine(), "<Prerequisites><Product>", "/s", 1619,
       "the configuration could not be used"},
      {"the product's own code", productFails, Medium(""), "/s", 1638, "the product installer's own exit code"},
      {"a required prerequisite fails", runtimeFails, Medium("", kRequiredRuntime), "/s", 1603,
       "the installation failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    whole_run::SetupRun run = RunSetup(c.profile, c.xml, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.arguments == "/s") EXPECT_EQ(run.Boxes(), 0) << "a silent run waits for nobody";
    EXPECT_EQ(run.LastLogLine(), "INFO: (ExitInstance) Setup is ending with exit code " +
                                   std::to_string(c.exitCode) + " (" + c.meaning + ").");
  }
}

}  // namespace
