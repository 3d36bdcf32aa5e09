#include "custom_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/restart_request.h"
#include "reqscan_test_machine.h"

namespace {

using os::Text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const Text kPresentKey = L"SOFTWARE\\Tests\\Present";

// A prerequisite detected by a registry value: present when HKLM\<kPresentKey> holds
// Installed = 1.
std::string RegistryPrerequisite(const std::string& name, const std::string& mechanism, const std::string& key) {
  return "<Prerequisite><Name>" + name + "</Name><SearchMechanism>" + mechanism +
         "</SearchMechanism><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>" + key +
         "</Key><ValueName>Installed</ValueName><Type>REG_DWORD</Type><ExpectedValue>1</ExpectedValue>"
         "<Condition>EQU</Condition></RegKey></RegKeys></Prerequisite>";
}

const std::string kPresent = RegistryPrerequisite("Present Runtime", "REGISTRYCHECK", "SOFTWARE\\Tests\\Present");
const std::string kMissingOptional =
    RegistryPrerequisite("Optional Runtime", "DETECTONLYCHECKANDCONTINUE", "SOFTWARE\\Tests\\Missing");

os::RegValue Dword(std::uint32_t number) { return DwordValue(number); }

class CustomActionsTest : public ::testing::Test {
 protected:
  CustomActionsTest() { m.WithValue(os::Hive::LocalMachine, kPresentKey, L"Installed", Dword(1)); }
  ReqscanMachine m;
};

// --- msi_IsPrerequisiteInstalled ---

TEST_F(CustomActionsTest, BuiltInIdentifierSetsTheOutputOrFailsWithoutTouchingIt) {
  struct Case {
    const char* name;
    std::optional<Text> code;  // nullopt: the property is not set at all
    std::uint32_t result;
    Text output;  // "stale" when the action must not touch it
  };
  const Case cases[] = {
      {"present", Text(L"msxml6"), kActionSuccess, L"msxml6"},
      {"present, the code as given", Text(L"MSXML6"), kActionSuccess, L"MSXML6"},
      {"absent", Text(L"msxml3sp4"), kActionSuccess, L""},
      {"unknown identifier", Text(L"nosuchthing"), kActionFailure, L"stale"},
      {"no identifier", std::nullopt, kActionFailure, L"stale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReqscanMachine machine;
    machine.WithMsxml6(L"6.20.1099.0");
    std::map<Text, Text> properties = {{kIsInstalledProperty, L"stale"}};
    if (c.code) properties[kPrerequisiteCodeProperty] = *c.code;
    const os::InstallerHandle install = machine.Session(properties);
    EXPECT_EQ(IsPrerequisiteInstalledAction(install), c.result);
    EXPECT_EQ(machine.Property(install, kIsInstalledProperty).value_or(L""), c.output);
    // This action logs nothing, whatever happens.
    EXPECT_TRUE(machine.Messages(install, os::kInstallMessageInfo).empty());
  }
}

TEST_F(CustomActionsTest, UnreadableCodeOrUnknownInstallationFails) {
  os::sim::InstallerSession session;
  session.properties = {{kPrerequisiteCodeProperty, L"msxml6"}};
  session.unreadable = {kPrerequisiteCodeProperty};
  const os::InstallerHandle install = m.OpenInstallerSession(session);
  EXPECT_EQ(IsPrerequisiteInstalledAction(install), kActionFailure);
  EXPECT_FALSE(m.Property(install, kIsInstalledProperty));
  EXPECT_EQ(IsPrerequisiteInstalledAction(9999), kActionFailure);
}

// --- msi_IsPrerequisiteXmlInstalled ---

struct XmlCase {
  const char* name;
  std::string xml;
  Text uiLevel;
  std::uint32_t result;
  std::optional<Text> output;  // nullopt: untouched (still absent)
  std::vector<Text> log;
};

void RunXmlCase(ReqscanMachine& machine, const XmlCase& c) {
  SCOPED_TRACE(c.name);
  std::map<Text, Text> properties = {{kPrerequisiteXmlProperty, os::sim::FromUtf8(c.xml)}};
  if (!c.uiLevel.empty()) properties[L"UILevel"] = c.uiLevel;
  const os::InstallerHandle install = machine.Session(properties);
  EXPECT_EQ(IsPrerequisiteXmlInstalledAction(install), c.result);
  EXPECT_EQ(machine.Property(install, kIsXmlInstalledProperty), c.output);
  EXPECT_THAT(machine.LogMessages(install), ElementsAreArray(c.log));
}

TEST_F(CustomActionsTest, XmlPrerequisitesDecideTheOutputByTheLastOneAndTheLevel) {
  const XmlCase cases[] = {
      {"present and required", "<Prerequisites>" + kPresent + "</Prerequisites>", L"5", kActionSuccess,
       Text(L"Present Runtime"),
       {L"Checking for prerequisite Present Runtime", L"Prerequisite Present Runtime is already installed.",
        L"Prerequisite Present Runtime is not optional and installation could not be continued."}},
      {"missing optional, no interface: counts as present", kMissingOptional, L"2", kActionSuccess,
       Text(L"Optional Runtime"),
       {L"Checking for prerequisite Optional Runtime", L"Prerequisite Optional Runtime is not installed.",
        L"Prerequisite Optional Runtime is optional, user can ignore and continue."}},
      {"missing optional, full interface: stays missing", kMissingOptional, L"5", kActionSuccess, std::nullopt,
       {L"Checking for prerequisite Optional Runtime", L"Prerequisite Optional Runtime is not installed.",
        L"Prerequisite Optional Runtime is optional, user can ignore and continue."}},
      {"missing optional, no level counts as 0", kMissingOptional, L"", kActionSuccess,
       Text(L"Optional Runtime"),
       {L"Checking for prerequisite Optional Runtime", L"Prerequisite Optional Runtime is not installed.",
        L"Prerequisite Optional Runtime is optional, user can ignore and continue."}},
      {"two elements found anywhere: the second decides", "<A><B>" + kPresent + "</B><C><D>" + kMissingOptional + "</D></C></A>",
       L"5", kActionSuccess,
       std::nullopt,
       {L"Checking for prerequisite Present Runtime", L"Checking for prerequisite Optional Runtime",
        L"Prerequisite Optional Runtime is not installed.",
        L"Prerequisite Optional Runtime is optional, user can ignore and continue."}},
      {"element without children defines nothing", "<Prerequisite/>", L"5", kActionSuccess, std::nullopt,
       {L"Prerequisite  is not installed.", L"Prerequisite  is not optional and installation could not be continued."}},
      {"not well-formed", "<Prerequisite><Name>x</Name>", L"5", kActionSuccess, std::nullopt,
       {L"Prerequisite  is not installed.", L"Prerequisite  is not optional and installation could not be continued."}},
      {"document type declaration", "<!DOCTYPE Prerequisite [<!ENTITY e \"x\">]>" + kPresent, L"5", kActionSuccess,
       std::nullopt,
       {L"Prerequisite  is not installed.", L"Prerequisite  is not optional and installation could not be continued."}},
      {"garbage", std::string("\x01\xff<<>>&&", 9), L"5", kActionSuccess, std::nullopt,
       {L"Prerequisite  is not installed.", L"Prerequisite  is not optional and installation could not be continued."}},
      // Search mechanism keywords are compared ignoring case, so a mixed-case
      // detect-only keyword makes a missing prerequisite optional.
      {"keyword in mixed case", RegistryPrerequisite("Mixed", "detectOnlyCheckAndContinue", "SOFTWARE\\Tests\\Missing"),
       L"2", kActionSuccess, Text(L"Mixed"),
       {L"Checking for prerequisite Mixed", L"Prerequisite Mixed is not installed.",
        L"Prerequisite Mixed is optional, user can ignore and continue."}},
      {"detection error stops before later elements",
       "<Prerequisites><Prerequisite><Name>Broken</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>"
       "</Prerequisite>" + kPresent + "</Prerequisites>",
       L"5", kActionFailure, std::nullopt,
       {L"Checking for prerequisite Broken",
        L"Failed to check for prerequisite Broken. Error returned is Registry keys are not specified for the "
        L"prerequisite Broken."}},
  };
  for (const auto& c : cases) RunXmlCase(m, c);
}

TEST_F(CustomActionsTest, XmlPropertyThatCannotBeReadFailsWithItsLogLine) {
  os::sim::InstallerSession session;
  session.unreadable = {kPrerequisiteXmlProperty};
  const os::InstallerHandle install = m.OpenInstallerSession(session);
  EXPECT_EQ(IsPrerequisiteXmlInstalledAction(install), kActionFailure);
  EXPECT_THAT(m.LogMessages(install),
              ElementsAre(L"Failed to retrieve property msi_IsPrerequisiteInstalled.PrerequisiteXML"));
  EXPECT_FALSE(m.Property(install, kIsXmlInstalledProperty));
}

TEST_F(CustomActionsTest, LargeXmlInputsGetACleanAnswer) {
  // 10,000 elements: each is checked, the last decides.
  std::string many = "<Prerequisites>";
  for (int i = 0; i < 10000; ++i) many += kPresent;
  many += "</Prerequisites>";
  const os::InstallerHandle install = m.Session({{kPrerequisiteXmlProperty, os::sim::FromUtf8(many)}, {L"UILevel", L"5"}});
  EXPECT_EQ(IsPrerequisiteXmlInstalledAction(install), kActionSuccess);
  EXPECT_EQ(m.LogMessages(install).size(), 10002u);
  EXPECT_EQ(m.Property(install, kIsXmlInstalledProperty), Text(L"Present Runtime"));

  // A property of 1 MB that is no XML, and a name far longer than a log line.
  const os::InstallerHandle large = m.Session({{kPrerequisiteXmlProperty, Text(1 << 20, L'<')}});
  EXPECT_EQ(IsPrerequisiteXmlInstalledAction(large), kActionSuccess);
  const std::string longName(5000, 'n');
  const os::InstallerHandle longNamed = m.Session(
      {{kPrerequisiteXmlProperty, os::sim::FromUtf8(RegistryPrerequisite(longName, "REGISTRYCHECK", "SOFTWARE\\Tests\\Present"))}});
  EXPECT_EQ(IsPrerequisiteXmlInstalledAction(longNamed), kActionSuccess);
  EXPECT_EQ(m.Property(longNamed, kIsXmlInstalledProperty), os::sim::FromUtf8(longName));
  for (const Text& line : m.Messages(longNamed, os::kInstallMessageInfo)) EXPECT_LE(line.size(), 519u);
}

// --- msi_YesNoMessageBox ---

TEST_F(CustomActionsTest, YesNoAnswersDecideTheResult) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> answers;
    std::uint32_t result;
    Text log;
  };
  const Case cases[] = {
      {"yes", {os::kIdYes}, kActionSuccess, L"User has decided to continue with the prerequisite installation"},
      {"no", {os::kIdNo}, kActionUserExit, L"User has decided not to continue with the prerequisite installation"},
      {"no interface answers nothing", {}, kActionUserExit,
       L"User has decided not to continue with the prerequisite installation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const os::InstallerHandle install = m.Session({{kYesNoTextProperty, L"Install the runtime?"}}, c.answers);
    EXPECT_EQ(YesNoMessageBoxAction(install), c.result);
    const auto& messages = m.installerSessions.at(install).messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, 0x03000024u);  // user message, question icon, Yes and No
    EXPECT_EQ(messages[0].second, L"Install the runtime?");
    EXPECT_THAT(m.LogMessages(install), ElementsAre(c.log));
  }
}

TEST_F(CustomActionsTest, YesNoTextThatCannotBeReadFails) {
  os::sim::InstallerSession session;
  session.unreadable = {kYesNoTextProperty};
  const os::InstallerHandle install = m.OpenInstallerSession(session);
  EXPECT_EQ(YesNoMessageBoxAction(install), kActionFailure);
  EXPECT_THAT(m.LogMessages(install), ElementsAre(L"Failed to retrieve property msi_YesNoMessageBox.Text"));
  EXPECT_TRUE(m.Messages(install, os::kInstallMessageUser).empty());
}

// --- the debug switch ---

TEST_F(CustomActionsTest, DebugSwitchStopsEveryActionOnlyForAFourByteNumberEndingInOne) {
  struct Case {
    const char* name;
    std::optional<os::RegValue> value;
    bool stops;
  };
  const Case cases[] = {
      {"1", Dword(1), true},
      {"lowest byte 1", Dword(0x101), true},
      {"0", Dword(0), false},
      {"2", Dword(2), false},
      {"absent", std::nullopt, false},
      {"a text", os::RegValue{os::kRegSz, {'1', 0, 0, 0}}, false},
      {"eight bytes", os::RegValue{os::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}}, false},
      {"number type with two bytes", os::RegValue{os::kRegDword, {1, 0}}, false},
  };
  const std::pair<std::uint32_t (*)(os::InstallerHandle), const wchar_t*> actions[] = {
      {IsPrerequisiteInstalledAction, L"msi_IsPrerequisiteInstalled ready for debug"},
      {IsPrerequisiteXmlInstalledAction, L"msi_IsPrerequisiteXmlInstalled ready for debug"},
      {YesNoMessageBoxAction, L"msi_YesNoMessageBox ready for debug"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReqscanMachine machine;
    if (c.value) machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Corvane\\PackageManagement\\MSI",
                                   L"DebugCustomAction", *c.value);
    for (const auto& [action, text] : actions) {
      action(machine.Session({{kPrerequisiteCodeProperty, L"msxml6"}}));
    }
    std::vector<Text> boxes;
    for (const auto& entry : machine.Journal()) {
      if (entry.value("event", "") == "messageBox") boxes.push_back(os::sim::FromUtf8(entry.value("text", "")));
    }
    if (c.stops) {
      EXPECT_THAT(boxes, ElementsAre(actions[0].second, actions[1].second, actions[2].second));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// --- the library never reaches setup's restart or messages ---

std::vector<bool> g_restartsRequested;
void RecordRestart(bool silent) { g_restartsRequested.push_back(silent); }

TEST_F(CustomActionsTest, NoDetectionPathRestartsOrShowsAMessage) {
  // An operation that would restart Windows is installed, as setup installs its own.
  RestartForResumeOperation previous = SetRestartForResumeOperation(RecordRestart);
  g_restartsRequested.clear();
  m.WithMsxml6(L"6.20.1099.0").WithArchitecture(os::kArchitectureAmd64);
  m.messageBoxAnswers = {os::kIdOk};
  const std::size_t registryWritesBefore = m.Count("registrySet");

  const char* identifiers[] = {
      "dotnet20downloadlink", "dotnet11", "dotnet20", "wse20sp3", "wse30", "msi31", "msxml3sp4", "msxml6",
      "vc2005redist", "vc2005_sp1_redist", "trellis91p1623", "mdac28", "devicecontrol", "iis_verification",
      "script_dbg", "wscript_56_win2k", "vc2008_redist", "dotnet35", "dotnet35_sp1", "dotnet35_detect_only",
      "sql_server_express_2k5", "vs2008_shell_sp1_isolated_redist", "msade2007", "vc2005_sp1_with_atl_fix_redist",
      "vc2008_sp1_with_atl_fix_redist", "mstsc6_win2k3", "vstor30", "strawberry_perl_510", "ostrasu",
      "dotnet35_sp1_detect_only", "sql_server_express_2k8", "msi45", "vmplayer", "vix", "dotnet40_detect_only",
      "dotnet40", "vc2010_redist", "uac", "vc2005_x64_redist", "wicinstaller", "jre1.6.0_20", "vc2008_x64_redist",
      "vc2008_sp1_redist_v9030729", "vc2010_x64_redist", "nosuchthing", ""};
  for (const char* identifier : identifiers) {
    IsPrerequisiteInstalledAction(m.Session({{kPrerequisiteCodeProperty, os::sim::FromUtf8(identifier)}}));
  }
  const char* mechanisms[] = {"UPGRADECODECHECK", "PRODUCTCODECHECK", "REGISTRYCHECK", "FILEVERSIONCHECK",
                              "PRIVILAGECHECK", "DETECTONLYCHECK", "DETECTONLYCHECKANDCONTINUE", "CUSTOMCHECK",
                              "OTHER"};
  for (const char* mechanism : mechanisms) {
    const std::string xml = "<Prerequisite><Name>P</Name><SearchMechanism>" + std::string(mechanism) +
                            "</SearchMechanism><Message>Stop here</Message><UpgradeCode>{1}</UpgradeCode>"
                            "<Option><ShowWarningMessage>1</ShowWarningMessage><Message>W</Message></Option>"
                            "<Privileges><Privilege>SeDebugPrivilege</Privilege></Privileges>"
                            "<FilePath>%SystemRoot%\\x.dll</FilePath></Prerequisite>";
    IsPrerequisiteXmlInstalledAction(m.Session({{kPrerequisiteXmlProperty, os::sim::FromUtf8(xml)}}));
  }
  SetRestartForResumeOperation(previous);

  EXPECT_TRUE(g_restartsRequested.empty());
  EXPECT_EQ(m.Count("messageBox"), 0u);
  EXPECT_EQ(m.Count("processStart"), 0u);
  EXPECT_EQ(m.Count("registrySet"), registryWritesBefore);
  EXPECT_EQ(m.Count("msiInstallProduct"), 0u);
}

}  // namespace
