// medium-check as a deployment engineer runs it: on the sample medium, on media with one
// mistake of each kind, with the user's own machine profile, and writing checksums. The
// JSON report is read for the key facts; the other formats for their landmarks.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine_profiles.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the medium-check program as a child process on fixture media, on changed copies and on
// small media written on the spot, and checks its exit code, its reports and the files it leaves.
// Check goes through the shell and collects the exit code and both output streams. CheckJson adds
// the parsed report, which Machine, Commands and FindingKeys look into. The tests expect 0 for a
// medium without errors, 1 when errors are found and 2 when the call itself is refused. Tests that
// change a medium work in a Scratch folder, which the caller removes.
const fs::path kFixtures = RUVUVARA_FIXTURES_DIR "/media";

struct CheckRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps line breaks and bytes outside UTF-8 as they are, which the byte-for-byte
// comparisons need. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives an empty folder, deleting what an earlier call with the same name left. Two folders in use
// at once therefore need different names, and "run" is taken by Check.
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("medium-check-test-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs medium-check with `arguments` (already quoted for the shell), started by
// `launcher` when one is given ("taskset -c 0 ").
CheckRun Check(const std::string& arguments, const std::string& launcher = "") {
  fs::path dir = Scratch("run");
  std::string command = launcher + "'" RUVUVARA_MEDIUM_CHECK_PROGRAM "' " + arguments + " >'" + (dir / "out").string() +
                        "' 2>'" + (dir / "err").string() + "'";
  int status = std::system(command.c_str());
  CheckRun run{WEXITSTATUS(status), ReadFile(dir / "out"), ReadFile(dir / "err")};
  fs::remove_all(dir);
  return run;
}

// The result is the printed report with the process's exit code stored in it as "exitCode", so one
// object answers for both. `more` is appended to the command line as it stands and must already be
// quoted for the shell.
json CheckJson(const fs::path& medium, const std::string& more = "") {
  CheckRun run = Check("'" + medium.string() + "' --format json " + more);
  // The last argument turns exceptions off: output that is no JSON gives a discarded value. The
  // test is then marked as failed and the caller goes on with an object that holds the exit code
  // alone.
  json report = json::parse(run.out, nullptr, false);
  if (report.is_discarded()) {
    ADD_FAILURE() << "the report is no JSON: " << run.err;
    report = json::object();
  }
  report["exitCode"] = run.exitCode;
  return report;
}

const json& Machine(const json& report, const std::string& id) {
  for (const auto& machine : report["machines"]) {
    if (machine["id"] == id) return machine;
  }
  // A machine with every member empty, so that the checks after this one fail and
  // the cases after it still run.
  static const json kNone = {{"exitCode", nullptr},   {"title", nullptr},       {"prerequisites", json::array()},
                             {"commands", json::array()}, {"product", {{"commandLine", nullptr}}},
                             {"restart", {{"asked", nullptr}}}, {"log", json::array({nullptr})}};
  ADD_FAILURE() << "no machine " << id;
  return kNone;
}

// Keeps the report's order and repeats. Comparing the whole list thus also catches an extra
// command or one run out of turn.
std::vector<std::string> Commands(const json& machine) {
  std::vector<std::string> lines;
  for (const auto& c : machine["commands"]) lines.push_back(c["commandLine"]);
  return lines;
}

// The findings as "code file:line" texts, with the line left out when it is 0.
std::vector<std::string> FindingKeys(const json& report) {
  std::vector<std::string> keys;
  for (const auto& f : report["findings"]) {
    std::string key = f["code"].get<std::string>() + " " + f["file"].get<std::string>();
    if (!f["line"].is_null()) key += ":" + std::to_string(f["line"].get<int>());
    keys.push_back(key);
  }
  return keys;
}

// Compares whole keys, so a finding with the right code on another line does not count: ":5" is
// not found in ":50".
bool Has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(MediumCheck, TheSampleMediumPassesCleanAndEachMachineShowsWhatItsRunDoes) {
  json report = CheckJson(RUVUVARA_SAMPLE_MEDIUM);
  EXPECT_EQ(report["exitCode"], 0);
  EXPECT_TRUE(report["findings"].empty()) << report["findings"].dump(2);
  EXPECT_EQ(report["ready"], true);
  ASSERT_EQ(report["machines"].size(), 13u);
  // Every system but Server 2003 (which lacks MSXML 6) installs both prerequisites and
  // the product; each is listed with the systems it is.
  for (const auto& machine : report["machines"]) {
    SCOPED_TRACE(machine["id"].get<std::string>());
    EXPECT_FALSE(machine["group"].get<std::string>().empty());
    if (machine["id"] == "2003-sp2-x64") continue;
    EXPECT_EQ(machine["exitCode"], 0);
    EXPECT_EQ(Commands(machine).size(), 3u);
  }
  EXPECT_EQ(Machine(report, "10-x64")["group"], "Windows 8.1 to 11 and Server 2012 R2 to 2022 (setup is told 6.2)");
  EXPECT_EQ(Machine(report, "7-sp1-x64")["group"], Machine(report, "2008-r2-x64")["group"]);

  const json& seven = Machine(report, "7-sp1-x64");
  EXPECT_EQ(seven["exitCode"], 0);
  EXPECT_EQ(Commands(seven), (std::vector<std::string>{
                                 R"(msiexec.exe /i "C:\Medium\prerequisites\SampleRuntime.msi" /qn)",
                                 R"(msiexec.exe /i "C:\Medium\prerequisites\SampleTools.msi" /qn)",
                                 R"(msiexec.exe /i "C:\Medium\SampleProduct.msi" /quiet)"}));
  EXPECT_EQ(seven["product"]["commandLine"], R"(msiexec.exe /i "C:\Medium\SampleProduct.msi" /quiet)");
  EXPECT_EQ(seven["restart"]["asked"], false);

  // Server 2003 ships without MSXML 6 and the medium carries no package for it.
  const json& server2003 = Machine(report, "2003-sp2-x64");
  EXPECT_EQ(server2003["exitCode"], 1633);
  EXPECT_EQ(server2003["log"].back(), "INFO: (ExitInstance) Setup is ending with exit code 1633 (this system is not supported).");

  const json& matrix = report["matrix"];
  EXPECT_EQ(matrix["Sample Runtime"]["xp-sp3-x86"], "installs");
  EXPECT_EQ(matrix["Sample Runtime"]["2003-sp2-x64"], "refused");
  EXPECT_EQ(matrix["Microsoft XML Core Services (MSXML) 6"]["vista-sp2-x86"], "present");
}

// The lines a run on Windows 7 SP1 x64 shows, as its expectation file lists them: the
// prerequisites found missing, every command in order, the resume entry, the exit.
std::vector<std::string> WhatTheRunOnWindows7x64Does(const json& seven) {
  std::vector<std::string> seen;
  // Missing as the run record has it: each state the matrix gives a prerequisite that
  // was found missing.
  for (const auto& p : seven["prerequisites"]) {
    const std::string state = p["state"];
    if (state == "installs" || state == "fails" || state == "nothing installs") {
      seen.push_back("missing: " + p["name"].get<std::string>());
    }
  }
  for (const auto& command : Commands(seven)) seen.push_back("runs: " + command);
  const std::string resume = seven["restart"]["resumeCommand"];
  if (!resume.empty()) seen.push_back("resume: " + resume);
  seen.push_back("ends: " + std::to_string(seven["exitCode"].get<int>()) + " (" +
                 seven["exitMeaning"].get<std::string>() + ")");
  return seen;
}

std::vector<std::string> ExpectedLines(const fs::path& file) {
  std::vector<std::string> expected;
  std::ifstream lines(file);
  EXPECT_TRUE(lines) << file;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  }
  return expected;
}

// Setup under another name reads the configuration named after it: the dry runs start
// that program, so they read the same file.
TEST(MediumCheck, ARenamedSetupReadsTheConfigurationNamedAfterIt) {
  // Setup's log and record are named after its program too, blanks made "_".
  for (const std::string name : {"Install", "My Setup"}) {
    SCOPED_TRACE(name);
    const fs::path medium = Scratch("renamed-setup");
    for (const std::string file : {name + ".exe", std::string("Reqscan.dll"), std::string("Linkwait.bin"),
                                   std::string("Product.msi")}) {
      std::ofstream(medium / file);
    }
    std::ofstream(medium / (name + ".xml")) << "<Prerequisites><Product><DisplayName>P</DisplayName>"
                                               "<InstallationPath>Product.msi</InstallationPath></Product></Prerequisites>";
    json report = CheckJson(medium, "--machines 7-sp1-x64");
    EXPECT_EQ(report["exitCode"], 0);
    EXPECT_TRUE(report["findings"].empty()) << report["findings"].dump(2);
    const json& seven = Machine(report, "7-sp1-x64");
    EXPECT_EQ(seven["exitCode"], 0);
    EXPECT_EQ(seven["product"]["commandLine"], R"(msiexec.exe /i "C:\Medium\Product.msi" /quiet)");
    fs::remove_all(medium);
  }
}

// The linux build's sample medium holds the configuration and the packages only: the
// Windows programs that ship beside them come from the Windows builds.
TEST(MediumCheck, AMediumWithoutTheShippedProgramsIsNotReady) {
  json report = CheckJson(RUVUVARA_BARE_SAMPLE_MEDIUM, "--machines 7-sp1-x64");
  EXPECT_EQ(report["exitCode"], 1);
  EXPECT_EQ(report["ready"], false);
  EXPECT_EQ(FindingKeys(report), (std::vector<std::string>{"setup-program-missing Setup.exe",
                                                           "shipped-file-missing Linkwait.bin",
                                                           "shipped-file-missing Reqscan.dll"}));
  // The dry run still shows what setup would do there.
  EXPECT_EQ(Machine(report, "7-sp1-x64")["exitCode"], 0);
}

// The Windows build under Wine is held to the same lines (silent_run_wine_test.cpp),
// medium by medium.
TEST(MediumCheck, TheDryRunOnWindows7x64MatchesWhatTheWindowsBuildDoes) {
  const struct {
    fs::path medium;
    const char* expectation;
  } cases[] = {
      {RUVUVARA_SAMPLE_MEDIUM, "sample-medium-on-7-sp1-x64.txt"},
      {fs::path(RUVUVARA_TEST_MEDIA) / "catalogue", "catalogue-medium-on-7-sp1-x64.txt"},
      {fs::path(RUVUVARA_TEST_MEDIA) / "generic", "generic-medium-on-7-sp1-x64.txt"},
      {fs::path(RUVUVARA_TEST_MEDIA) / "restart", "restart-medium-on-7-sp1-x64.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expectation);
    json report = CheckJson(c.medium);
    EXPECT_EQ(report["exitCode"], 0) << report["findings"].dump(2);
    EXPECT_EQ(WhatTheRunOnWindows7x64Does(Machine(report, "7-sp1-x64")), ExpectedLines(kFixtures / c.expectation));
  }
}

// The whole check of a medium with many mistakes at once: each file's findings are of
// the codes of its mistakes, and no other. Each code's line is held by the unit tests
// (mediumcheck/findings_test.cpp), one small medium a code.
TEST(MediumCheck, EachMistakeInTheFilesIsFoundWithItsFileAndLine) {
  json report = CheckJson(kFixtures / "broken");
  EXPECT_EQ(report["exitCode"], 1);
  std::map<std::string, std::set<std::string>> codesByFile;
  for (const auto& f : report["findings"]) codesByFile[f["file"].get<std::string>()].insert(f["code"].get<std::string>());
  const std::map<std::string, std::set<std::string>> expected = {
      {"ruvuvara.ini",
       {
           "unknown-identifier",        // msxm6
           "text-too-long",             // a value past 1,023 characters
           "folder-without-backslash",  // prereqs
           "ini-xml-disagree",          // CommonFolderRelativePath, which the xml file lacks
       }},
      {"ruvuvara.xml",
       {
           "unknown-search-mechanism",     // REGCHECK
           "unknown-osarch",               // X64
           "unknown-root",                 // HKLM
           "unknown-type",                 // reg_sz
           "unknown-condition",            // GE; geq, exact case for systems; none at all
           "installer-without-extension",  // tools\setup
           "bad-checksum",                 // 1234
           "list-past-capacity",           // the 21st RegKey, the 31st Installer
           "unread-element",               // <searchMechanism>
           "comment-in-list",              // in ProductCodes, as the first RegKey
           "list-ends-early",              // a RegKey without Root
           "ini-xml-disagree",             // DisplayName, InstallationPath, PrerequisiteRelativePath
           "text-too-long",                // the product path past MAX_PATH
       }},
      {"", {"no-machine-accepted"}},  // the exact-case condition refuses all
  };
  EXPECT_EQ(codesByFile, expected);
  // Each finding says what happens and how to mend it.
  for (const auto& f : report["findings"]) {
    EXPECT_FALSE(f["message"].get<std::string>().empty());
    EXPECT_FALSE(f["fix"].get<std::string>().empty());
  }
  // The fix names what was meant.
  for (const auto& f : report["findings"]) {
    const std::string fix = f["fix"];
    const std::string message = f["message"];
    if (f["code"] == "unknown-identifier") {
      EXPECT_NE(fix.find("\"msxml6\""), std::string::npos);
    } else if (f["code"] == "unknown-condition" &&
               (message.find("\"GE\"") != std::string::npos || message.find("\"geq\"") != std::string::npos)) {
      EXPECT_NE(fix.find("\"GEQ\""), std::string::npos) << message;
    } else if (f["code"] == "unknown-root") {
      EXPECT_NE(fix.find("\"HKEY_LOCAL_MACHINE\""), std::string::npos);
    }
  }
}

TEST(MediumCheck, AFileTheParserRefusesIsNamedWithItsPlace) {
  struct Case {
    const char* medium;
    // The third row's key has no line number: the place is not known from reading the file, and
    // the finding comes from the dry runs.
    const char* key;
    const char* text;
  } cases[] = {
      {"malformed", "malformed-xml ruvuvara.xml:5", "line 5, column 5"},
      {"wrong-encoding", "encoding ruvuvara.xml:4", "not UTF-8"},
      // Well-formed for a lenient parser; the runs show that the system's parser is not.
      {"undefined-entity", "malformed-xml ruvuvara.xml", "the runs log the format message"},
  };
  for (const auto& c : cases) {
    json report = CheckJson(kFixtures / c.medium);
    EXPECT_EQ(report["exitCode"], 1) << c.medium;
    EXPECT_TRUE(Has(FindingKeys(report), c.key)) << c.medium;
    // Looks at the first finding, so the refusal by the parser has to come before any that follow
    // from it.
    EXPECT_NE(report["findings"][0]["message"].get<std::string>().find(c.text), std::string::npos) << c.medium;
    // The real runs agree: the configuration cannot be used.
    EXPECT_EQ(Machine(report, "7-sp1-x86")["exitCode"], 1619) << c.medium;
  }
}

TEST(MediumCheck, TheDryRunsFindInstallersTheMediumLacksOrThatChanged) {
  json report = CheckJson(kFixtures / "incomplete");
  EXPECT_EQ(report["exitCode"], 1);
  auto keys = FindingKeys(report);
  EXPECT_TRUE(Has(keys, R"(missing-installer common\dotnet35\dotnetfx35.exe)"));
  EXPECT_TRUE(Has(keys, R"(missing-installer prerequisites\absent\runtime.msi)"));
  // Findings of the runs stand at the entry of their prerequisite: its Name in the xml
  // file, its [Prerequisites] line in the ini file.
  EXPECT_TRUE(Has(keys, "changed-installer ruvuvara.xml:17")) << report["findings"].dump(2);
  EXPECT_TRUE(Has(keys, "prerequisite-fails ruvuvara.xml:10"));
  EXPECT_TRUE(Has(keys, "run-fails ruvuvara.ini:10"));
  for (const auto& f : report["findings"]) {
    if (f["code"] == "missing-installer" && f["file"] == R"(common\dotnet35\dotnetfx35.exe)") {
      // Windows 7 ships .NET 3.5: only the other systems need the file.
      EXPECT_NE(f["message"].get<std::string>().find("xp-sp3-x86, vista-sp2-x86, 2008-r2-x64"), std::string::npos);
      EXPECT_NE(f["fix"].get<std::string>().find(R"(prerequisites\dotnet35\dotnetfx35.exe)"), std::string::npos);
    }
  }
  const json& matrix = report["matrix"];
  EXPECT_EQ(matrix[".NET Framework v3.5"]["7-sp1-x64"], "present");
  EXPECT_EQ(matrix[".NET Framework v3.5"]["xp-sp3-x86"], "fails");
  EXPECT_EQ(matrix["Absent Runtime"]["7-sp1-x86"], "fails");
  EXPECT_EQ(matrix["Changed Tool"]["7-sp1-x86"], "refused");
  // The failed built-in prerequisite decides the exit code where it runs.
  EXPECT_EQ(Machine(report, "xp-sp3-x86")["exitCode"], 1603);
  EXPECT_EQ(Machine(report, "7-sp1-x64")["exitCode"], 0);
}

TEST(MediumCheck, AMachineOfTheUsersOwnAndSetupsArgumentsAreTriedToo) {
  fs::path dir = Scratch("machine");
  // A Windows 7 machine where the sample run-time is already installed.
  std::ofstream(dir / "office-pc.json") << R"({
    "title": "Office PC", "windows": "7-sp1", "architecture": "x86",
    "files": { "C:\\Windows\\System32\\msxml6.dll": { "version": "6.30.7601.17514" } },
    "registry": [ { "key": "HKLM\\SOFTWARE\\Ruvuvara\\SampleRuntime", "values": { "Installed": 1 } } ]
  })";
  // One whose Windows Installer asks for a restart after every package.
  std::ofstream(dir / "needs-restart.json") << R"({
    "windows": "7-sp1", "architecture": "x86",
    "files": { "C:\\Windows\\System32\\msxml6.dll": { "version": "6.30.7601.17514" } },
    "programs": { "msiexec.exe": { "exitCode": 3010 } }
  })";
  json report = CheckJson(RUVUVARA_SAMPLE_MEDIUM, "--machine '" + (dir / "office-pc.json").string() + "' --machine '" +
                                                      (dir / "needs-restart.json").string() +
                                                      "' --args 'INSTALLDIR=\"C:\\Program Files\\App\"'");
  EXPECT_EQ(report["exitCode"], 0);
  ASSERT_EQ(report["machines"].size(), 15u);
  EXPECT_EQ(Machine(report, "office-pc")["group"], "Machines of your own");
  const json& restart = Machine(report, "needs-restart");
  EXPECT_EQ(restart["exitCode"], 3010) << "a silent run leaves the restart for later";
  EXPECT_EQ(restart["restart"]["asked"], false);
  const json& office = Machine(report, "office-pc");
  EXPECT_EQ(office["title"], "Office PC");
  EXPECT_EQ(report["matrix"]["Sample Runtime"]["office-pc"], "present");
  EXPECT_EQ(report["matrix"]["Sample Tools"]["office-pc"], "installs");
  EXPECT_EQ(office["product"]["commandLine"],
            R"(msiexec.exe /i "C:\Medium\SampleProduct.msi" /quiet INSTALLDIR="C:\Program Files\App")");
  fs::remove_all(dir);
}

TEST(MediumCheck, ReportsComeAsTextMarkdownOrAFileAndBadUseEndsWithTwo) {
  CheckRun text = Check("'" RUVUVARA_SAMPLE_MEDIUM "'");
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("Prerequisites by machine"), std::string::npos);
  EXPECT_NE(text.out.find("Windows Vista SP2 x86 (vista-sp2-x86)"), std::string::npos);
  EXPECT_NE(text.out.find("0 error(s), 0 warning(s); the medium is ready"), std::string::npos);
  EXPECT_NE(text.err.find("medium-check: dry runs 13/13 done: "), std::string::npos) << "progress on stderr";
  EXPECT_NE(text.out.find("== Windows 7 and Server 2008 R2 (6.1) ==\n\nWindows 7 SP1 x86 (7-sp1-x86)"), std::string::npos)
      << "machines under the systems they are";

  fs::path dir = Scratch("formats");
  CheckRun markdown = Check("'" + (kFixtures / "broken").string() + "' --format markdown --output '" +
                            (dir / "report.md").string() + "'");
  EXPECT_EQ(markdown.exitCode, 1);
  EXPECT_TRUE(markdown.out.empty());
  std::string md = ReadFile(dir / "report.md");
  EXPECT_NE(md.find("| severity | finding"), std::string::npos);
  EXPECT_NE(md.find("| error    | unknown-root"), std::string::npos);
  EXPECT_NE(md.find("## Prerequisites by machine"), std::string::npos);

  for (const std::string& bad : {std::string("'") + (dir / "absent").string() + "'",
                                  std::string("'" RUVUVARA_SAMPLE_MEDIUM "' --format html"),
                                  std::string("'" RUVUVARA_SAMPLE_MEDIUM "' --machine '") + (dir / "none.json").string() + "'",
                                  std::string("")}) {
    CheckRun refused = Check(bad);
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("medium-check: "), std::string::npos) << bad;
  }
  fs::remove_all(dir);
}

// The runs go side by side (two at least, even on one core); the report keeps
// the machines' order, the progress counts every run once, and a machine whose run cannot
// be made leaves the others to finish.
TEST(MediumCheck, RunsSideBySideKeepTheMachinesOrderAndCountEachRunOnce) {
  fs::path dir = Scratch("side-by-side");
  std::ofstream(dir / "share.json") << R"({ "windows": "7-sp1", "shares": { "\\\\server\\media": ")" +
                                           std::string(RUVUVARA_SAMPLE_MEDIUM) + R"(" } })";
  std::ofstream(dir / "office-pc.json") << R"({ "title": "Office PC", "windows": "7-sp1", "architecture": "x86",
    "files": { "C:\\Windows\\System32\\msxml6.dll": { "version": "6.30.7601.17514" } } })";
  std::vector<std::string> ids, titles;
  for (const auto& machine : BuiltInMachines()) {
    ids.push_back(machine.id);
    titles.push_back(machine.title);
  }
  ids.insert(ids.end(), {"share", "office-pc"});
  titles.insert(titles.end(), {"share", "Office PC"});
  // One core this process may run on.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int core = 0;
  while (!CPU_ISSET(core, &allowed)) ++core;
  for (const std::string& prefix : {std::string(), "taskset -c " + std::to_string(core) + " "}) {
    SCOPED_TRACE(prefix.empty() ? "all cores" : prefix);
    const fs::path out = dir / "report.json";
    CheckRun run = Check("'" RUVUVARA_SAMPLE_MEDIUM "' --format json --output '" + out.string() + "' --machine '" +
                             (dir / "share.json").string() + "' --machine '" + (dir / "office-pc.json").string() + "'",
                         prefix);
    EXPECT_EQ(run.exitCode, 2) << "the share's run could not be made";
    json report = json::parse(ReadFile(out), nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.err;
    std::vector<std::string> reported;
    for (const auto& machine : report["machines"]) reported.push_back(machine["id"]);
    EXPECT_EQ(reported, ids);
    EXPECT_EQ(Machine(report, "share")["ran"], false);
    for (const auto& machine : report["machines"]) {
      if (machine["id"] != "share") EXPECT_EQ(machine["ran"], true) << machine["id"];
    }
    EXPECT_EQ(Machine(report, "office-pc")["exitCode"], 0);

    // "dry runs N/15 done: <title>" for N = 1 to 15, each machine once.
    std::vector<std::string> done;
    std::istringstream lines(run.err);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::string lead = "medium-check: dry runs " + std::to_string(count + 1) + "/15 done: ";
      if (line.rfind(lead, 0) != 0) continue;
      done.push_back(line.substr(lead.size()));
      ++count;
    }
    EXPECT_EQ(count, 15u) << run.err;
    std::sort(done.begin(), done.end());
    std::vector<std::string> sortedTitles = titles;
    std::sort(sortedTitles.begin(), sortedTitles.end());
    EXPECT_EQ(done, sortedTitles) << run.err;
    EXPECT_NE(run.err.find(prefix.empty() ? "medium-check: dry runs on 15 machines, "
                                          : "medium-check: dry runs on 15 machines, 2 at once"),
              std::string::npos)
        << run.err;
  }
  fs::remove_all(dir);
}

TEST(MediumCheck, WriteHashesFillsTheChecksumsThatTheRunsThenAccept) {
  fs::path medium = Scratch("hashes");
  fs::copy(kFixtures / "incomplete", medium, fs::copy_options::recursive);
  json report = CheckJson(medium, "--write-hashes");
  // sha256 of tests/fixtures/media/incomplete/prerequisites/tool.exe
  const std::string digest = "7fd23b64d01255926281b7b00fe6bed510a8dc149a9798fcaf5b95da755cc070";
  ASSERT_EQ(report["hashesWritten"].size(), 2u);
  EXPECT_EQ(report["hashesWritten"][0], R"(Prerequisite[1] (Absent Runtime) absent\runtime.msi: not on the medium; no checksum written)");
  EXPECT_EQ(report["hashesWritten"][1], R"(Prerequisite[2] (Changed Tool) tool.exe: )" + digest);
  std::string xml = ReadFile(medium / "ruvuvara.xml");
  EXPECT_NE(xml.find("<Sha256>" + digest + "</Sha256>"), std::string::npos);
  EXPECT_NE(xml.find("<Name>Changed Tool</Name>"), std::string::npos) << "the rest of the file stays";
  for (const auto& f : report["findings"]) EXPECT_NE(f["code"], "changed-installer");
  EXPECT_EQ(report["matrix"]["Changed Tool"]["7-sp1-x86"], "installs");
  fs::remove_all(medium);
}

// A copy of the sample medium to change.
fs::path SampleCopy(const std::string& name) {
  fs::path medium = Scratch(name);
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium, fs::copy_options::recursive);
  return medium;
}

// Changes the first occurrence alone. When `from` is missing, ASSERT_NE fails the test and leaves
// this function, but the caller carries on with the file as it was.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadFile(file);
  std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary) << text;
}

// For ASCII text only: each character becomes its own byte followed by a zero byte, so "<" gives
// 3C 00, after the mark FF FE. Other letters have to be written as references such as &#xE9;.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Media that setup reads without trouble, written in ways a careless checker misreads:
// none may give a finding, and every run ends as on the sample medium.
TEST(MediumCheck, CorrectMediaWrittenInUnusualWaysGiveNoFinding) {
  const fs::path sampleXml = "ruvuvara.xml";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    const char* warning = nullptr;  // the one finding the case may give
  } cases[] = {
      {"blanks around the equals sign", [](const fs::path& m) { Replace(m / "ruvuvara.ini", "1=msxml6", "1 = msxml6"); }},
      {"a UTF-8 byte-order mark before a comment line",
       [](const fs::path& m) { Replace(m / "ruvuvara.ini", "; A sample", "\xEF\xBB\xBF; A sample"); }},
      {"a second [Prerequisites] section, never read",
       [](const fs::path& m) { std::ofstream(m / "ruvuvara.ini", std::ios::app) << "\n[Prerequisites]\n2=old_thing\n"; },
       "section-repeated"},
      {"an ANSI ini naming the product as the xml does",
       [](const fs::path& m) {
         Replace(m / "ruvuvara.ini", "DisplayName=Sample Product", "DisplayName=Sample Product f\xFCr B\xFCros");
         Replace(m / "ruvuvara.xml", "<DisplayName>Sample Product</DisplayName>",
                 "<DisplayName>Sample Product f\xC3\xBCr B\xC3\xBCros</DisplayName>");
       }},
      {"the configuration under the program's own name",
       [](const fs::path& m) {
         fs::rename(m / "ruvuvara.xml", m / "Setup.xml");
         fs::rename(m / "ruvuvara.ini", m / "Setup.ini");
       }},
      {"UTF-16 without a byte-order mark",
       [](const fs::path& m) {
         std::string text = ReadFile(m / "ruvuvara.xml");
         Replace(m / "ruvuvara.xml", "encoding=\"utf-8\"", "encoding=\"utf-16\"");
         text = ReadFile(m / "ruvuvara.xml");
         std::ofstream(m / "ruvuvara.xml", std::ios::binary) << Utf16Le(text).substr(2);
       }},
      {"windows-1252 with a byte that code page leaves undefined",
       [](const fs::path& m) {
         Replace(m / "ruvuvara.xml", "encoding=\"utf-8\"", "encoding=\"windows-1252\"");
         Replace(m / "ruvuvara.xml", "The run-time the sample product needs.", "The run-time \x81 needs.");
       }},
      {"a comment that mentions a document type",
       [](const fs::path& m) { Replace(m / "ruvuvara.xml", "<Prerequisites>", "<Prerequisites><!-- no <!DOCTYPE here -->"); }},
      {"a setting written twice: the last one counts",
       [](const fs::path& m) {
         Replace(m / "ruvuvara.xml", "<InstallationPath>SampleProduct.msi</InstallationPath>",
                 "<InstallationPath></InstallationPath><InstallationPath>SampleProduct.msi</InstallationPath>");
       }},
      {"a key check whose Root, Condition and Type do not count",
       [](const fs::path& m) {
         Replace(m / "ruvuvara.xml", "<RegKeys>",
                 "<RegKeys><RegKey><Root>HKLM</Root><Key>SOFTWARE\\Other</Key><Condition>exists</Condition></RegKey>");
       }},
      {"a commented list of 20 supported systems",
       [](const fs::path& m) {
         std::string systems = "<SupportedOperatingSystems><!-- every system -->";
         for (int i = 0; i < 20; ++i) {
           systems += "<OperatingSystem><Name>S</Name><MajorVersion>5</MajorVersion><MinorVersion>0</MinorVersion>"
                      "<Condition>GEQ</Condition></OperatingSystem>";
         }
         Replace(m / "ruvuvara.xml", "<Product>", systems + "</SupportedOperatingSystems><Product>");
       }},
      {"folders written with forward slashes",
       [](const fs::path& m) {
         Replace(m / "ruvuvara.xml", "<PrerequisiteRelativePath>prerequisites\\", "<PrerequisiteRelativePath>prerequisites/");
         Replace(m / "ruvuvara.ini", "PrerequisiteRelativePath=prerequisites\\", "PrerequisiteRelativePath=prerequisites/");
       }},
      {"installer files in upper case, as on many discs",
       [](const fs::path& m) {
         fs::rename(m / "prerequisites" / "SampleRuntime.msi", m / "prerequisites" / "SAMPLERUNTIME.MSI");
         fs::rename(m / "prerequisites", m / "PREREQUISITES");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path medium = SampleCopy("unusual");
    c.change(medium);
    json report = CheckJson(medium);
    if (!report.contains("machines")) continue;  // reported: no JSON
    EXPECT_EQ(report["exitCode"], 0);
    std::vector<std::string> codes;
    for (const auto& f : report["findings"]) codes.push_back(f["code"]);
    EXPECT_EQ(codes, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << report["findings"].dump(2);
    EXPECT_EQ(Machine(report, "7-sp1-x64")["exitCode"], 0);
    EXPECT_EQ(report["matrix"]["Sample Runtime"]["7-sp1-x64"], "installs");
    fs::remove_all(medium);
  }
}

// A root that setup's XPath does not select leaves the runs with nothing to do, which
// they end well: the check, not the runs, tells that the medium installs nothing.
TEST(MediumCheck, AnXmlFileSetupReadsNothingFromIsNoReadyMedium) {
  for (const char* root : {"<prerequisites>", "<Prerequisites xmlns=\"urn:example\">"}) {
    SCOPED_TRACE(root);
    fs::path medium = SampleCopy("nothing-read");
    Replace(medium / "ruvuvara.xml", "<Prerequisites>", root);
    if (std::string(root) == "<prerequisites>") Replace(medium / "ruvuvara.xml", "</Prerequisites>", "</prerequisites>");
    json report = CheckJson(medium);
    EXPECT_EQ(report["exitCode"], 1);
    EXPECT_EQ(report["ready"], false);
    EXPECT_TRUE(Has(FindingKeys(report), "xml-nothing-read ruvuvara.xml:8")) << report["findings"].dump(2);
    EXPECT_TRUE(Machine(report, "7-sp1-x64")["product"].is_null());
    fs::remove_all(medium);
  }
}

// Windows reads a UTF-8 byte-order mark as text of the first line: a section header
// there is never read, which the check reports as an error at that line.
TEST(MediumCheck, AUtf8ByteOrderMarkBeforeTheFirstSectionIsFound) {
  fs::path medium = SampleCopy("byte-order-mark");
  std::string ini = ReadFile(medium / "ruvuvara.ini");
  ini = "\xEF\xBB\xBF" + ini.substr(ini.find("[Product]"));
  std::ofstream(medium / "ruvuvara.ini", std::ios::binary) << ini;
  json report = CheckJson(medium);
  EXPECT_EQ(report["exitCode"], 1);
  EXPECT_TRUE(Has(FindingKeys(report), "utf8-byte-order-mark ruvuvara.ini:1")) << report["findings"].dump(2);
  fs::remove_all(medium);
}

// What a medium holds and a machine profile says may be odd; medium-check still ends
// with a report and never writes into the medium.
TEST(MediumCheck, OddMediaAndProfilesNeitherStopTheCheckNorTouchTheMedium) {
  // An ANSI ini with a character outside UTF-8: the JSON report still comes.
  fs::path ansi = SampleCopy("ansi");
  Replace(ansi / "ruvuvara.ini", "DisplayName=Sample Product", "DisplayName=Caf\xE9");
  json report = CheckJson(ansi);
  EXPECT_NE(report["exitCode"], 134) << "no abort";
  EXPECT_TRUE(report.contains("findings"));
  fs::remove_all(ansi);

  // A prerequisite's name so long that a backtracking reader would overflow its stack.
  fs::path longName = SampleCopy("long-name");
  Replace(longName / "ruvuvara.xml", "<Name>Sample Runtime</Name>", "<Name>" + std::string(40000, 'n') + "</Name>");
  report = CheckJson(longName);
  EXPECT_EQ(report["exitCode"], 0);
  fs::remove_all(longName);

  // A folder of the medium that is a link to a folder elsewhere: a copy of the medium
  // would lack it, and so do the runs.
  fs::path linked = SampleCopy("linked");
  fs::path pool = Scratch("pool");
  fs::rename(linked / "prerequisites", pool / "prerequisites");
  fs::create_directory_symlink(pool / "prerequisites", linked / "prerequisites");
  report = CheckJson(linked);
  EXPECT_EQ(report["exitCode"], 1) << report["findings"].dump(2);
  EXPECT_TRUE(Has(FindingKeys(report), "link-out-of-medium prerequisites"));
  EXPECT_TRUE(Has(FindingKeys(report), "missing-installer prerequisites\\SampleRuntime.msi"));
  fs::remove_all(linked);
  fs::remove_all(pool);

  // A profile whose installers write files, by every path that reaches the medium's
  // folder on the machine: the runs write into copies, never into the medium.
  fs::path medium = SampleCopy("untouched");
  const std::vector<std::string> files = {"SampleProduct.msi", "ruvuvara.xml", "ruvuvara.ini"};
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(ReadFile(medium / file));
  fs::path dir = Scratch("writer");
  std::ofstream(dir / "writer.json") << R"({ "windows": "7-sp1",
    "programs": { "msiexec.exe": { "effects": [ { "createFile": "C:\\Medium\\SampleProduct.msi" },
                                                { "createFile": "ruvuvara.xml" },
                                                { "createFile": "\\Medium\\ruvuvara.ini" } ] } } })";
  CheckRun run = Check("'" + medium.string() + "' --machine '" + (dir / "writer.json").string() + "'");
  EXPECT_NE(run.exitCode, 2) << run.err;
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFile(medium / files[i]), before[i]) << files[i];
  // A share of the machine that is the medium's own folder is refused.
  std::ofstream(dir / "share.json") << R"({ "windows": "7-sp1", "shares": { "\\\\server\\media": ")" +
                                           medium.string() + R"(" } })";
  run = Check("'" + medium.string() + "' --machine '" + (dir / "share.json").string() + "'");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("lies in the medium's own folder"), std::string::npos) << run.err;
  // A profile named like a built-in machine gets a column of its own.
  std::ofstream(dir / "7-sp1-x64.json") << R"({ "windows": "7-sp1", "architecture": "x64",
    "files": { "C:\\Windows\\System32\\msxml6.dll": { "version": "6.30.7601.17514" } } })";
  report = CheckJson(medium, "--machine '" + (dir / "7-sp1-x64.json").string() + "'");
  EXPECT_EQ(Machine(report, "7-sp1-x64-2")["exitCode"], 0);
  EXPECT_NE(report["matrix"]["Sample Runtime"]["7-sp1-x64-2"], nullptr);
  fs::remove_all(dir);
  fs::remove_all(medium);

  // Links: two that lead back to the medium's top (the mirror takes each folder once),
  // and an installer that is a relative link to a file in another folder of the medium.
  fs::path looped = SampleCopy("looped");
  fs::path art = looped / "art";
  fs::create_directories(art);
  fs::create_directories(looped / "common");
  fs::create_directory_symlink("..", looped / "prerequisites" / "up");
  fs::create_directory_symlink("..", looped / "common" / "up");
  fs::rename(looped / "prerequisites" / "SampleRuntime.msi", art / "SampleRuntime.msi");
  fs::create_symlink(fs::relative(art / "SampleRuntime.msi", looped / "prerequisites"),
                     looped / "prerequisites" / "SampleRuntime.msi");
  report = CheckJson(looped, "--write-hashes");
  EXPECT_EQ(report["exitCode"], 0) << report["findings"].dump(2);
  EXPECT_EQ(report["matrix"]["Sample Runtime"]["7-sp1-x64"], "installs");
  fs::remove_all(looped);

  // The summary names the machines setup refuses.
  CheckRun text = Check("'" RUVUVARA_SAMPLE_MEDIUM "'");
  EXPECT_NE(text.out.find("the medium is ready; setup refuses 2003-sp2-x64 (1633"), std::string::npos) << text.out;
}

// Prerequisites that share a name (a package for each architecture), a name written
// over two lines, and a batch installer the medium lacks.
TEST(MediumCheck, EachPrerequisiteOfARunIsToldApart) {
  fs::path medium = SampleCopy("names");
  // ARCH is a placeholder. The search for it is case-sensitive, so it passes over the tag OSArch
  // and hits the text inside.
  const std::string variant = "<Prerequisite><Name>Twin</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>"
                              "<OSArch>ARCH</OSArch><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root>"
                              "<Key>SOFTWARE\\Twin</Key></RegKey></RegKeys><Installers><Installer>"
                              "<Path>prerequisites\\SampleTools.msi</Path></Installer></Installers></Prerequisite>";
  std::string twins = variant;
  twins.replace(twins.find("ARCH"), 4, "x86");
  std::string x64 = variant;
  x64.replace(x64.find("ARCH"), 4, "x64");
  // Inserted before the closing tag, so the new entries come after the sample's own and keep this
  // order in the report.
  Replace(medium / "ruvuvara.xml", "</Prerequisites>",
          twins + x64 +
              "<Prerequisite><Name>Two\n  Lines</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
              "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Batch</Key></RegKey></RegKeys><Installers><Installer>"
              "<Path>tools\\install.bat</Path></Installer></Installers></Prerequisite></Prerequisites>");
  json report = CheckJson(medium);
  std::vector<std::string> names;
  for (const auto& p : Machine(report, "7-sp1-x86")["prerequisites"]) names.push_back(p["name"]);
  // The line break turns into one blank and the two blanks after it stay, which makes three
  // between the words.
  EXPECT_EQ(names, (std::vector<std::string>{"Microsoft XML Core Services (MSXML) 6", "Sample Runtime", "Sample Tools",
                                             "Twin", "Twin", "Two   Lines"}))
      << "a line break in a name reads as a blank";
  // The positions follow the list of names above: 3 is the x86 twin, 4 the x64 twin and 5 the one
  // with the batch file. A name could not tell the twins apart.
  const json& x86Run = Machine(report, "7-sp1-x86")["prerequisites"];
  EXPECT_EQ(x86Run[3]["state"], "installs") << "the x86 package runs on x86";
  EXPECT_EQ(x86Run[4]["state"], "not applicable");
  EXPECT_EQ(x86Run[5]["state"], "fails") << "its batch file is not on the medium";
  // The xml names tools\install.bat; the finding gives the path from the top of the medium, with
  // the prerequisites folder in front.
  EXPECT_TRUE(Has(FindingKeys(report), R"(missing-installer prerequisites\tools\install.bat)"));
  fs::remove_all(medium);

  // Of two prerequisites of one name, only the one whose file is missing fails.
  medium = SampleCopy("twins");
  // Made from the x64 variant, so the x86 twin keeps an installer that exists and a mix-up of the
  // two would show.
  std::string absent = x64;
  const std::string present = "prerequisites\\SampleTools.msi";
  absent.replace(absent.find(present), present.size(), "prerequisites\\absent_x64.msi");
  Replace(medium / "ruvuvara.xml", "</Prerequisites>", twins + absent + "</Prerequisites>");
  report = CheckJson(medium);
  const json& x64Run = Machine(report, "7-sp1-x64")["prerequisites"];
  // Stops the test here if the count is wrong, since the lines below index the array. Three
  // entries come from the sample and two are the twins.
  ASSERT_EQ(x64Run.size(), 5u);
  EXPECT_EQ(x64Run[3]["state"], "not applicable");
  EXPECT_EQ(x64Run[4]["state"], "fails");
  for (const auto& f : report["findings"]) {
    if (f["code"] == "prerequisite-fails") {
      // The comma after the second id closes the list, so a machine named twice or added at the
      // end would break the match. The x64 Server 2003 is absent because setup refuses it before
      // any prerequisite.
      EXPECT_NE(f["message"].get<std::string>().find("on 7-sp1-x64, 2008-r2-x64,"), std::string::npos) << "each once";
    }
  }
  fs::remove_all(medium);
}

// --write-hashes where the file is written in ways a text search misreads: a '>' in an
// attribute value, a comment that looks like an end tag, a path in Windows-1252.
TEST(MediumCheck, WriteHashesReadsTheFileAsAParserDoes) {
  const std::string digest = "7fd23b64d01255926281b7b00fe6bed510a8dc149a9798fcaf5b95da755cc070";
  const fs::path tool = kFixtures / "incomplete" / "prerequisites" / "tool.exe";
  // Builds a medium of two files: the tool under the given name and the xml byte for byte. The
  // tool's content stays the same, so one digest serves all three parts, but each call clears the
  // folder of the one before.
  auto medium = [&](const std::string& xml, const std::string& file) {
    fs::path m = Scratch("read-as-parser");
    fs::copy_file(tool, m / file);
    std::ofstream(m / "ruvuvara.xml", std::ios::binary) << xml;
    return m;
  };
  const std::string head = "<Prerequisites><Prerequisite><Name>T</Name><Installers>";
  const std::string tail = "</Installers></Prerequisite></Prerequisites>";

  // The ">" inside the attribute does not end the tag. The old content 0 is replaced, and the
  // attribute has to survive.
  fs::path m = medium(head + "<Installer><Path>tool.exe</Path><Sha256 note=\"x>y\">0</Sha256></Installer>" + tail, "tool.exe");
  json report = CheckJson(m, "--write-hashes");
  EXPECT_EQ(ReadFile(m / "ruvuvara.xml"),
            head + "<Installer><Path>tool.exe</Path><Sha256 note=\"x>y\">" + digest + "</Sha256></Installer>" + tail);
  fs::remove_all(m);

  // A plain search would take the "</Path>" inside the comment for the end of the element and put
  // the checksum into the comment. The file is expected to stay exactly as it was.
  const std::string tricky = head + "<Installer><Path>tool.exe<!-- </Path> --></Path></Installer>" + tail;
  m = medium(tricky, "tool.exe");
  CheckRun refused = Check("'" + m.string() + "' --write-hashes");
  EXPECT_EQ(ReadFile(m / "ruvuvara.xml"), tricky) << "written whole or not at all";
  fs::remove_all(m);

  const std::string latin = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + head +
                            "<Installer><Path>Caf\xE9.exe</Path></Installer>" + tail;
  // On the host the name is UTF-8, C3 A9, while the xml has the single byte E9. The installer is
  // found only if the path is decoded by the declared encoding.
  m = medium(latin, "Caf\xC3\xA9.exe");
  report = CheckJson(m, "--write-hashes");
  ASSERT_EQ(report["hashesWritten"].size(), 1u);
  EXPECT_EQ(report["hashesWritten"][0], "Prerequisite[1] (T) Caf\xC3\xA9.exe: " + digest);
  std::string expected = latin;
  // "</Path>" is 7 characters long, so the new element goes directly behind it. The byte E9 stays
  // in the expected text: the file must not be converted to UTF-8 on the way.
  expected.replace(expected.find("</Path>") + 7, 0, "<Sha256>" + digest + "</Sha256>");
  EXPECT_EQ(ReadFile(m / "ruvuvara.xml"), expected);
  fs::remove_all(m);
}

// --write-hashes changes nothing of the file but the checksums: its encoding, byte-order
// mark, declaration, comments, line breaks and references stay as they were.
TEST(MediumCheck, WriteHashesChangesOnlyTheChecksums) {
  const std::string digest = "7fd23b64d01255926281b7b00fe6bed510a8dc149a9798fcaf5b95da755cc070";
  const std::string entry = "<Installer><Path>tool.exe</Path></Installer>";
  // Carries what a parser that writes its tree back would tend to change: a comment, CR LF line
  // breaks, and references in place of the characters. It is pure ASCII, as Utf16Le requires.
  const std::string body = "<!-- a medium -->\r\n<Prerequisites>\r\n  <Prerequisite><Name>Caf&#xE9; &apos;Tool&apos;</Name>"
                           "<SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE"
                           "</Root><Key>SOFTWARE\\Tool</Key></RegKey></RegKeys>\r\n  <Installers>" +
                           entry + "</Installers></Prerequisite>\r\n</Prerequisites>\r\n";
  const std::string hashed = "<Installer><Path>tool.exe</Path><Sha256>" + digest + "</Sha256></Installer>";
  struct Case {
    const char* name;
    // Applied to the text before the run and again to the expected text after it, so any byte that
    // differs, apart from the checksum element, fails the comparison.
    std::function<std::string(const std::string&)> encode;
  } cases[] = {
      {"UTF-8 without declaration", [](const std::string& t) { return t; }},
      {"UTF-8 with a byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF<?xml version='1.0'?>\r\n" + t; }},
      {"UTF-16 with a byte-order mark", [](const std::string& t) { return Utf16Le("<?xml version=\"1.0\" encoding=\"utf-16\"?>" + t); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path medium = Scratch("preserve");
    fs::copy_file(kFixtures / "incomplete" / "prerequisites" / "tool.exe", medium / "tool.exe");
    std::ofstream(medium / "ruvuvara.xml", std::ios::binary) << c.encode(body);
    json report = CheckJson(medium, "--write-hashes");
    std::string expected = body;
    // The new checksum has to appear in the file's own encoding, so in the UTF-16 case it is
    // written with two bytes per character.
    expected.replace(expected.find(entry), entry.size(), hashed);
    EXPECT_EQ(ReadFile(medium / "ruvuvara.xml"), c.encode(expected));
    fs::remove_all(medium);
  }
}

// A product that wants a restart before its installation: setup registers itself in the
// user's Run key, which every fresh Windows has, and restarts.
TEST(MediumCheck, EveryBuiltInMachineRegistersTheResumeAndRestarts) {
  fs::path medium = SampleCopy("restart");
  Replace(medium / "ruvuvara.xml", "<SleepTime>", "<RestartBeforeInstall>true</RestartBeforeInstall><SleepTime>");
  json report = CheckJson(medium);
  for (const auto& machine : report["machines"]) {
    SCOPED_TRACE(machine["id"].get<std::string>());
    if (machine["id"] == "2003-sp2-x64") continue;  // refused before
    EXPECT_EQ(machine["restart"]["asked"], true);
    EXPECT_EQ(machine["restart"]["resumeCommand"], R"("C:\Medium\Setup.exe" /s)");
  }
  fs::remove_all(medium);
}

// A missing prerequisite whose installer entries all fit other machines is installed
// nowhere there: one error naming those machines. A prerequisite that itself does not
// apply to a machine stays "not applicable" without a finding.
TEST(MediumCheck, AMissingPrerequisiteNoInstallerFitsIsAnErrorNamingTheMachines) {
  struct Case {
    const char* name;
    const char* prerequisiteFields;  // beside Name, SearchMechanism and RegKeys
    const char* machines;            // named by the finding; "" for no finding
    const char* x64State;            // on 7-sp1-x64
  } cases[] = {
      {"an installer for x86 only", "<Installers><Installer><Path>prerequisites\\SampleTools.msi</Path>"
                                    "<OSArch>x86</OSArch></Installer></Installers>",
       "on 7-sp1-x64, 2008-r2-x64, 8.1-x64, 2012-r2-x64, 10-x64, 11-x64, 2016-x64, 2019-x64, 2022-x64 ",
       "nothing installs"},
      {"an installer in German only", "<Installers><Installer><Path>prerequisites\\SampleTools.msi</Path>"
                                      "<LCID>1031</LCID></Installer></Installers>",
       "on xp-sp3-x86, vista-sp2-x86, 7-sp1-x86, 7-sp1-x64, 2008-r2-x64, 8.1-x64, 2012-r2-x64, 10-x64, 11-x64, "
       "2016-x64, 2019-x64, 2022-x64 ",
       "nothing installs"},
      {"a prerequisite for x86 only", "<OSArch>x86</OSArch><Installers><Installer><Path>prerequisites\\SampleTools.msi"
                                      "</Path></Installer></Installers>",
       "", "not applicable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path medium = SampleCopy("no-installer-fits");
    Replace(medium / "ruvuvara.xml", "</Prerequisites>",
            std::string("<Prerequisite><Name>Narrow</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys>"
                        "<RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Narrow</Key></RegKey></RegKeys>") +
                c.prerequisiteFields + "</Prerequisite></Prerequisites>");
    json report = CheckJson(medium);
    std::vector<std::string> messages;
    for (const auto& f : report["findings"]) {
      if (f["code"] == "no-installer-fits") messages.push_back(f["message"]);
    }
    if (*c.machines) {
      ASSERT_EQ(messages.size(), 1u) << report["findings"].dump(2);
      EXPECT_NE(messages[0].find("Narrow"), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find(c.machines), std::string::npos) << messages[0];
      EXPECT_EQ(report["exitCode"], 1);
    } else {
      EXPECT_TRUE(messages.empty()) << report["findings"].dump(2);
    }
    EXPECT_EQ(report["matrix"]["Narrow"]["7-sp1-x64"], c.x64State);
    fs::remove_all(medium);
  }
}

// A supported-systems list that refuses machines whose version one of its entries names
// is a warning at that entry, naming the machines and the condition.
TEST(MediumCheck, ASystemsListThatRefusesTheSystemItNamesIsFound) {
  struct Case {
    const char* name;
    const char* entries;   // OperatingSystem elements: "MAJOR MINOR CONDITION" each
    const char* machines;  // the finding's list of machines; "" for no finding
    int line = 10;         // the naming entry's line (each entry on a line of its own)
  } cases[] = {
      {"up to Windows 7, written LEQ 6.1", "6 1 LEQ",
       "Windows 7 SP1 x86 (6.1.7601 SP1), Windows 7 SP1 x64 (6.1.7601 SP1) and Windows Server 2008 R2 SP1 x64 "
       "(6.1.7601 SP1)"},
      {"Windows 7 and later alone, written GEQ 6.1", "6 1 GEQ", ""},
      {"Windows 7 written EQU", "6 1 EQU", ""},
      {"the fix: LEQ 6.1 with an EQU entry for 6.1", "6 1 LEQ|6 1 EQU", ""},
      {"XP and Vista by LEQ: LEQ 6.0 takes XP, refuses Vista", "5 1 LEQ|6 0 LEQ", "Windows Vista SP2 x86 (6.0.6002 SP2)",
       11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string systems = "<SupportedOperatingSystems>";
    std::string entries = c.entries;
    for (std::size_t at = 0; at <= entries.size();) {
      std::size_t end = std::min(entries.find('|', at), entries.size());
      std::string entry = entries.substr(at, end - at);
      at = end + 1;
      std::size_t first = entry.find(' '), second = entry.rfind(' ');
      systems += "\n<OperatingSystem><Name>S</Name><MajorVersion>" + entry.substr(0, first) + "</MajorVersion>" +
                 "<MinorVersion>" + entry.substr(first + 1, second - first - 1) + "</MinorVersion><Condition>" +
                 entry.substr(second + 1) + "</Condition></OperatingSystem>";
    }
    fs::path medium = SampleCopy("refused-target");
    Replace(medium / "ruvuvara.xml", "<Product>", systems + "</SupportedOperatingSystems><Product>");
    json report = CheckJson(medium);
    std::vector<std::string> found;
    for (const auto& f : report["findings"]) {
      if (f["code"] != "refused-target") continue;
      found.push_back(f["message"]);
      EXPECT_EQ(f["severity"], "warning");
      EXPECT_EQ(f["line"], c.line);
    }
    if (*c.machines) {
      ASSERT_EQ(found.size(), 1u) << report["findings"].dump(2);
      EXPECT_NE(found[0].find(c.machines), std::string::npos) << found[0];
      EXPECT_NE(found[0].find("LEQ"), std::string::npos) << found[0];
    } else {
      EXPECT_TRUE(found.empty()) << report["findings"].dump(2);
    }
    fs::remove_all(medium);
  }
}

// A prerequisite's own systems list compares build and service pack too: LEQ 6.1 leaves
// it out on Windows 7 SP1, where it is then never installed.
TEST(MediumCheck, APrerequisitesSystemsListThatLeavesOutTheSystemItNamesIsFound) {
  fs::path medium = SampleCopy("refused-prerequisite");
  Replace(medium / "ruvuvara.xml", "<SearchMechanism>REGISTRYCHECK</SearchMechanism>",
          "<SearchMechanism>REGISTRYCHECK</SearchMechanism>\n<SupportedOperatingSystems><OperatingSystem><Name>7</Name>"
          "<MajorVersion>6</MajorVersion><MinorVersion>1</MinorVersion><Condition>LEQ</Condition></OperatingSystem>"
          "</SupportedOperatingSystems>");
  json report = CheckJson(medium);
  std::vector<json> found;
  for (const auto& f : report["findings"]) {
    if (f["code"] == "refused-target") found.push_back(f);
  }
  ASSERT_EQ(found.size(), 1u) << report["findings"].dump(2);
  EXPECT_EQ(found[0]["line"], 22);
  const std::string message = found[0]["message"];
  for (const char* text : {"Windows 7 SP1 x86 (6.1.7601 SP1)", "Sample Runtime does not apply there"}) {
    EXPECT_NE(message.find(text), std::string::npos) << text << " in: " << message;
  }
  EXPECT_EQ(report["matrix"]["Sample Runtime"]["7-sp1-x64"], "not applicable");
  fs::remove_all(medium);
}

// A missing installer's fix names every place setup looks for it, and a file of that
// name elsewhere on the medium; the Java run-time's names the one folder that works.
TEST(MediumCheck, AMissingInstallersFixNamesEveryPlaceSetupLooksAndWhatLiesElsewhere) {
  struct Case {
    const char* name;
    const char* commonSetting;             // CommonFolderRelativePath
    const char* identifier;                // the one [Prerequisites] entry
    std::vector<const char*> files;        // on the medium besides ruvuvara.ini and p.msi
    const char* missing;                   // the finding's file
    std::vector<const char*> fixHas, fixLacks;
  } cases[] = {
      {"a file of that name in another folder", "common\\", "dotnet35", {"other/dotnetfx35.exe"},
       "common\\dotnet35\\dotnetfx35.exe",
       {"prereqs\\dotnet35\\dotnetfx35.exe", "common\\dotnet35\\dotnetfx35.exe",
        "did you mean other\\dotnetfx35.exe"},
       {}},
      {"an empty common folder is setup's own", "", "dotnet35", {}, "dotnet35\\dotnetfx35.exe",
       {"one of prereqs\\dotnet35\\dotnetfx35.exe or dotnet35\\dotnetfx35.exe"}, {"did you mean"}},
      {"the Java run-time's installer only in the common folder", "common\\", "jre1.6",
       {"common/JRE1.6/jre-6u20-windows-i586.exe"}, "common\\JRE1.6\\",
       {"prereqs\\JRE1.6\\", "did you mean common\\JRE1.6\\jre-6u20-windows-i586.exe"}, {"put the file at"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path medium = Scratch("missing-places");
    fs::create_directories(medium / "prereqs");
    std::ofstream(medium / "ruvuvara.ini") << "[Product]\nDisplayName=P\nInstallationPath=p.msi\n"
                                              "PrerequisiteRelativePath=prereqs\\\nCommonFolderRelativePath="
                                           << c.commonSetting << "\n[Prerequisites]\n1=" << c.identifier << "\n";
    std::ofstream(medium / "p.msi") << "";
    for (const char* file : c.files) {
      fs::create_directories((medium / file).parent_path());
      std::ofstream(medium / file) << "";
    }
    json report = CheckJson(medium);
    std::vector<json> found;
    for (const auto& f : report["findings"]) {
      if (f["code"] == "missing-installer") found.push_back(f);
    }
    ASSERT_EQ(found.size(), 1u) << report["findings"].dump(2);
    EXPECT_EQ(found[0]["file"], c.missing);
    const std::string fix = found[0]["fix"];
    for (const char* text : c.fixHas) EXPECT_NE(fix.find(text), std::string::npos) << text << " in: " << fix;
    for (const char* text : c.fixLacks) EXPECT_EQ(fix.find(text), std::string::npos) << text << " in: " << fix;
    fs::remove_all(medium);
  }
}

// One cause that ends the runs on several machines is one finding, naming the machines,
// the prerequisite and the log line that says why.
TEST(MediumCheck, ACauseThatEndsRunsOnSeveralMachinesIsOneFinding) {
  fs::path medium = Scratch("one-cause");
  fs::create_directories(medium / "prereqs");
  std::ofstream(medium / "ruvuvara.ini") << "[Product]\nDisplayName=P\nInstallationPath=p.msi\n"
                                            "PrerequisiteRelativePath=prereqs\\\n[Prerequisites]\n1=jre1.6\n";
  std::ofstream(medium / "p.msi") << "";
  json report = CheckJson(medium);
  std::vector<std::string> messages;
  for (const auto& f : report["findings"]) {
    if (f["code"] == "run-fails") messages.push_back(f["message"]);
  }
  ASSERT_EQ(messages.size(), 1u) << report["findings"].dump(2);
  for (const char* text : {"xp-sp3-x86, vista-sp2-x86, 7-sp1-x86, 7-sp1-x64, 2008-r2-x64", "exit code 1603", "jre1.6",
                           "ERROR: (InstallPrerequisitesSilently) Unable to install"}) {
    EXPECT_NE(messages[0].find(text), std::string::npos) << text << " in: " << messages[0];
  }
  fs::remove_all(medium);
}

}  // namespace

// ---- In a build pipeline: SARIF, baselines, a choice of machines ----

namespace {

// The schema validator's complaints about `document` (a file); "" when it is valid.
std::string SarifSchemaErrors(const fs::path& document) {
  fs::path dir = Scratch("schema");
  const std::string command = "'" RUVUVARA_PYTHON "' '" RUVUVARA_SUPPORT_DIR "/validate_json_schema.py' '" RUVUVARA_FIXTURES_DIR
                              "/sarif/sarif-2.1.0-rtm.5.json' '" + document.string() + "' >'" + (dir / "out").string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  std::string errors = ReadFile(dir / "out");
  if (WEXITSTATUS(status) != 0 && errors.empty()) errors = "the validator ended with " + std::to_string(WEXITSTATUS(status));
  fs::remove_all(dir);
  return errors;
}

json ParsedOrEmpty(const std::string& text) {
  json parsed = json::parse(text, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << text.substr(0, 200);
  return parsed.is_discarded() ? json::object() : parsed;
}

const std::string kTwoMachines = "--machines 7-sp1-x86,xp-sp3-x86";

}  // namespace

// The SARIF log is valid SARIF 2.1.0 with and without a baseline, has a rule for each
// code, and puts each finding where the JSON report puts it, a dry run's at its
// prerequisite's entry.
TEST(MediumCheckSarif, TheLogIsValidAndPutsEachFindingAtItsFileAndLine) {
  fs::path dir = Scratch("sarif");
  CheckRun baseline = Check("'" + (kFixtures / "incomplete").string() + "' " + kTwoMachines + " --write-baseline '" +
                            (dir / "baseline.json").string() + "'");
  ASSERT_EQ(baseline.exitCode, 1) << baseline.err;
  struct Case {
    const char* medium;
    std::string more;
  } cases[] = {{"broken", ""}, {"incomplete", ""}, {"incomplete", "--baseline '" + (dir / "baseline.json").string() + "'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.medium) + " " + c.more);
    const std::string arguments = "'" + (kFixtures / c.medium).string() + "' " + kTwoMachines + " " + c.more;
    CheckRun sarif = Check(arguments + " --format sarif --output '" + (dir / "log.sarif").string() + "'");
    EXPECT_EQ(sarif.exitCode, c.more.empty() ? 1 : 0) << sarif.err;
    EXPECT_EQ(SarifSchemaErrors(dir / "log.sarif"), "");
    const json log = ParsedOrEmpty(ReadFile(dir / "log.sarif"));
    const json report = CheckJson(kFixtures / c.medium, kTwoMachines + " " + c.more);
    const json& run = log["runs"][0];
    std::set<std::string> rules;
    for (const auto& rule : run["tool"]["driver"]["rules"]) {
      EXPECT_FALSE(rule["help"]["text"].get<std::string>().empty()) << rule["id"];
      rules.insert(rule["id"].get<std::string>());
    }
    EXPECT_GE(rules.size(), 36u);
    EXPECT_TRUE(run["originalUriBaseIds"]["MEDIUM"]["uri"].get<std::string>().rfind("file:///", 0) == 0);
    ASSERT_EQ(run["results"].size(), report["findings"].size());
    for (std::size_t i = 0; i < report["findings"].size(); ++i) {
      const json& finding = report["findings"][i];
      const json& result = run["results"][i];
      SCOPED_TRACE(finding["code"].get<std::string>());
      EXPECT_EQ(result["ruleId"], finding["code"]);
      EXPECT_TRUE(rules.count(result["ruleId"].get<std::string>()));
      EXPECT_EQ(result["level"], finding["severity"]);
      if (finding["file"] == "") continue;
      std::string uri = finding["file"];
      std::replace(uri.begin(), uri.end(), '\\', '/');
      const json& physical = result["locations"][0]["physicalLocation"];
      EXPECT_EQ(physical["artifactLocation"]["uri"], uri);
      EXPECT_EQ(physical["artifactLocation"]["uriBaseId"], "MEDIUM");
      EXPECT_EQ(physical.value("region", json::object()).value("startLine", json()), finding["line"]);
      EXPECT_EQ(result.contains("baselineState"), !c.more.empty());
      if (!c.more.empty()) {
        EXPECT_EQ(result["baselineState"], "unchanged");
      }
    }
    // The dry run's finding of a changed installer points at its prerequisite's entry.
    if (std::string(c.medium) == "incomplete") {
      bool found = false;
      for (const auto& result : run["results"]) {
        if (result["ruleId"] != "changed-installer") continue;
        found = true;
        EXPECT_EQ(result["locations"][0]["physicalLocation"]["region"]["startLine"], 17);
        EXPECT_NE(result["message"]["text"].get<std::string>().find("xp-sp3-x86, 7-sp1-x86"), std::string::npos);
      }
      EXPECT_TRUE(found);
    }
  }
  // The validation sees a log that is not SARIF.
  json wrong = ParsedOrEmpty(ReadFile(dir / "log.sarif"));
  wrong["runs"][0]["results"][0]["level"] = "fatal";
  std::ofstream(dir / "wrong.sarif") << wrong.dump();
  EXPECT_NE(SarifSchemaErrors(dir / "wrong.sarif"), "");
  fs::remove_all(dir);
}

// Findings accepted once no longer fail the check; a new one does; accepted findings stay
// accepted when lines move, and not when what they say or concern changes.
TEST(MediumCheckBaseline, AcceptedFindingsPassNewOnesFailAndMovedLinesStayAccepted) {
  fs::path dir = Scratch("baseline");
  const fs::path medium = dir / "medium";
  fs::copy(kFixtures / "incomplete", medium, fs::copy_options::recursive);
  const std::string baseline = " --baseline '" + (dir / "baseline.json").string() + "'";
  CheckRun written = Check("'" + medium.string() + "' " + kTwoMachines + " --write-baseline '" +
                           (dir / "baseline.json").string() + "'");
  ASSERT_EQ(written.exitCode, 1) << written.err;
  const json entries = ParsedOrEmpty(ReadFile(dir / "baseline.json"))["findings"];
  ASSERT_EQ(entries.size(), 5u) << entries.dump(2);

  CheckRun text = Check("'" + medium.string() + "' " + kTwoMachines + baseline);
  EXPECT_EQ(text.exitCode, 0) << text.out;
  EXPECT_NE(text.out.find("0 error(s), 0 warning(s) (5 accepted by the baseline); the medium is ready"), std::string::npos)
      << text.out;
  CheckRun markdown = Check("'" + medium.string() + "' " + kTwoMachines + baseline + " --format markdown");
  EXPECT_NE(markdown.out.find("(5 accepted by the baseline)"), std::string::npos);

  struct Case {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
    std::vector<std::string> newCodes;  // the findings the baseline does not accept
  } cases[] = {
      {"lines moved in both files", "", "", "", {}},
      // An installer entry after one that fits: never chosen, so the runs stay as they were.
      {"a new mistake", "ruvuvara.xml", "<Path>absent\\runtime.msi</Path></Installer>",
       "<Path>absent\\runtime.msi</Path></Installer><Installer><Path>absent\\setup</Path></Installer>",
       {"installer-without-extension"}},
      {"another prerequisite's installer changed", "ruvuvara.xml", "<Name>Changed Tool</Name>",
       "<Name>Changed Tools</Name>", {"changed-installer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(medium);
    fs::copy(kFixtures / "incomplete", medium, fs::copy_options::recursive);
    // Every case moves the lines of both files.
    Replace(medium / "ruvuvara.xml", "<Prerequisite>", "\n\n<!-- moved -->\n<Prerequisite>");
    Replace(medium / "ruvuvara.ini", "[Prerequisites]", "; moved\n\n[Prerequisites]");
    if (*c.file) Replace(medium / c.file, c.from, c.to);
    json report = CheckJson(medium, kTwoMachines + baseline);
    std::vector<std::string> newCodes;
    for (const auto& f : report["findings"]) {
      if (!f["accepted"].get<bool>()) newCodes.push_back(f["code"]);
    }
    EXPECT_EQ(newCodes, c.newCodes) << report["findings"].dump(2);
    EXPECT_EQ(report["acceptedByBaseline"], 5 - (c.newCodes == std::vector<std::string>{"changed-installer"} ? 1 : 0));
    EXPECT_EQ(report["exitCode"], c.newCodes.empty() ? 0 : 1);
  }

  std::ofstream(dir / "report.json") << "{\"findings\": []}";
  for (const std::string& bad : {(dir / "absent.json").string(), (dir / "report.json").string()}) {
    CheckRun refused = Check("'" + medium.string() + "' " + kTwoMachines + " --baseline '" + bad + "'");
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("medium-check: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(bad), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("dry run"), std::string::npos) << "refused before any run";
  }
  fs::remove_all(dir);
}

TEST(MediumCheckMachines, ListMachinesGivesIdAndTitleAndMachinesChoosesThem) {
  CheckRun list = Check("--list-machines");
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 13);
  EXPECT_EQ(list.out.rfind("xp-sp3-x86\tWindows XP SP3 x86\n", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("\n2022-x64\tWindows Server 2022 x64\n"), std::string::npos) << list.out;

  json report = CheckJson(RUVUVARA_SAMPLE_MEDIUM, "--machines 7-sp1-x64,xp-sp3-x86");
  ASSERT_EQ(report["machines"].size(), 2u);
  EXPECT_EQ(report["machines"][0]["id"], "xp-sp3-x86");
  EXPECT_EQ(report["machines"][1]["id"], "7-sp1-x64");
  CheckRun unknown = Check("'" RUVUVARA_SAMPLE_MEDIUM "' --machines 7-sp1");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown machine \"7-sp1\"; the built-in machines are xp-sp3-x86, 2003-sp2-x64"),
            std::string::npos)
      << unknown.err;
}
