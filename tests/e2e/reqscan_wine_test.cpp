// Reqscan on the real system (Wine on the build machine), used as other installers and
// programs use it: a Windows Installer package whose custom actions are its exports,
// run by the system's msiexec with a verbose log, and a program that loads the library
// by full path and calls its C function.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kReqscan = RUVUVARA_REQSCAN_DLL;
// Must equal the product code inside reqscan_package.msi, because the removal step in RunPackage
// finds the installed product by this value alone.
const Text kProductCode = L"{5E0B7A41-3C2D-4F6E-9A18-7B2C4D6E8F01}";
const Text kTestKey = L"SOFTWARE\\RuvuvaraTests\\Reqscan";
// The three trailing spaces belong to the prefix. RunPackage cuts exactly this many characters, so
// a different count would leave blanks in front of the messages or stop them matching.
const std::string kLogPrefix = "-- MSI Prerequisite check Logging --   ";

// What one msiexec run left: its exit code, the return value its log gives the custom
// action (Wine's log gives 0 for an action that failed), the installation's final
// properties and Reqscan's log messages.
struct PackageRun {
  std::uint32_t exitCode = 0;
  // One character, taken from the log's "Action ended" line; it stays empty when no such line
  // names the action.
  std::string actionReturn;
  std::map<std::string, std::string> properties;
  // Kept in log order with the prefix cut off, so tests can compare the whole sequence.
  std::vector<std::string> messages;
};

// Gives each test its own temporary folder and a registry value to detect. Both are made through
// the real platform, because msiexec and the C caller run as separate processes and must be able
// to see them.
class ReqscanOnWindows : public testing::Test {
 protected:
  ReqscanOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    // The folder name is appended to the temporary path without a separator, so that path has to
    // end in a backslash already. The tick count keeps the names of successive tests apart.
    folder_ = temp + L"ruvuvara-reqscan-" + std::to_wstring(os::System().GetTickCount());
    os::Files().CreateDirectory(folder_);
    os::Registry().CreateKey(os::Hive::LocalMachine, kTestKey, os::RegView::Default);
    // A DWORD of 1 is what RegistryPrerequisite expects with EQU, so a prerequisite naming
    // "Installed" is found.
    os::Registry().SetValue(os::Hive::LocalMachine, kTestKey, L"Installed", DwordValue(1), os::RegView::Default);
  }

  ~ReqscanOnWindows() override {
    os::Registry().DeleteValue(os::Hive::LocalMachine, kTestKey, L"Installed", os::RegView::Default);
    os::Registry().DeleteKey(os::Hive::LocalMachine, kTestKey, os::RegView::Default);
    DeleteFolderTree(folder_);
    os::Files().RemoveDirectory(folder_);
  }

  // Starts the program, waits for it and returns its exit code. 0xFFFFFFFF stands for a failed
  // start or an unavailable code and differs from every code the tests expect (0, 1602, 1603). The
  // checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  std::uint32_t Run(const Text& program, const Text& arguments) {
    os::ProcessStart start;
    start.applicationName = program;
    start.commandLine = L"\"" + program + L"\" " + arguments;
    auto process = os::Processes().Start(start);
    EXPECT_TRUE(process);
    if (!process) return 0xFFFFFFFF;
    EXPECT_EQ(process->Wait(120000), os::WaitResult::Signaled);
    return process->ExitCode().value_or(0xFFFFFFFF);
  }

  // Returns the bytes undecoded, so the log parser matches single-byte text only. A file that
  // cannot be read gives an empty string, which RunPackage turns into a run without messages or
  // properties.
  std::string ReadText(const Text& path) {
    auto bytes = os::Files().ReadAll(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // Installs the package with `uiSwitch` and the properties on the command line (PROBE
  // picks the action; CODE, PREFILLED, XML and TEXT fill its input properties), then
  // removes the product again when the run installed it.
  PackageRun RunPackage(const Text& uiSwitch, const std::map<Text, Text>& properties, const std::string& action) {
    const Text log = folder_ + L"\\package.log";
    // A test may call this several times with the same log path; removing the old log keeps its
    // lines from being taken for this run's.
    os::Files().DeleteFile(log);
    Text arguments = L"/i \"" + kFixtures + L"\\reqscan_package.msi\" " + uiSwitch + L" /l*v \"" + log + L"\"";
    // Values are put in double quotes without escaping, so a value must not contain a double quote
    // itself.
    for (const auto& [name, value] : properties) arguments += L" " + name + L"=\"" + value + L"\"";
    const Text msiexec = os::Files().GetSystemDirectory() + L"\\msiexec.exe";
    PackageRun run;
    run.exitCode = Run(msiexec, arguments);
    // Without the removal, the next call would meet an already installed product. This second run
    // gets no log switch, so the log read below is still the installation's.
    if (run.exitCode == 0) Run(msiexec, L"/x " + kProductCode + L" /qn");

    std::istringstream lines(ReadText(log));
    const std::string ended = "Action ended ";
    for (std::string line; std::getline(lines, line);) {
      // getline splits at the line feed only; a carriage return left behind would end up in
      // messages and property values and break exact comparisons.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(kLogPrefix, 0) == 0) run.messages.push_back(line.substr(kLogPrefix.size()));
      if (line.rfind("Property(S): ", 0) == 0) {
        const std::size_t equals = line.find(" = ");
        // "Property(S): " is 13 characters and " = " is 3. "Property(S): UILevel = 2" therefore
        // gives the name "UILevel" and the value "2". A property listed again overwrites the
        // earlier value, so the last one counts.
        if (equals != std::string::npos) run.properties[line.substr(13, equals - 13)] = line.substr(equals + 3);
      }
      const std::size_t at = line.find(": " + action + ". Return value ");
      if (line.rfind(ended, 0) == 0 && at != std::string::npos) {
        // The 17 is the 2 characters of ": " plus the 15 of ". Return value ". For ": CheckCode.
        // Return value 1" the offset is at + 9 + 17, which is the digit.
        run.actionReturn = line.substr(at + action.size() + 17, 1);
      }
    }
    return run;
  }

  static std::string Property(const PackageRun& run, const std::string& name) {
    auto found = run.properties.find(name);
    return found == run.properties.end() ? "(absent)" : found->second;
  }

  // Declared before use_, which is constructed from it: members are built in this order and
  // destroyed in reverse, so the platform outlives its user.
  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text folder_;
};

// A prerequisite detected by the registry value that the test writes.
Text RegistryPrerequisite(const Text& name, const Text& mechanism, const Text& valueName) {
  // The name goes in unescaped, which lets a test pass an entity reference such as "Doc&e;" as
  // part of it.
  return L"<Prerequisite><Name>" + name + L"</Name><SearchMechanism>" + mechanism +
         L"</SearchMechanism><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>" + kTestKey + L"</Key><ValueName>" +
         valueName + L"</ValueName><Type>REG_DWORD</Type><ExpectedValue>1</ExpectedValue><Condition>EQU</Condition>"
         L"</RegKey></RegKeys></Prerequisite>";
}

TEST_F(ReqscanOnWindows, BuiltInIdentifierActionSetsItsPropertyOrFails) {
  const PackageRun present = RunPackage(L"/qn", {{L"PROBE", L"code"}, {L"CODE", L"msxml6"}}, "CheckCode");
  EXPECT_EQ(present.exitCode, 0u);
  EXPECT_EQ(present.actionReturn, "1");
  // On success the output property holds the identifier itself, not a flag.
  EXPECT_EQ(Property(present, "msi_IsPrerequisiteInstalled.IsInstalled"), "msxml6");
  EXPECT_TRUE(present.messages.empty());

  // An unknown identifier: 1603 ends the installation; the output keeps its value.
  const PackageRun unknown =
      RunPackage(L"/qn", {{L"PROBE", L"code"}, {L"CODE", L"nosuchthing"}, {L"PREFILLED", L"untouched"}}, "CheckCode");
  EXPECT_EQ(unknown.exitCode, 1603u);
  // Only the presence of a return value is checked, since the digit logged for a failed action
  // depends on the installer.
  EXPECT_FALSE(unknown.actionReturn.empty());
  EXPECT_EQ(Property(unknown, "msi_IsPrerequisiteInstalled.IsInstalled"), "untouched");
}

TEST_F(ReqscanOnWindows, XmlActionFollowsTheInterfaceLevel) {
  // No test writes a value called "Missing", so this prerequisite is never found.
  const Text optional = RegistryPrerequisite(L"OptionalRuntime", L"DETECTONLYCHECKANDCONTINUE", L"Missing");
  struct Case {
    const char* name;
    Text ui;
    Text xml;
    std::string level;
    std::string output;
    std::vector<std::string> messages;
  };
  // The optional prerequisite logs the same messages at every level, but its output property is
  // set at levels 2 and 3 and absent at 5. Unparsable XML still lets the installation succeed; its
  // messages carry an empty name, hence the two spaces in "Prerequisite  is".
  const Case cases[] = {
      {"present, silent", L"/qn", L"<Prerequisites>" + RegistryPrerequisite(L"PresentRuntime", L"REGISTRYCHECK", L"Installed") + L"</Prerequisites>",
       "2", "PresentRuntime",
       {"Checking for prerequisite PresentRuntime", "Prerequisite PresentRuntime is already installed.",
        "Prerequisite PresentRuntime is not optional and installation could not be continued."}},
      {"missing optional, silent", L"/qn", optional, "2", "OptionalRuntime",
       {"Checking for prerequisite OptionalRuntime", "Prerequisite OptionalRuntime is not installed.",
        "Prerequisite OptionalRuntime is optional, user can ignore and continue."}},
      {"missing optional, basic interface", L"/qb", optional, "3", "OptionalRuntime",
       {"Checking for prerequisite OptionalRuntime", "Prerequisite OptionalRuntime is not installed.",
        "Prerequisite OptionalRuntime is optional, user can ignore and continue."}},
      {"missing optional, full interface", L"/qf", optional, "5", "(absent)",
       {"Checking for prerequisite OptionalRuntime", "Prerequisite OptionalRuntime is not installed.",
        "Prerequisite OptionalRuntime is optional, user can ignore and continue."}},
      {"garbage", L"/qn", L"<<&&>>", "2", "(absent)",
       {"Prerequisite  is not installed.", "Prerequisite  is not optional and installation could not be continued."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PackageRun run =
        RunPackage(c.ui, {{L"PROBE", L"xml"}, {L"XML", c.xml}}, "CheckXml");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.actionReturn, "1");
    EXPECT_EQ(Property(run, "UILevel"), c.level);
    EXPECT_EQ(Property(run, "msi_IsPrerequisiteInstalled.IsXmlInstalled"), c.output);
    EXPECT_THAT(run.messages, ElementsAreArray(c.messages));
  }
}

// Windows' MSXML 6 refuses a document type declaration and Wine's accepts it (as the
// XML contract cases pin); either way no other file is ever read and the action answers.
TEST_F(ReqscanOnWindows, XmlWithADocumentTypeDeclarationReadsNoOtherFile) {
  auto file = os::Files().OpenForAppend(folder_ + L"\\external.txt");
  const std::string content = "EXTERNAL-TEXT";
  file->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
  // Releasing the file before msiexec starts keeps an open handle from being the reason its text
  // is not read.
  file.reset();
  // Single quotes around the path keep the value valid inside the double quotes of the command
  // line. If the entity were expanded from the file, the name would become "DocEXTERNAL-TEXT".
  const Text xml = L"<!DOCTYPE Prerequisite [<!ENTITY e SYSTEM '" + folder_ + L"\\external.txt'>]>" +
                   RegistryPrerequisite(L"Doc&e;", L"REGISTRYCHECK", L"Installed");
  const PackageRun run = RunPackage(L"/qn", {{L"PROBE", L"xml"}, {L"XML", xml}}, "CheckXml");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.actionReturn, "1");
  // Also holds for "(absent)", so the check passes whether the parser refuses the declaration or
  // accepts it.
  EXPECT_EQ(Property(run, "msi_IsPrerequisiteInstalled.IsXmlInstalled").find("EXTERNAL"), std::string::npos);
  for (const auto& message : run.messages) EXPECT_EQ(message.find("EXTERNAL"), std::string::npos) << message;
}

TEST_F(ReqscanOnWindows, YesNoQuestionInASilentInstallationIsDeclined) {
  const PackageRun run = RunPackage(L"/qn", {{L"PROBE", L"ask"}, {L"TEXT", L"Go on?"}}, "AskUser");
  EXPECT_EQ(run.exitCode, 1602u);
  EXPECT_FALSE(run.actionReturn.empty());
  EXPECT_THAT(run.messages, ElementsAre("User has decided not to continue with the prerequisite installation"));
}

TEST_F(ReqscanOnWindows, ProgramLoadingTheLibraryByFullPathGetsOneZeroOrMinusOne) {
  const Text results = folder_ + L"\\results.txt";
  EXPECT_EQ(Run(kFixtures + L"\\reqscan_c_caller.exe",
                L"\"" + kReqscan + L"\" \"" + results + L"\" msxml6 mdac28 nosuchthing (null)"),
            0u);
  // One line per identifier in argument order: 1 for found, 0 for known but not found, -1 for not
  // recognised. ReadText converts nothing, so the line ends must be bare line feeds.
  EXPECT_EQ(ReadText(results), "msxml6=1\nmdac28=0\nnosuchthing=-1\n(null)=-1\n");
}

}  // namespace
