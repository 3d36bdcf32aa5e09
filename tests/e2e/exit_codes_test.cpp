// The exit code of a whole run of the Linux setup on a machine profile, one row for each
// way a run can end, with the log's last line. A Linux process keeps only 8 bits of its
// exit code, so the code is read where the simulated machine journals it: the last
// event of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/sim/text.h"
#include "run_record_validation.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Medium(const std::string& product, const std::string& prerequisites = "") {
  return "<Prerequisites><Product><DisplayName>My Product</DisplayName><InstallationPath>product.msi"
         "</InstallationPath>" + product + "</Product>" + prerequisites + "</Prerequisites>";
}

// A required prerequisite that is missing, installed by C:\Media\runtime.exe.
const std::string kRequiredRuntime =
    "<Prerequisite><Name>Runtime</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
    "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Runtime</Key><ValueName>Installed</ValueName>"
    "<Type>REG_DWORD</Type></RegKey></RegKeys><Installers><Installer><Path>runtime.exe</Path></Installer>"
    "</Installers></Prerequisite>";

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  return text.replace(text.find(what), what.size(), with);
}

// The prerequisite with `entry` as its only installer entry.
std::string WithInstallerEntry(const std::string& prerequisite, const std::string& entry) {
  return Replaced(prerequisite, "<Path>runtime.exe</Path>", entry);
}

struct SetupRun {
  int exitCode = -1;
  std::string lastLogLine;
  int boxes = 0;  // message boxes shown
  json record;    // the run record beside the log; null when there is none
};

// Runs setup with `arguments` on the machine `profile` (completed with a C drive, the
// clock, the temporary folder and setup's own path) and ruvuvara.xml `xml` (none when
// empty). The run record is kept as `keepRecordAs`.
SetupRun RunSetup(json profile, const std::string& xml, const std::string& arguments, const fs::path& keepRecordAs) {
  fs::path dir = fs::temp_directory_path() / ("exit-codes-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "C" / "Temp");
  fs::create_directories(dir / "C" / "Media");
  profile["drives"] = {{"C", "C"}};
  profile["localTime"] = "2011-07-14T09:03:27";
  profile["tempPath"] = "C:\\Temp\\";
  profile["modulePath"] = "C:\\Media\\Setup.exe";
  profile["files"]["C:\\Media\\Setup.exe"] = json::object();
  if (!xml.empty()) profile["files"]["C:\\Media\\ruvuvara.xml"] = {{"content", xml}};
  std::ofstream(dir / "machine.json") << profile.dump();
  std::string command = "RUVUVARA_MACHINE='" + (dir / "machine.json").string() + "' RUVUVARA_JOURNAL='" +
                        (dir / "journal.jsonl").string() + "' '" RUVUVARA_SETUP_PROGRAM "' " + arguments +
                        " >/dev/null 2>&1";
  std::system(command.c_str());

  SetupRun run;
  std::ifstream journal(dir / "journal.jsonl");
  std::string last;
  for (std::string line; std::getline(journal, line);) {
    last = line;
    if (json::parse(line).value("event", "") == "messageBox") ++run.boxes;
  }
  if (!last.empty()) run.exitCode = json::parse(last).value("exitCode", -1);
  std::ifstream log(dir / "C" / "Temp" / "Setup_20110714_090327.log", std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(log), {}};
  std::wstring text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::size_t end = text.rfind(L"\r\n");
  std::size_t begin = end == std::wstring::npos ? std::wstring::npos : text.rfind(L"\r\n", end - 1);
  if (end != std::wstring::npos) {
    run.lastLogLine = os::sim::ToUtf8(text.substr(begin == std::wstring::npos ? 0 : begin + 2,
                                                  end - (begin == std::wstring::npos ? 0 : begin + 2)));
  }
  fs::path record = dir / "C" / "Temp" / "Setup_20110714_090327.json";
  std::error_code ec;
  fs::copy_file(record, keepRecordAs, fs::copy_options::overwrite_existing, ec);
  if (!ec) run.record = json::parse(std::ifstream(record), nullptr, false);
  fs::remove_all(dir);
  return run;
}

json Machine(const std::string& windows = "7-sp1") {
  json profile = {{"windows", windows}};
  if (windows != "xp-sp3") profile["files"]["C:\\Windows\\system32\\msxml6.dll"] = {{"version", "6.20.1099.0"}};
  profile["programs"]["msiexec.exe"] = {{"exitCode", 0}};
  profile["programs"]["cmd.exe"] = json::object();
  profile["registry"] = json::array({{{"key", kRunKey}}});
  return profile;
}

TEST(ExitCodes, EachWayARunEndsHasItsCode) {
  struct Case {
    const char* what;
    json profile;
    std::string xml;
    std::string arguments;
    int exitCode;
    std::string meaning;
    std::string runtimeOutcome = "";  // the record's outcome of the prerequisite Runtime, when it says one
  };
  json pending = Machine();
  pending["registry"].push_back({{"key", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
                                 {"values", {{"PendingFileRenameOperations",
                                              {{"type", "multi_sz"}, {"data", {"\\??\\C:\\Windows\\new.dll", ""}}}}}}});
  json restart = Machine();
  restart["messageBoxAnswers"] = {1};
  json cancel = Machine();
  cancel["dialogActions"] = json::array({{{"kind", "button"}, {"control", 2}}});
  json second = Machine();
  second["otherCopiesRunning"] = 1;
  json productFails = Machine();
  productFails["programs"]["msiexec.exe"]["exitCode"] = 1638;
  json unknownIdentifier = Machine();
  unknownIdentifier["files"]["C:\\Media\\ruvuvara.ini"] = {{"content", "[Prerequisites]\n1=nosuch\n"}};
  json runtimeFails = Machine();
  runtimeFails["programs"]["C:\\Media\\runtime.exe"] = {{"exitCode", 1}};
  // The runtime's installer ends with 0: with the effect that installs it, without one
  // (a wrong package), and on a dry run, where nobody knows what it does.
  json runtimeInstalls = Machine();
  runtimeInstalls["programs"]["C:\\Media\\runtime.exe"] = {
      {"exitCode", 0},
      {"effects", {{{"setValue", {{"key", "HKLM\\SOFTWARE\\Runtime"}, {"name", "Installed"}, {"value", 1}}}}}}};
  json runtimeInstallsNothing = Machine();
  runtimeInstallsNothing["programs"]["C:\\Media\\runtime.exe"] = {{"exitCode", 0}};
  json dryRun = runtimeInstallsNothing;
  dryRun["installersHaveNoEffects"] = true;
  const Case cases[] = {
      {"finished", Machine(), Medium(""), "/s", 0, "the run finished"},
      {"a required prerequisite installed", runtimeInstalls, Medium("", kRequiredRuntime), "/s", 0,
       "the run finished", "installed"},
      {"a required prerequisite whose installer installs nothing", runtimeInstallsNothing,
       Medium("", kRequiredRuntime), "/s", 1603, "the installation failed", "stillMissing"},
      {"a required prerequisite without an installer entry for this system", runtimeInstallsNothing,
       Medium("", WithInstallerEntry(kRequiredRuntime, "<Path>runtime.exe</Path><LCID>1031</LCID>")), "/s", 1603,
       "the installation failed", "stillMissing"},
      {"a required prerequisite whose entry is of a type setup does not run", runtimeInstallsNothing,
       Medium("", WithInstallerEntry(kRequiredRuntime, "<Path>runtime.txt</Path>")), "/s", 1603,
       "the installation failed", "stillMissing"},
      {"an optional prerequisite that is still missing", runtimeInstallsNothing,
       Medium("", Replaced(kRequiredRuntime, "REGISTRYCHECK", "DETECTONLYCHECKANDCONTINUE")), "/s", 0,
       "the run finished"},
      {"a dry run cannot tell what an installer did", dryRun, Medium("", kRequiredRuntime), "/s", 0,
       "the run finished", "notVerified"},
      {"a pending restart left for later", pending, Medium(""), "/s", 3010,
       "a restart is needed to complete the installation"},
      {"a restart before the installation", restart, Medium("<RestartBeforeInstall>true</RestartBeforeInstall>"),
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
  fs::path records = fs::temp_directory_path() / ("exit-code-records-" + std::to_string(::getpid()));
  fs::remove_all(records);
  fs::create_directories(records);
  std::vector<fs::path> kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kept.push_back(records / (std::to_string(kept.size()) + ".json"));
    SetupRun run = RunSetup(c.profile, c.xml, c.arguments, kept.back());
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The run record beside the log says the same as the exit code and the log.
    ASSERT_TRUE(run.record.is_object()) << "a run record that parses";
    EXPECT_EQ(run.record["exitCode"], c.exitCode);
    EXPECT_EQ(run.record["exitMeaning"], c.meaning);
    EXPECT_FALSE(run.record["ended"].is_null());
    if (!c.runtimeOutcome.empty()) {
      ASSERT_EQ(run.record["prerequisites"].size(), 1u);
      EXPECT_EQ(run.record["prerequisites"][0]["outcome"], c.runtimeOutcome);
    }
    // A silent run shows no box without a choice; the restart question before the
    // installation offers one, and keeps its box.
    if (c.arguments == "/s" && c.exitCode != 1641) EXPECT_EQ(run.boxes, 0) << "a silent run waits for nobody";
    EXPECT_EQ(run.lastLogLine, "[07/14/11 09:03:27] INFO: (ExitInstance) Setup is ending with exit code " +
                                   std::to_string(c.exitCode) + " (" + c.meaning + ").");
  }
  // Every row's record has the form its schema gives.
  EXPECT_EQ(RunRecordSchemaErrors(kept), "");
  fs::remove_all(records);
}

}  // namespace
