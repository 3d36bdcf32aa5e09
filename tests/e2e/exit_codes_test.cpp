// The exit code of a whole run of the Linux setup on a machine profile, one row for each
// way a run can end, with the log's last line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_record_validation.h"
#include "whole_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A required prerequisite that is missing, installed by C:\Media\Runtime.exe.
const std::string kRequiredRuntime = whole_run::RequiredPrerequisite("Runtime");

using whole_run::Machine;
using whole_run::Medium;

// Replaces only the first occurrence. `what` has to occur in `text`: otherwise find gives npos and
// replace throws std::out_of_range, so a changed template stops the test instead of leaving a row
// to run on an unaltered medium.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  return text.replace(text.find(what), what.size(), with);
}

// The prerequisite with `entry` as its only installer entry.
std::string WithInstallerEntry(const std::string& prerequisite, const std::string& entry) {
  // `entry` may bring sibling elements along with its path, as the row that adds an LCID does.
  return Replaced(prerequisite, "<Path>Runtime.exe</Path>", entry);
}

// The profile is taken by value because the XML is put into it: the row in the const table keeps
// its own profile unchanged.
whole_run::SetupRun RunSetup(json profile, const std::string& xml, const std::string& arguments) {
  whole_run::WithXml(profile, xml);
  return whole_run::RunSetup(profile, arguments);
}

// Each row gets its own simulated machine, and its exit code is checked in three places: the
// process result, the run record and the last log line. The records are also kept as files, so
// that one schema check after the loop covers them all.
TEST(ExitCodes, EachWayARunEndsHasItsCode) {
  struct Case {
    const char* what;
    json profile;
    std::string xml;
    std::string arguments;
    int exitCode;
    std::string meaning;
    // Left empty, it also skips the check that the record lists exactly one prerequisite, as in
    // the rows whose medium has none.
    std::string runtimeOutcome = "";  // the record's outcome of the prerequisite Runtime, when it says one
  };
  json pending = Machine();
  // Windows carries out the file operations listed in this value at the next boot, so its presence
  // makes a restart pending before setup has done anything.
  pending["registry"].push_back({{"key", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
                                 {"values", {{"PendingFileRenameOperations",
                                              {{"type", "multi_sz"}, {"data", {"\\??\\C:\\Windows\\new.dll", ""}}}}}}});
  json cancel = Machine();
  // Only the row without /s uses this, since a silent run must show no box that could be
  // cancelled.
  cancel["dialogActions"] = json::array({{{"kind", "button"}, {"control", 2}}});
  json second = Machine();
  second["otherCopiesRunning"] = 1;
  json productFails = Machine();
  // No other row expects 1638, so finding it as setup's exit code shows that the product
  // installer's code was passed through.
  productFails["programs"]["msiexec.exe"]["exitCode"] = 1638;
  json unknownIdentifier = Machine();
  unknownIdentifier["files"]["C:\\Media\\ruvuvara.ini"] = {{"content", "[Prerequisites]\n1=nosuch\n"}};
  json runtimeFails = Machine();
  // Unlike the product's code, this 1 is not passed on: the row expects 1603.
  whole_run::WithInstaller(runtimeFails, "Runtime", 1);
  // The runtime's installer ends with 0: with the effect that installs it, without one
  // (a wrong package), and on a dry run, where nobody knows what it does.
  json runtimeInstalls = Machine();
  whole_run::WithInstaller(runtimeInstalls, "Runtime", 0);
  json runtimeInstallsNothing = Machine();
  runtimeInstallsNothing["programs"]["C:\\Media\\Runtime.exe"] = {{"exitCode", 0}};
  json dryRun = runtimeInstallsNothing;
  // Only this flag differs from the profile above. With the same medium, the outcome changes from
  // stillMissing with 1603 to notVerified with 0.
  dryRun["installersHaveNoEffects"] = true;
  // Neighbouring rows often differ in one thing. The optional row, for example, changes only the
  // name of the check, and the installer that installs nothing then gives 0 instead of 1603.
  const Case cases[] = {
      {"finished", Machine(), Medium(""), "/s", 0, "the run finished"},
      {"a required prerequisite installed", runtimeInstalls, Medium("", kRequiredRuntime), "/s", 0,
       "the run finished", "installed"},
      {"a required prerequisite whose installer installs nothing", runtimeInstallsNothing,
       Medium("", kRequiredRuntime), "/s", 1603, "the installation failed", "stillMissing"},
      {"a required prerequisite without an installer entry for this system", runtimeInstallsNothing,
       Medium("", WithInstallerEntry(kRequiredRuntime, "<Path>Runtime.exe</Path><LCID>1031</LCID>")), "/s", 1603,
       "the installation failed", "stillMissing"},
      {"a required prerequisite whose entry is of a type setup does not run", runtimeInstallsNothing,
       Medium("", WithInstallerEntry(kRequiredRuntime, "<Path>Runtime.txt</Path>")), "/s", 1603,
       "the installation failed", "stillMissing"},
      {"an optional prerequisite that is still missing", runtimeInstallsNothing,
       Medium("", Replaced(kRequiredRuntime, "REGISTRYCHECK", "DETECTONLYCHECKANDCONTINUE")), "/s", 0,
       "the run finished"},
      {"a dry run cannot tell what an installer did", dryRun, Medium("", kRequiredRuntime), "/s", 0,
       "the run finished", "notVerified"},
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
  // The process id keeps test processes that run at the same time out of each other's records.
  fs::path records = fs::temp_directory_path() / ("exit-code-records-" + std::to_string(::getpid()));
  // A failed ASSERT leaves the test before its final cleanup, so a folder from an earlier process
  // with the same id may still be here.
  fs::remove_all(records);
  fs::create_directories(records);
  std::vector<fs::path> kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    whole_run::SetupRun run = RunSetup(c.profile, c.xml, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The run record beside the log says the same as the exit code and the log.
    ASSERT_TRUE(run.record.is_object()) << "a run record that parses";
    // The size is read before the new path is added, so the files are named 0.json, 1.json and so
    // on, and a schema error can be traced to its row by index.
    kept.push_back(records / (std::to_string(kept.size()) + ".json"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // schema check reads it. Writing it before the lookups below matters too: [] on a missing key
    // adds a null member, which would otherwise end up in the file.
    std::ofstream(kept.back()) << run.record.dump();
    // A missing member reads as null here and fails the comparison rather than throwing.
    EXPECT_EQ(run.record["exitCode"], c.exitCode);
    EXPECT_EQ(run.record["exitMeaning"], c.meaning);
    EXPECT_FALSE(run.record["ended"].is_null());
    if (!c.runtimeOutcome.empty()) {
      // An ASSERT, because the next line indexes element 0.
      ASSERT_EQ(run.record["prerequisites"].size(), 1u);
      EXPECT_EQ(run.record["prerequisites"][0]["outcome"], c.runtimeOutcome);
    }
    if (c.arguments == "/s") EXPECT_EQ(run.Boxes(), 0) << "a silent run waits for nobody";
    // For the pending restart the expected line ends with "exit code 3010 (a restart is needed to
    // complete the installation)."
    EXPECT_EQ(run.LastLogLine(), "INFO: (ExitInstance) Setup is ending with exit code " +
                                   std::to_string(c.exitCode) + " (" + c.meaning + ").");
  }
  // Every row's record has the form its schema gives.
  EXPECT_EQ(RunRecordSchemaErrors(kept), "");
  fs::remove_all(records);
}

}  // namespace
