// Restarts in whole runs of the Linux setup, as a deployment tool meets them: a restart
// that cannot be made, /norestart (the tool restarts Windows itself), silent runs that
// ask nobody, and the resume entry with its loop guard over several runs of one
// installation. Each run: profile in; exit code, log lines and journal out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_record_validation.h"
#include "whole_run.h"

namespace {

using nlohmann::json;
using whole_run::Later;
using whole_run::Machine;
using whole_run::Medium;
using whole_run::RequiredPrerequisite;
using whole_run::SetupRun;
using whole_run::WithInstaller;

const std::string kRestart = "cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0 /f";
const std::string kLoopRestart = "cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0";
const std::string kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kStateKey = "Software\\Ostra\\Setup Wrapper";
const std::string kResumeName = "OstraPrerequisite";
const std::string kLocalResume = "\"C:\\Media\\Setup.exe\" /s";
const std::string kProduct = "msiexec.exe /i \"C:\\Media\\product.msi\"";
const std::string kQuestion =
    "The setup program has detected a pending restart request. You must restart your computer before installation.";
const std::string kSkip = "Skip restart machine due to 'norestart' option";
const std::string kRestartText = "A restart is required to complete the installation.";
const std::string kRefused =
    "ERROR: (RestartForResume) The prerequisite A asked for a restart again after the restart it asked for; setup "
    "ends instead of restarting once more";
const std::string kStopped =
    "ERROR: (RestartForResume) The run stopped before the remaining prerequisites and the product were installed; "
    "the resume entry starts setup again at the next logon";
const std::string kPendingReason =
    "INFO: (IsRebootRequired) A restart is pending and left for later: the registry value "
    "[PendingFileRenameOperations] under [HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager] "
    "holds [\\??\\C:\\Windows\\new.dll]";
const std::string kBeforeInstallReason =
    "INFO: (InitInstance) The product asks for a restart before its installation (RestartBeforeInstall is true in "
    "ruvuvara.xml), and no RestartFlag in the Run key shows that it was made for this user";
const std::string kRestartBeforeInstall = "<RestartBeforeInstall>true</RestartBeforeInstall>";

json Started(const std::string& commandLine) { return {{"event", "processStart"}, {"commandLine", commandLine}}; }
json ResumeEntry(const std::string& command) {
  return {{"event", "registrySet"}, {"name", kResumeName}, {"value", {{"type", "sz"}, {"data", command}}}};
}
const json kAnyResumeEntry = {{"event", "registrySet"}, {"name", kResumeName}};
const json kResumeEntryRemoved = {{"event", "registryDeleteValue"}, {"name", kResumeName}};
const json kSkipped = {{"event", "debugOutput"}, {"text", kSkip}};

json WithXml(json profile, const std::string& xml) {
  whole_run::WithXml(profile, xml);
  return profile;
}

json PendingRename(json profile) {
  profile["registry"].push_back({{"key", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
                                 {"values", {{"PendingFileRenameOperations",
                                              {{"type", "multi_sz"}, {"data", {"\\??\\C:\\Windows\\new.dll", ""}}}}}}});
  return profile;
}

// The dialog's OK pressed.
json WithDialogOk(json profile) {
  profile["dialogActions"] = json::array({{{"kind", "button"}, {"control", 1}}});
  return profile;
}

// The built-in VSTO run-time from ruvuvara.ini, whose installer ends with `exitCode`
// (3010: the prerequisite's restart text), and the dialog's OK pressed.
json BuiltInAsksForRestart(json profile) {
  profile["files"]["C:\\Media\\ruvuvara.ini"] = {
      {"content", "[Product]\nDisplayName=My Product\nPrerequisiteRelativePath=prerequisites\\\n"
                  "InstallationPath=product.msi\n[Prerequisites]\n1=vstor30\n"}};
  profile["programs"]["C:\\Media\\prerequisites\\vstor30\\vstor30.exe"] = {{"exitCode", 3010}};
  return WithDialogOk(profile);
}

json WithPrograms(json profile, const json& programs) {
  for (const auto& [name, program] : programs.items()) profile["programs"][name] = program;
  return profile;
}

json WithAnswers(json profile, std::vector<int> answers) {
  profile["messageBoxAnswers"] = answers;
  return profile;
}

json Installing(const std::string& xml, int exitCode) {
  json profile = WithXml(Machine(), xml);
  WithInstaller(profile, "A", exitCode);
  return profile;
}

// The machine runs setup from the share \\server\media, with the network wait tool.
json FromTheNetwork(json profile) {
  profile["shares"] = {{"\\\\server\\media", "share"}};
  profile["modulePath"] = "\\\\server\\media\\Setup.exe";
  profile["files"]["\\\\server\\media\\Setup.exe"] = json::object();
  profile["files"]["\\\\server\\media\\Linkwait.bin"] = json::object();
  profile["files"]["\\\\server\\media\\ruvuvara.xml"] = profile["files"]["C:\\Media\\ruvuvara.xml"];
  return profile;
}

// What a run must show: lines in this order among the log's lines, events in the
// journal, events not in it.
struct Expected {
  int exitCode;
  std::vector<std::string> lines;
  std::vector<json> events;
  std::vector<json> absent;
  int boxes = 0;
};

void Check(const SetupRun& run, const Expected& e) {
  bool ok = run.exitCode == e.exitCode && run.Boxes() == e.boxes;
  EXPECT_EQ(run.exitCode, e.exitCode);
  EXPECT_EQ(run.Boxes(), e.boxes);
  auto at = run.log.begin();
  for (const std::string& line : e.lines) {
    at = std::find(at, run.log.end(), line);
    ok = ok && at != run.log.end();
    EXPECT_NE(at, run.log.end()) << "log line: " << line;
    if (at == run.log.end()) break;
  }
  for (const json& event : e.events) {
    ok = ok && run.Journaled(event);
    EXPECT_TRUE(run.Journaled(event)) << "journaled: " << event.dump();
  }
  for (const json& event : e.absent) {
    ok = ok && !run.Journaled(event);
    EXPECT_FALSE(run.Journaled(event)) << "not journaled: " << event.dump();
  }
  if (!ok) run.Print();
}

TEST(RestartRuns, EachRestartRequestEndsAsTheDeploymentToolExpects) {
  struct Case {
    const char* what;
    json profile;
    std::string arguments;
    Expected expected;
  };
  const std::string kNeedsRestartA = Medium("", RequiredPrerequisite("A"));
  const std::string kEnd3010 =
      "INFO: (ExitInstance) Setup is ending with exit code 3010 (a restart is needed to complete the installation).";
  const Case cases[] = {
      // A restart that does not happen stops the run before the product: a failure,
      // and the entry stays for the next logon.
      {"the restart command ends with 1190", WithPrograms(Installing(kNeedsRestartA, 3010), {{"cmd.exe", {{"exitCode", 1190}}}}),
       "/s",
       {1603,
        {"ERROR: (RestartForResume) The restart command [" + kRestart +
             "] ended with exit code 1190; Windows does not restart",
         kStopped, "INFO: (ExitInstance) Setup is ending with exit code 1603 (the installation failed)."},
        {ResumeEntry(kLocalResume)},
        {kResumeEntryRemoved, Started(kProduct + " /quiet")}}},
      {"the restart command cannot start", WithPrograms(Installing(kNeedsRestartA, 3010), {{"cmd.exe", {{"startFails", true}}}}),
       "/s",
       {1603, {kStopped}, {ResumeEntry(kLocalResume)}, {kResumeEntryRemoved}}},
      // /norestart: the deployment tool restarts Windows; setup goes on and says 3010.
      {"/norestart: an installer's 3010", Installing(kNeedsRestartA, 3010), "/s /norestart",
       {3010, {kEnd3010}, {kSkipped, Started(kProduct + " /quiet /norestart")}, {Started(kRestart), kAnyResumeEntry}}},
      {"/norestart: an installer's 5100", Installing(kNeedsRestartA, 5100), "/s /NoRestart",
       {3010, {kEnd3010}, {kSkipped, Started(kProduct + " /quiet /NoRestart")}, {Started(kRestart), kAnyResumeEntry}}},
      {"/norestart: a restart before the installation", WithXml(Machine(), Medium(kRestartBeforeInstall)),
       "/s /norestart",
       {3010, {kBeforeInstallReason, kEnd3010}, {kSkipped, Started(kProduct + " /quiet /norestart")},
        {Started(kRestart), kAnyResumeEntry}}},
      {"/norestart: a pending restart in an interactive run", PendingRename(WithXml(Machine(), Medium(""))),
       "/norestart",
       {3010, {kPendingReason, kEnd3010}, {kSkipped, Started(kProduct + " /norestart")},
        {Started(kRestart), kAnyResumeEntry}}},
      {"/norestart: the pending restart after the dialog's installation",
       PendingRename(WithDialogOk(Installing(kNeedsRestartA, 0))), "/norestart",
       {3010, {kPendingReason, kEnd3010}, {kSkipped, Started(kProduct + " /norestart")}, {Started(kRestart)}}},
      {"/norestart: a prerequisite's restart text in a silent run", BuiltInAsksForRestart(Machine()), "/s /norestart",
       {3010, {kEnd3010}, {kSkipped, Started(kProduct + " /quiet /norestart")}, {Started(kLoopRestart)}}},
      {"/norestart: a prerequisite's restart text in the dialog", BuiltInAsksForRestart(Machine()), "/norestart",
       {3010, {kEnd3010}, {kSkipped, Started(kProduct + " /norestart")}, {Started(kLoopRestart)}}},
      {"/norestart: a failure is still a failure", Installing(kNeedsRestartA, 1), "/s /norestart",
       {1603, {"INFO: (ExitInstance) Setup is ending with exit code 1603 (the installation failed)."}, {}, {}}},
      // A silent run asks nobody: it restarts, and the resumed run is silent too.
      {"silent: a restart before the installation", WithXml(Machine(), Medium(kRestartBeforeInstall)), "/s",
       {1641, {kBeforeInstallReason, "INFO: (RestartForResume) " + kQuestion}, {ResumeEntry(kLocalResume), Started(kRestart)}, {}}},
      {"silent: a restart before the installation from the network",
       FromTheNetwork(WithXml(Machine(), Medium(kRestartBeforeInstall))), "/s",
       {1641, {"INFO: (RestartForResume) " + kQuestion},
        {ResumeEntry("\"C:\\Temp\\Linkwait.exe\" \"\\\\server\\media\\Setup.exe\" /s \"0\""), Started(kRestart)}, {}}},
      {"interactive: the restart question before the installation is still asked",
       WithAnswers(WithXml(Machine(), Medium(kRestartBeforeInstall)), {1}), "",
       {1641, {kBeforeInstallReason}, {ResumeEntry("\"C:\\Media\\Setup.exe\""), Started(kRestart)}, {}, 1}},
      // The dialog's restart question: No ends the run without the product; Yes
      // restarts without a resume entry.
      {"interactive: the restart text answered No", WithAnswers(BuiltInAsksForRestart(Machine()), {7}), "",
       {1602, {"INFO: (ExitInstance) Setup is ending with exit code 1602 (the user cancelled the installation)."}, {},
        {Started(kProduct), Started(kLoopRestart)}, 1}},
      {"interactive: the restart text answered Yes", WithAnswers(BuiltInAsksForRestart(Machine()), {6}), "",
       {1641,
        {"INFO: (ExitInstance) Setup is ending with exit code 1641 (setup restarted Windows and does not go on by "
         "itself after the logon)."},
        {Started(kLoopRestart)}, {kAnyResumeEntry}, 1}},
      {"a pending restart left for later says why", PendingRename(WithXml(Machine(), Medium(""))), "/s",
       {3010, {kPendingReason, kEnd3010}, {Started(kProduct + " /quiet")}, {}}},
  };
  namespace fs = std::filesystem;
  fs::path records = fs::temp_directory_path() / ("restart-run-records-" + std::to_string(::getpid()));
  fs::remove_all(records);
  fs::create_directories(records);
  std::vector<fs::path> kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupRun run = whole_run::RunSetup(c.profile, c.arguments);
    Check(run, c.expected);
    // The run record says the same exit code; a run that restarted Windows still has one.
    ASSERT_TRUE(run.record.is_object()) << "a run record that parses";
    EXPECT_EQ(run.record["exitCode"], c.expected.exitCode);
    kept.push_back(records / (std::to_string(kept.size()) + ".json"));
    std::ofstream(kept.back()) << run.record.dump();
  }
  // Every row's record has the form its schema gives.
  EXPECT_EQ(RunRecordSchemaErrors(kept), "");
  fs::remove_all(records);
}

// A second copy is refused before it looks at anything of the installation that the
// first copy runs: the resume entry and what is kept beside it stay as they are.
TEST(RestartRuns, ASecondCopyLeavesTheResumeStateAlone) {
  json profile = WithXml(Machine(), Medium("", RequiredPrerequisite("A")));
  profile["otherCopiesRunning"] = 1;
  profile["registry"] = json::array(
      {{{"key", "HKCU\\" + kRunKey}, {"values", {{kResumeName, kLocalResume}}}},
       {{"key", "HKCU\\" + kStateKey},
        {"values", {{"ResumeRestartedFor", {{"type", "multi_sz"}, {"data", {"A"}}}}, {"ResumeWrittenAt", "1"}}}}});
  SetupRun run = whole_run::RunSetup(profile, "/s");
  Check(run, {1618, {}, {}, {{{"event", "registryDeleteValue"}}, {{"event", "registrySet"}}}});
}

// One installation over several runs: each prerequisite may restart Windows once. A
// restart for A, then one for B, then A asks again: the third run ends with 1603.
TEST(RestartRuns, TheLoopGuardCountsEveryPrerequisiteOfTheInstallation) {
  const std::string xml = Medium("", RequiredPrerequisite("A") + RequiredPrerequisite("B"));
  json first = WithXml(Machine(), xml);
  WithInstaller(first, "A", 3010);
  WithInstaller(first, "B", 0);
  SetupRun run = whole_run::RunSetup(first, "/s");
  Check(run, {1641, {"INFO: (RestartForResume) " + kQuestion}, {ResumeEntry(kLocalResume)}, {}});

  json second = Later(whole_run::AfterRun(first, run), 1, true);
  WithInstaller(second, "A", 0);
  WithInstaller(second, "B", 3010);
  run = whole_run::RunSetup(second, "/s");
  Check(run, {1641, {}, {ResumeEntry(kLocalResume), Started(kRestart)}, {}});

  json third = Later(whole_run::AfterRun(second, run), 2, true);
  third["registry"].erase(std::remove_if(third["registry"].begin(), third["registry"].end(),
                                         [](const json& key) { return key.at("key") == "HKLM\\SOFTWARE\\A"; }),
                          third["registry"].end());
  WithInstaller(third, "A", 3010);
  run = whole_run::RunSetup(third, "/s");
  Check(run, {1603, {kRefused}, {kResumeEntryRemoved}, {Started(kRestart), kAnyResumeEntry}});
}

// The entry counts only when Windows restarted after it was written: a run by hand
// while the entry waits for the next logon is a new installation, which may restart
// for A again; and whatever a run does, it leaves no older entry behind.
TEST(RestartRuns, OnlyARestartMakesARunTheResumedOne) {
  json first = Installing(Medium("", RequiredPrerequisite("A")), 3010);
  SetupRun run = whole_run::RunSetup(first, "/s");
  ASSERT_EQ(run.exitCode, 1641);

  SetupRun byHand = whole_run::RunSetup(Later(whole_run::AfterRun(first, run), 1, false), "/s");
  Check(byHand, {1641, {}, {ResumeEntry(kLocalResume), Started(kRestart)}, {}});

  json resumed = Later(whole_run::AfterRun(first, run), 1, true);
  WithInstaller(resumed, "A", 0);
  SetupRun pending = whole_run::RunSetup(PendingRename(resumed), "/s");
  Check(pending, {3010, {kPendingReason}, {kResumeEntryRemoved, Started(kProduct + " /quiet")}, {kAnyResumeEntry}});
}

// Interactive: the run that would restart for A a second time says so before asking.
// The resumed interactive run finds a restart still pending after its installation: it
// cannot restart for that (the loop guard), so it does not ask; the restart is left to
// whoever comes next, and the run ends with 3010.
TEST(RestartRuns, TheResumedRunDoesNotAskForAPendingRestartItWouldNotTake) {
  json first = WithDialogOk(WithAnswers(Installing(Medium("", RequiredPrerequisite("A")), 3010), {1}));
  SetupRun run = whole_run::RunSetup(first, "");
  ASSERT_EQ(run.exitCode, 1641);

  json resumed = WithAnswers(Later(whole_run::AfterRun(first, run), 1, true), {6});
  WithInstaller(resumed, "A", 0);
  SetupRun again = whole_run::RunSetup(PendingRename(resumed), "");
  Check(again, {3010, {kPendingReason}, {}, {Started(kRestart), kAnyResumeEntry}, 0});
}

TEST(RestartRuns, TheLoopGuardDecidesBeforeTheQuestion) {
  json first = WithDialogOk(WithAnswers(Installing(Medium("", RequiredPrerequisite("A")), 3010), {1}));
  SetupRun run = whole_run::RunSetup(first, "");
  Check(run, {1641, {}, {ResumeEntry("\"C:\\Media\\Setup.exe\"")}, {}, 1});

  json resumed = Later(whole_run::AfterRun(first, run), 1, true);
  SetupRun again = whole_run::RunSetup(resumed, "");
  Check(again, {1603, {kRefused}, {}, {Started(kRestart)}, 0});
}

}  // namespace
