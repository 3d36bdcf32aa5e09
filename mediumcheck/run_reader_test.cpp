// The reading of a dry run: each prerequisite's state comes from the typed members of
// setup's run record, and the wording of the log changes nothing but the log text the
// report shows.
#include "run_reader.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// An entry of the run record with the members the reader looks at. What a test does not give stays
// null, which Text() reads as an empty string, just as it reads a missing member. The name serves
// as the identifier too; `reason` and `detection` start as null and a test sets them afterwards.
json Entry(const char* name, json state, json outcome = nullptr, json installerNotStarted = nullptr,
           json message = nullptr, json commands = json::array()) {
  return {{"name", name},           {"source", "xml"},      {"identifier", name},
          {"state", state},         {"reason", nullptr},    {"detection", nullptr},
          {"commands", commands},   {"installerNotStarted", installerNotStarted},
          {"outcome", outcome},     {"message", message}};
}

// `exitCode` and `startError` are JSON values so that null can stand for "no code". The reader
// looks at `startError` only when `started` is false, and at `exitCode` only when the command
// started and was waited for. `end` repeats `start`.
json Command(const char* commandLine, bool started, bool waited, json exitCode, json startError, const char* start) {
  return {{"commandLine", commandLine}, {"started", started},     {"waited", waited}, {"exitCode", exitCode},
          {"startError", startError},   {"start", start},         {"end", start}};
}

// `commands` are the record's own, beside those inside an entry or the product step. The exit
// meaning and the XML file are fixed texts that the tests look for in the MachineRun.
json Record(json prerequisites, json commands = json::array(), json product = nullptr) {
  return {{"schemaVersion", 1}, {"prerequisites", prerequisites}, {"commands", commands},
          {"restarts", json::array()}, {"product", product}, {"exitCode", 0}, {"exitMeaning", "the run finished"}, {"xmlFile", "malformed"}};
}

TEST(RunReader, EachPrerequisiteStateComesFromTheRecordsMembers) {
  json present = Entry("Present", "present");
  present["detection"] = "found by REGISTRYCHECK";
  json elsewhere = Entry("Elsewhere", "notApplicable");
  elsewhere["reason"] = "it is for the architecture ia64";
  json skipped = Entry("Skipped", "skipped");
  skipped["reason"] = "its SkipInSilentMode option is 1";
  // "notVerified" has no branch of its own in OutcomeOf, so the entry falls to the last one:
  // Installs, with the detection's text as its detail.
  json installed = Entry("Installed", "missing", "notVerified");
  installed["detection"] = "not found by FILECHECK";
  // In the last two cases `installerNotStarted` decides before the outcome: "stillMissing" and
  // "failed" alone would give Fails, but OutcomeOf tests noEntryFits and checksumDiffers first.
  // The two-line message of "Fails" comes back with a space for its line break, as OneLine makes
  // it.
  struct Case {
    json entry;
    PrerequisiteState state;
    std::string detail;
  } cases[] = {
      {present, PrerequisiteState::Present, "found by REGISTRYCHECK"},
      {elsewhere, PrerequisiteState::NotApplicable, "it is for the architecture ia64"},
      {skipped, PrerequisiteState::Skipped, "its SkipInSilentMode option is 1"},
      {installed, PrerequisiteState::Installs, "not found by FILECHECK"},
      {Entry("Restarts", "missing", "restartStarted"), PrerequisiteState::Installs, "installed; asks for a restart"},
      {Entry("Fails", "missing", "failed", nullptr, "Unable to install x.\nDo you want to continue?"),
       PrerequisiteState::Fails, "Unable to install x. Do you want to continue?"},
      {Entry("Stays", "missing", "stillMissing", nullptr, "It is still missing."), PrerequisiteState::Fails,
       "It is still missing."},
      {Entry("NoFit", "missing", "stillMissing", "noEntryFits"), PrerequisiteState::NothingInstalls,
       "missing, and no installer entry fits this machine (language, architecture, system, warning option)"},
      {Entry("Changed", "missing", "failed", "checksumDiffers", "The installer was changed."),
       PrerequisiteState::Refused, "The installer was changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry["name"].get<std::string>());
    // ReadRunRecord appends, so a fresh run makes prerequisite 0 the case's own entry.
    MachineRun run;
    ReadRunRecord(Record(json::array({c.entry})), run);
    ASSERT_EQ(run.prerequisites.size(), 1u);
    EXPECT_EQ(run.prerequisites[0].name, c.entry["name"]);
    EXPECT_EQ(StateName(run.prerequisites[0].state), std::string(StateName(c.state)));
    EXPECT_EQ(run.prerequisites[0].detail, c.detail);
  }
}

TEST(RunReader, CommandsComeInTheOrderTheyStartedWithWhoseStepTheyBelongTo) {
  // 4294967295 is 0xFFFFFFFF, which CommandOf casts to a signed 32-bit number and shows as -1.
  // b.exe did not start, so its result is the start error, "error 2", and its null exit code is
  // not looked at.
  json twin = Entry("Twin", "missing", "failed", nullptr, "Unable to install.",
                    json::array({Command("a.exe", true, true, 4294967295u, nullptr, "2011-07-14T09:03:28"),
                                 Command("b.exe", false, false, nullptr, 2, "2011-07-14T09:03:29")}));
  json product = {{"commands", json::array({Command("msiexec.exe /i p.msi", true, true, 0, nullptr,
                                                     "2011-07-14T09:03:31")})}};
  // It starts at second 30, between b.exe at 29 and the product's installer at 31, though the
  // record keeps it in another list: the expected order follows the times, not the lists.
  json restart = json::array({Command("shutdown.exe /r", true, false, nullptr, nullptr, "2011-07-14T09:03:30")});
  MachineRun run;
  // The notApplicable Twin comes first, so the one with commands has index 1, which is the
  // `outcome` expected of a.exe and b.exe; their name alone could not tell which entry they belong
  // to. Commands outside a prerequisite have -1.
  ReadRunRecord(Record(json::array({Entry("Twin", "notApplicable"), twin}), restart, product), run);
  ASSERT_EQ(run.prerequisites.size(), 2u) << "two of one name stay apart";
  struct Expected {
    const char* commandLine;
    bool started;
    const char* result;
    const char* prerequisite;
    int outcome;
  } expected[] = {{"a.exe", true, "exit code -1", "Twin", 1},
                  {"b.exe", false, "error 2", "Twin", 1},
                  {"shutdown.exe /r", true, "not waited for", "", -1},
                  {"msiexec.exe /i p.msi", true, "exit code 0", "(the product)", -1}};
  ASSERT_EQ(run.commands.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].commandLine);
    EXPECT_EQ(run.commands[i].commandLine, expected[i].commandLine);
    EXPECT_EQ(run.commands[i].started, expected[i].started);
    EXPECT_EQ(run.commands[i].result, expected[i].result);
    EXPECT_EQ(run.commands[i].prerequisite, expected[i].prerequisite);
    EXPECT_EQ(run.commands[i].outcome, expected[i].outcome);
  }
  // ASSERT ends the test when no product command was read, before the next line dereferences it.
  ASSERT_TRUE(run.product);
  EXPECT_EQ(run.product->commandLine, "msiexec.exe /i p.msi");
  EXPECT_EQ(run.exitMeaning, "the run finished");
  EXPECT_EQ(run.xmlFile, "malformed");
}

// The same run told by a log in other words, or by no story at all, is the same run:
// only the log text the report shows differs.
TEST(RunReader, TheLogsWordingChangesNothingButTheLogText) {
  json present = Entry("Sample Runtime", "present");
  present["detection"] = "found by REGISTRYCHECK";
  json installed = Entry("Sample Tools", "missing", "notVerified", nullptr, nullptr,
                         json::array({Command("msiexec.exe /i t.msi /qn", true, true, 0, nullptr,
                                              "2011-07-14T09:03:28")}));
  const json record = Record(json::array({present, installed}));
  // The run's exit code comes from this event; ReadRunRecord does not read the record's own
  // `exitCode`.
  const std::vector<std::string> journal = {R"({"event":"programEnd","exitCode":0})"};
  const std::vector<std::vector<std::string>> logs = {
      {"INFO: (RunStory) Prerequisite Sample Runtime was found by REGISTRYCHECK.",
       "INFO: (RunStory) Prerequisite Sample Runtime is present.",
       "INFO: (InstallPrerequisitesSilently) Installing prerequisite Sample Tools",
       "INFO: (RunStory) Ran [msiexec.exe /i t.msi /qn]: exit code 0.",
       "INFO: (RunStory) Prerequisite Sample Tools: its installation step ended without error.",
       "INFO: (ExitInstance) Setup is ending with exit code 0 (the run finished)."},
      {"INFO: (RunStory) Detected Sample Runtime (REGISTRYCHECK); nothing to do.",
       "INFO: (InstallPrerequisitesSilently) Now setting up Sample Tools",
       "INFO: (RunStory) msiexec.exe /i t.msi /qn returned 0",
       "INFO: (ExitInstance) Exit code 0: the run finished"},
      {},
  };
  std::vector<MachineRun> runs;
  for (const auto& log : logs) {
    // ReadRun adds to the run it is given, so each log needs its own; a shared one would pile up
    // the prerequisites and commands of all three.
    runs.emplace_back();
    ReadRun({log, {record}, journal}, runs.back());
  }
  // Run 0 is what the others are measured against, so the loop starts at 1.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(runs[i].prerequisites.size(), runs[0].prerequisites.size());
    for (std::size_t p = 0; p < runs[0].prerequisites.size(); ++p) {
      EXPECT_EQ(runs[i].prerequisites[p].name, runs[0].prerequisites[p].name);
      EXPECT_EQ(runs[i].prerequisites[p].state, runs[0].prerequisites[p].state);
      EXPECT_EQ(runs[i].prerequisites[p].detail, runs[0].prerequisites[p].detail);
    }
    ASSERT_EQ(runs[i].commands.size(), runs[0].commands.size());
    EXPECT_EQ(runs[i].commands[0].result, runs[0].commands[0].result);
    EXPECT_EQ(runs[i].exitCode, runs[0].exitCode);
    EXPECT_EQ(runs[i].exitMeaning, runs[0].exitMeaning);
    EXPECT_EQ(runs[i].xmlFile, runs[0].xmlFile);
  }
  // The loop only shows that the runs agree with each other; these fixed values would catch all
  // three being wrong in the same way.
  EXPECT_EQ(runs[0].prerequisites[1].state, PrerequisiteState::Installs);
  EXPECT_EQ(runs[0].exitCode, 0);
  // Two of the second log's four entries have the origin RunStory and are dropped; those of
  // InstallPrerequisitesSilently and ExitInstance are kept.
  EXPECT_EQ(runs[1].logMessages.size(), 2u) << "the log's own lines stay as text; the story is the record's";
}

}  // namespace
