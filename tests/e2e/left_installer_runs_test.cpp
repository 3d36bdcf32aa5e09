// Whole runs of the Linux setup after an earlier run was ended while its installer ran
// on: setup's record of the installer it waits for, and what the next run makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "whole_run.h"

namespace {

using nlohmann::json;
using whole_run::Machine;
using whole_run::Medium;
using whole_run::RequiredPrerequisite;
using whole_run::SetupRun;
using whole_run::WithInstaller;

const std::string kStateKey = "HKCU\\Software\\Ostra\\Setup Wrapper";
const std::string kIdName = "InstallerProcessId";
const std::string kCreationName = "InstallerCreationTime";
// 2011-07-14 08:58:00 UTC, a few minutes before the run starts.
constexpr std::uint64_t kEarlier = 129551818800000000ull;
constexpr std::uint32_t kLeftId = 4242;
const std::string kLeftInstaller = "C:\\Media\\A.exe";
const std::string kWaiting =
    "INFO: (WaitForInstallerLeftByEarlierRun) Waiting for the installation that an earlier run left running (process "
    "4242) to end.";
const std::string kEnded =
    "INFO: (WaitForInstallerLeftByEarlierRun) The installation that an earlier run left running (process 4242) has "
    "ended.";
const std::string kStopped =
    "ERROR: (WaitForInstallerLeftByEarlierRun) The installation that an earlier run left running (process 4242) did "
    "not end within 1 minutes and was stopped.";
const std::string kProduct = "msiexec.exe /i \"C:\\Media\\product.msi\" /quiet";

// A required prerequisite A on the medium, whose installer ends with 0 and installs it.
json MediumWithA(const std::string& productSettings = "") {
  json profile = Machine();
  whole_run::WithXml(profile, Medium(productSettings, RequiredPrerequisite("A")));
  WithInstaller(profile, "A", 0);
  return profile;
}

// Setup's record of the installer it waited for, as an ended run left it.
json WithRecord(json profile, std::uint32_t id, std::uint64_t creationTime) {
  profile["registry"].push_back({{"key", kStateKey},
                                 {"values",
                                  {{kIdName, {{"type", "dword"}, {"data", id}}},
                                   {kCreationName, {{"type", "qword"}, {"data", creationTime}}}}}});
  return profile;
}

// A process that already runs: `program` with `id`, created at `creationTime`, ending
// after `minutes`; A's installer installs A when it ends.
json WithRunning(json profile, const std::string& program, std::uint64_t creationTime, int minutes) {
  json process = {{"id", kLeftId}, {"program", program}, {"creationTime", creationTime},
                  {"runMilliseconds", minutes * 60000}};
  if (program == kLeftInstaller) {
    process["effects"] = {{{"setValue", {{"key", "HKLM\\SOFTWARE\\A"}, {"name", "Installed"}, {"value", 1}}}}};
  }
  profile["runningProcesses"].push_back(process);
  return profile;
}

// The index of the first journal event that holds `pattern`; the journal's size when none does.
std::size_t IndexOf(const SetupRun& run, const json& pattern) {
  for (std::size_t i = 0; i < run.journal.size(); ++i) {
    SetupRun one;
    one.journal = {run.journal[i]};
    if (one.Journaled(pattern)) return i;
  }
  return run.journal.size();
}

std::size_t LineOf(const SetupRun& run, const std::string& line) {
  return static_cast<std::size_t>(std::find(run.log.begin(), run.log.end(), line) - run.log.begin());
}

json Started(const std::string& commandLine) { return {{"event", "processStart"}, {"commandLine", commandLine}}; }
const json kStartOfA = Started(kLeftInstaller);
const json kLeftEnded = {{"event", "processEnd"}, {"program", kLeftInstaller}};
const json kRecordRemoved = {{"event", "registryDeleteValue"}, {"name", kIdName}};

// What a run makes of a record: the installer it names is waited for only while it is
// the same process (its id and its creation time), and only up to the time-out; the
// record is gone afterwards in every case.
TEST(LeftInstallerRuns, ARecordedInstallerIsWaitedForOnlyWhileItIsTheSameProcess) {
  struct Case {
    const char* what;
    json profile;
    std::vector<std::string> lines;  // in this order
    bool endedFirst;                 // the left installer ended (or was stopped) before A's detection
    bool startsA;                    // the run starts A's installer itself
  };
  const Case cases[] = {
      {"the recorded installer still runs", WithRunning(WithRecord(MediumWithA(), kLeftId, kEarlier), kLeftInstaller, kEarlier, 10),
       {kWaiting, kEnded}, true, false},
      {"no process has the recorded id", WithRecord(MediumWithA(), kLeftId, kEarlier), {}, false, true},
      {"another process has the recorded id now",
       WithRunning(WithRecord(MediumWithA(), kLeftId, kEarlier), "C:\\Windows\\system32\\notepad.exe", kEarlier + 1, 600),
       {}, false, true},
      {"the recorded installer outlives the time-out",
       WithRunning(WithRecord(MediumWithA("<InstallerTimeoutMinutes>1</InstallerTimeoutMinutes>"), kLeftId, kEarlier),
                   kLeftInstaller, kEarlier, 20),
       {kWaiting, kStopped}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SetupRun run = whole_run::RunSetup(c.profile, "/s");
    bool ok = run.exitCode == 0;
    EXPECT_EQ(run.exitCode, 0) << "the run ends as usual";
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = LineOf(run, line);
      ok = ok && found < run.log.size() && found >= at;
      EXPECT_LT(found, run.log.size()) << line;
      EXPECT_GE(found, at) << line;
      at = found;
    }
    if (c.lines.empty()) {
      const bool mentioned = std::any_of(run.log.begin(), run.log.end(), [](const std::string& line) {
        return line.find("WaitForInstallerLeftByEarlierRun") != std::string::npos;
      });
      ok = ok && !mentioned;
      EXPECT_FALSE(mentioned) << "a stale record is removed silently";
    }
    // The record is read and removed before the first detection, which reads A's value.
    const std::size_t removed = IndexOf(run, kRecordRemoved);
    const std::size_t product = IndexOf(run, Started(kProduct));
    ok = ok && removed < product && product < run.journal.size();
    EXPECT_LT(removed, product);
    EXPECT_LT(product, run.journal.size()) << "the product is installed";
    const std::size_t leftEnded = IndexOf(run, kLeftEnded);
    ok = ok && (leftEnded < removed) == c.endedFirst;
    EXPECT_EQ(leftEnded < removed, c.endedFirst) << "the left installer ended before the run went on";
    ok = ok && run.Journaled(kStartOfA) == c.startsA;
    EXPECT_EQ(run.Journaled(kStartOfA), c.startsA) << "A's installer started by this run";
    if (!ok) run.Print();
  }
}

// Around every installer it waits for, setup keeps the record of its process: written
// once it has started, removed once it has ended, whether it succeeded, failed or was
// stopped at the time limit (a failure of the required B ends the run).
TEST(LeftInstallerRuns, TheRecordIsKeptWhileEachWaitedInstallerRuns) {
  struct Case {
    const char* what;
    json b;  // B's installer
  } cases[] = {
      {"B fails", {{"exitCode", 1603}}},
      {"B is stopped at the time limit", {{"exitCode", 0}, {"runMilliseconds", 2 * 60000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json profile = Machine();
    whole_run::WithXml(profile, Medium("<InstallerTimeoutMinutes>1</InstallerTimeoutMinutes>",
                                       RequiredPrerequisite("A") + RequiredPrerequisite("B")));
    WithInstaller(profile, "A", 0);
    profile["programs"]["C:\\Media\\B.exe"] = c.b;
    const SetupRun run = whole_run::RunSetup(profile, "/s");
    std::vector<std::string> order;
    for (const json& event : run.journal) {
      const std::string kind = event.value("event", "");
      const std::string name = event.value("name", "");
      if (kind == "processStart" && event.value("started", false)) {
        order.push_back("start " + event.value("commandLine", ""));
      } else if (kind == "processEnd") {
        order.push_back("end " + event.value("program", ""));
      } else if ((kind == "registrySet" || kind == "registryDeleteValue") &&
                 (name == kIdName || name == kCreationName)) {
        order.push_back(kind + " " + name);
      }
    }
    std::vector<std::string> expected;
    for (const std::string installer : {"A", "B"}) {
      const std::string path = "C:\\Media\\" + installer + ".exe";
      expected.insert(expected.end(), {"start " + path, "registrySet " + kIdName,
                                       "registrySet " + kCreationName, "end " + path,
                                       "registryDeleteValue " + kIdName, "registryDeleteValue " + kCreationName});
    }
    EXPECT_EQ(run.exitCode, 1603);
    EXPECT_EQ(order, expected);
    // The record names the process that was started.
    std::uint32_t recorded = 0;
    for (const json& event : run.journal) {
      if (event.value("event", "") == "registrySet" && event.value("name", "") == kIdName) {
        recorded = event["value"]["data"].get<std::uint32_t>();
      }
    }
    EXPECT_NE(recorded, 0u);
    if (order != expected) run.Print();
  }
}

// A copy refused as the second one leaves the running copy's record alone.
TEST(LeftInstallerRuns, ASecondCopyLeavesTheRecordAlone) {
  json profile = WithRunning(WithRecord(MediumWithA(), kLeftId, kEarlier), kLeftInstaller, kEarlier, 10);
  profile["otherCopiesRunning"] = 1;
  const SetupRun run = whole_run::RunSetup(profile, "/s");
  EXPECT_EQ(run.exitCode, 1618);
  EXPECT_FALSE(run.Journaled(kRecordRemoved));
  EXPECT_FALSE(run.Journaled(kLeftEnded)) << "not waited for";
}

}  // namespace
