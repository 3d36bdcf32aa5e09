// The run record of whole silent runs on the simulated machine: what it says of each
// prerequisite, its commands and restarts, that it keeps the form of its schema, and
// that a run killed in the middle of a step leaves a complete record of the steps
// before.
#include "run_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/restart_request.h"
#include "run_record_validation.h"
#include "setup_main.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

const Text kRecord = L"C:\\Temp\\Setup_20110714_090327.json";
const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::uint32_t kKilled = 9;

// A prerequisite of ruvuvara.xml, present once HKLM\SOFTWARE\<name> has the value
// Installed; installed by <name>.exe of the prerequisites folder with the silent
// arguments `silent`.
std::string Prerequisite(const std::string& name, const std::string& extra = "", const std::string& silent = "/q") {
  return "<Prerequisite><Name>" + name + "</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>" + extra +
         "<RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\" + name +
         "</Key><ValueName>Installed</ValueName><Type>REG_DWORD</Type></RegKey></RegKeys><Installers><Installer>"
         "<Path>" + name + ".exe</Path></Installer></Installers><CommandArguments><Silent>" + silent +
         "</Silent></CommandArguments></Prerequisite>";
}

// An installer that runs for two seconds and ends with `exitCode`, having installed
// its prerequisite when `installs`.
os::sim::Program Installer(const Text& name, std::uint32_t exitCode, bool installs = true) {
  os::sim::Program program = Exiting(exitCode);
  program.runMilliseconds = 2000;
  if (installs) {
    program.effects.push_back([name](os::sim::Machine& machine) {
      machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\" + name, L"Installed", DwordValue(1));
    });
  }
  return program;
}

// A medium in C:\Media on Windows 7 SP1 with a Run key, and a silent run of setup.
void PrepareMedium(TestMachine& m) {
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\product.msi");
  m.WithFile(L"C:\\Windows\\system32\\msxml6.dll").WithFileVersion(L"C:\\Windows\\system32\\msxml6.dll", L"6.20.1099.0");
  m.WithKey(os::Hive::CurrentUser, kRun);
  m.WithProgram(L"msiexec.exe", Exiting(0)).WithProgram(L"cmd.exe", Exiting(0));
  m.commandLine = L"\"C:\\Media\\Setup.exe\" /s";
}

// Runs setup on a medium whose ruvuvara.xml holds `prerequisites`; the exit code the
// process ended with, when it ended the process itself.
std::optional<std::uint32_t> RunSilentSetup(TestMachine& m, const std::string& prerequisites) {
  m.WithFile(L"C:\\Media\\ruvuvara.xml", "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
                                         "<InstallationPath>product.msi</InstallationPath>"
                                         "<PrerequisiteRelativePath>prereq\\</PrerequisiteRelativePath></Product>" +
                                             prerequisites + "</Prerequisites>");
  // The whole run as the entry point makes it, with the shared library's restart
  // operations given back afterwards.
  RestartForResumeOperation restart = SetRestartForResumeOperation(nullptr);
  RestartLeftReport left = SetRestartLeftReport(nullptr);
  std::optional<std::uint32_t> exitCode;
  try {
    ::RunSetup();
  } catch (const os::sim::ProcessExit& exit) {
    exitCode = exit.exitCode;
  }
  SetRestartForResumeOperation(restart);
  SetRestartLeftReport(left);
  return exitCode;
}

json RecordOf(TestMachine& m) {
  std::ifstream in(m.HostPath(kRecord));
  return json::parse(in, nullptr, false);
}

// The record's text is the document as the JSON library writes it, indented by two:
// the list of prerequisites put together from entries kept as text reads the same.
std::string LayoutProblem(TestMachine& m) {
  std::ifstream in(m.HostPath(kRecord), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded()) return "no JSON document";
  const std::string dumped = document.dump(2) + "\n";
  if (text == dumped) return "";
  std::size_t at = 0;
  while (at < text.size() && at < dumped.size() && text[at] == dumped[at]) ++at;
  return "differs at " + std::to_string(at) + ": \"" + text.substr(at, 80) + "\" instead of \"" +
         dumped.substr(at, 80) + "\"";
}

class RunRecord : public testing::Test {
 protected:
  RunRecord() { PrepareMedium(m); }
  std::optional<std::uint32_t> RunSetup(const std::string& prerequisites) { return RunSilentSetup(m, prerequisites); }
  json Record() { return RecordOf(m); }
  TestMachine m;
};

TEST_F(RunRecord, TellsEachPrerequisiteItsCommandsTheProductAndTheExitCode) {
  m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Present", L"Installed", DwordValue(1));
  m.WithProgram(L"C:\\Media\\prereq\\Runtime.exe", Installer(L"Runtime", 0));
  m.WithProgram(L"C:\\Media\\prereq\\Broken.exe", Installer(L"Broken", 1603, false));
  os::sim::Program unstartable;
  unstartable.startFails = true;
  m.WithProgram(L"C:\\Media\\prereq\\Unstartable.exe", unstartable);
  RunSetup(Prerequisite("Present") + Prerequisite("Itanium", "<OSArch>ia64</OSArch>") +
           Prerequisite("Skipped", "<Option><SkipInSilentMode>1</SkipInSilentMode></Option>") +
           Prerequisite("Runtime") +
           Prerequisite("Broken", "<SearchMechanism>DETECTONLYCHECKANDCONTINUE</SearchMechanism>") +
           Prerequisite("Unstartable", "<SearchMechanism>DETECTONLYCHECKANDCONTINUE</SearchMechanism>"));
  json record = Record();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["setup"], (json{{"path", "C:\\Media\\Setup.exe"}, {"arguments", {"/s"}}, {"silent", true}}));
  EXPECT_EQ(record["system"]["version"], "6.1.7601");
  EXPECT_EQ(record["system"]["servicePack"], "Service Pack 1");
  EXPECT_EQ(record["system"]["architecture"], "x86");

  struct Expected {
    const char* name;
    json state, reason, detection, outcome;
    std::size_t commands;
  } expected[] = {
      {"Present", "present", nullptr, "found by REGISTRYCHECK", nullptr, 0},
      {"Itanium", "notApplicable", "it is for the architecture ia64", nullptr, nullptr, 0},
      {"Skipped", "skipped", "its SkipInSilentMode option is 1", nullptr, nullptr, 0},
      {"Runtime", "missing", nullptr, "not found by REGISTRYCHECK", "installed", 1},
      {"Broken", "missing", nullptr, "not found by DETECTONLYCHECKANDCONTINUE", "failed", 1},
      {"Unstartable", "missing", nullptr, "not found by DETECTONLYCHECKANDCONTINUE", "failed", 1},
  };
  ASSERT_EQ(record["prerequisites"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& entry = record["prerequisites"][i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry["name"], expected[i].name);
    EXPECT_EQ(entry["source"], "xml");
    EXPECT_EQ(entry["state"], expected[i].state);
    EXPECT_EQ(entry["reason"], expected[i].reason);
    EXPECT_EQ(entry["detection"], expected[i].detection);
    EXPECT_EQ(entry["outcome"], expected[i].outcome);
    EXPECT_EQ(entry["commands"].size(), expected[i].commands);
  }
  const json& runtime = record["prerequisites"][3]["commands"][0];
  EXPECT_EQ(runtime["commandLine"], "\"C:\\Media\\prereq\\Runtime.exe\" /q");
  EXPECT_EQ(runtime["exitCode"], 0);
  EXPECT_EQ(runtime["start"], "2011-07-14T09:03:27");
  EXPECT_EQ(runtime["end"], "2011-07-14T09:03:29") << "the installer ran for two seconds";
  EXPECT_EQ(record["prerequisites"][4]["message"], "Unable to install \"C:\\Media\\prereq\\Broken.exe\" /q.\nDo you want to continue?");

  const json& unstarted = record["prerequisites"][5]["commands"][0];
  EXPECT_EQ(unstarted["started"], false);
  EXPECT_EQ(unstarted["exitCode"], nullptr);
  EXPECT_EQ(unstarted["startError"], 5) << "the system's reason: access denied";

  EXPECT_EQ(record["product"]["command"], "msiexec.exe /i \"C:\\Media\\product.msi\" /quiet");
  EXPECT_EQ(record["product"]["waited"], true);
  EXPECT_EQ(record["product"]["exitCode"], 0);
  EXPECT_EQ(record["exitCode"], 0);
  EXPECT_EQ(record["exitMeaning"], "the run finished");
  EXPECT_EQ(record["xmlFile"], "parsed");
  EXPECT_EQ(RunRecordSchemaErrors({m.HostPath(kRecord)}), "");
}

// Whether setup could use ruvuvara.xml, as data: the parser's refusal ends the run
// with every xml setting empty.
TEST_F(RunRecord, SaysWhetherTheXmlFileWasMalformed) {
  RunSetup(Prerequisite("Runtime") + "<Prerequisite>");
  json record = Record();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["xmlFile"], "malformed");
  EXPECT_EQ(RunRecordSchemaErrors({m.HostPath(kRecord)}), "");
}

// An interactive run with nothing missing shows no dialog and leaves the product's
// installer on screen: the record has what its first look found.
TEST_F(RunRecord, OfAnInteractiveRunThatNeedsNoDialogHoldsWhatItsFirstLookFound) {
  m.commandLine = L"\"C:\\Media\\Setup.exe\"";
  m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Present", L"Installed", DwordValue(1));
  RunSetup(Prerequisite("Present"));
  json record = Record();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["setup"]["silent"], false);
  ASSERT_EQ(record["prerequisites"].size(), 1u);
  EXPECT_EQ(record["prerequisites"][0]["name"], "Present");
  EXPECT_EQ(record["prerequisites"][0]["state"], "present");
  EXPECT_EQ(record["product"]["started"], true);
  EXPECT_EQ(record["product"]["waited"], false);
  EXPECT_EQ(record["product"]["exitCode"], nullptr);
  EXPECT_EQ(RunRecordSchemaErrors({m.HostPath(kRecord)}), "");
}

// Two prerequisites of one name (one for each architecture) are two entries; one whose
// installer was not started says why, as data.
TEST_F(RunRecord, TellsPrerequisitesOfOneNameApartAndWhyAnInstallerWasNotStarted) {
  m.WithProgram(L"C:\\Media\\prereq\\Twin.exe", Installer(L"Twin", 0));
  m.WithProgram(L"C:\\Media\\prereq\\Changed.exe", Installer(L"Changed", 0));
  m.WithFile(L"C:\\Media\\prereq\\Changed.exe", "not the file that was checked");
  const std::string german = "<Installers><Installer><LCID>1031</LCID><Path>Twin.exe</Path></Installer></Installers>";
  const std::string checked = "<Installers><Installer><Path>Changed.exe</Path><Sha256>" + std::string(64, '0') +
                              "</Sha256></Installer></Installers>";
  auto withInstallers = [](std::string prerequisite, const std::string& installers) {
    const std::size_t from = prerequisite.find("<Installers>");
    const std::string end = "</Installers>";
    return prerequisite.replace(from, prerequisite.find(end) + end.size() - from, installers);
  };
  // Each failure lets the run go on to the next.
  const std::string goesOn = "<SearchMechanism>DETECTONLYCHECKANDCONTINUE</SearchMechanism>";
  RunSetup(Prerequisite("Twin", "<OSArch>x64</OSArch>") + Prerequisite("Twin") +
           withInstallers(Prerequisite("German", goesOn), german) +
           withInstallers(Prerequisite("Changed", goesOn), checked));
  json record = Record();
  ASSERT_TRUE(record.is_object());
  struct Expected {
    const char* name;
    json state, installerNotStarted;
  } expected[] = {
      {"Twin", "notApplicable", nullptr},
      {"Twin", "missing", nullptr},
      {"German", "missing", "noEntryFits"},
      {"Changed", "missing", "checksumDiffers"},
  };
  ASSERT_EQ(record["prerequisites"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& entry = record["prerequisites"][i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry["name"], expected[i].name);
    EXPECT_EQ(entry["state"], expected[i].state);
    EXPECT_EQ(entry["installerNotStarted"], expected[i].installerNotStarted);
  }
  EXPECT_EQ(record["prerequisites"][1]["outcome"], "installed");
  EXPECT_EQ(record["prerequisites"][1]["commands"].size(), 1u);
  EXPECT_EQ(record["prerequisites"][3]["commands"].size(), 0u) << "a changed installer never starts";
  EXPECT_EQ(RunRecordSchemaErrors({m.HostPath(kRecord)}), "");
  EXPECT_EQ(LayoutProblem(m), "");
}

// A dry run (installers without effects) records each installation as not verified,
// which the step's end as installed does not weaken. The record is written when the run
// waits, not after every fact: installers that end at once add no rewrite (a run's cost
// would otherwise grow with the square of its prerequisites, each rewrite being the
// whole document), and each installer that runs a while adds the one made while setup
// waits for it.
TEST_F(RunRecord, IsRewrittenWhenTheRunWaitsNotForEachFact) {
  auto rewritesFor = [](int prerequisites, std::uint32_t runMilliseconds) {
    TestMachine dry;
    PrepareMedium(dry);
    dry.installersHaveNoEffects = true;
    std::string list;
    for (int i = 0; i < prerequisites; ++i) {
      const std::string name = "P" + std::to_string(i);
      os::sim::Program installer = Exiting(0);
      installer.runMilliseconds = runMilliseconds;
      dry.WithProgram(L"C:\\Media\\prereq\\" + os::sim::FromUtf8(name) + L".exe", installer);
      list += Prerequisite(name);
    }
    RunSilentSetup(dry, list);
    const json record = RecordOf(dry);
    EXPECT_EQ(record["prerequisites"].size(), static_cast<std::size_t>(prerequisites));
    EXPECT_EQ(record["prerequisites"].back()["outcome"], "notVerified");
    return JournalEvents(dry, "fileMove").size();
  };
  EXPECT_EQ(rewritesFor(3, 0), rewritesFor(2, 0));
  EXPECT_EQ(rewritesFor(3, 50) - rewritesFor(2, 50), 1u);
}

TEST_F(RunRecord, TellsWhoAskedForARestartAndWhetherItStarted) {
  struct Case {
    const char* what;
    std::string silentArguments;
    json outcome, restart;
    std::uint32_t exitCode;
    const wchar_t* setupArguments = L" /s";
  } cases[] = {
      {"an installer's 3010 with /norestart: left for later", "/q /norestart", "restartNeeded",
       {{"askedBy", "prerequisite"}, {"prerequisite", "Runtime"}, {"resumeCommand", nullptr}, {"command", nullptr},
        {"started", false}},
       3010},
      {"an installer's 3010: resumed after the restart", "/q", "restartStarted",
       {{"askedBy", "prerequisite"}, {"prerequisite", "Runtime"}, {"resumeCommand", "\"C:\\Media\\Setup.exe\" /s"},
        {"command", "cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0 /f"}, {"started", true}},
       1641},
      {"an installer's 3010 with setup's /norestart: left to the caller", "/q", "restartNeeded",
       {{"askedBy", "prerequisite"}, {"prerequisite", "Runtime"}, {"resumeCommand", nullptr}, {"command", nullptr},
        {"started", false}},
       3010, L" /s /norestart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine fresh;
    PrepareMedium(fresh);
    fresh.WithProgram(L"C:\\Media\\prereq\\Runtime.exe", Installer(L"Runtime", 3010));
    fresh.commandLine = L"\"C:\\Media\\Setup.exe\"" + Text(c.setupArguments);
    RunSilentSetup(fresh, Prerequisite("Runtime", "", c.silentArguments));
    json record = RecordOf(fresh);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["prerequisites"][0]["outcome"], c.outcome);
    EXPECT_EQ(record["restarts"], json::array({c.restart}));
    EXPECT_EQ(record["exitCode"], c.exitCode);
    EXPECT_EQ(RunRecordSchemaErrors({fresh.HostPath(kRecord)}), "");
  }
}

TEST_F(RunRecord, ARunKilledDuringAStepLeavesACompleteRecordOfTheStepsBefore) {
  m.WithProgram(L"C:\\Media\\prereq\\First.exe", Installer(L"First", 0));
  os::sim::Program killed = Installer(L"Second", 0);
  // Setup is ended from outside while the second installer runs.
  killed.runMilliseconds = 500;
  killed.effects.insert(killed.effects.begin(), [](os::sim::Machine&) { throw os::sim::ProcessExit{kKilled}; });
  m.WithProgram(L"C:\\Media\\prereq\\Second.exe", killed);
  EXPECT_EQ(RunSetup(Prerequisite("First") + Prerequisite("Second")), kKilled);

  json record = Record();
  ASSERT_TRUE(record.is_object()) << "a complete document";
  ASSERT_EQ(record["prerequisites"].size(), 2u);
  EXPECT_EQ(record["prerequisites"][0]["outcome"], "installed");
  EXPECT_EQ(record["prerequisites"][1]["state"], "missing");
  EXPECT_EQ(record["prerequisites"][1]["outcome"], nullptr) << "its step had not ended";
  EXPECT_EQ(record["product"], nullptr);
  EXPECT_EQ(record["exitCode"], nullptr);
  EXPECT_EQ(record["ended"], nullptr);
  EXPECT_EQ(RunRecordSchemaErrors({m.HostPath(kRecord)}), "");
  EXPECT_EQ(LayoutProblem(m), "");

  // Every rewrite was a whole temporary file renamed over the record.
  auto moves = JournalEvents(m, "fileMove");
  ASSERT_GE(moves.size(), 2u) << "the start, and the wait for the second installer";
  for (const auto& move : moves) {
    EXPECT_EQ(move["from"], os::sim::ToUtf8(kRecord + L".tmp"));
    EXPECT_EQ(move["to"], os::sim::ToUtf8(kRecord));
  }
  EXPECT_FALSE(FileExists(kRecord + L".tmp"));
}

}  // namespace
