// The start-up checks of setup, run through InitInstance on the simulated machine.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "os/sim/text.h"
#include "setup_app.h"
#include "test_machine.h"

namespace {

using os::Text;
using nlohmann::json;

const Text kLog = L"C:\\Temp\\My_Setup_20110714_090327.log";
const Text kPolicyKey = L"SOFTWARE\\POLICIES\\MICROSOFT\\WINDOWS\\INSTALLER";
const std::string kIni = "[Product]\nDisplayName=Ini Product\nPrerequisiteRelativePath=prerequisites\\\n";
const Text kFirstLine =
    L"[07/14/11 09:03:27] INFO: (InitInstance) Initializing My Setup application log, and the "
    L"tempPath=C:\\Temp\\My_Setup_20110714_090327.log\r\n";

// The run flow's first line in a silent run: the start-up checks have passed.
const Text kRunFlowLine = L"[07/14/11 09:03:27] INFO: (InitInstance) Installer is running in non-interactive mode.\r\n";

// The log up to the run flow's first line.
Text StartupLog(TestMachine& m) {
  Text log = m.ReadStepLog(kLog);
  std::size_t at = log.find(kRunFlowLine);
  return at == Text::npos ? log : log.substr(0, at + kRunFlowLine.size());
}

std::string Xml(const std::string& product, const std::string& rest = "") {
  return "<Prerequisites><Product>" + product + "</Product>" + rest + "</Prerequisites>";
}

// A machine with setup in C:\Media, MSXML 6 present and nothing else.
void Prepare(os::sim::Machine& m, bool silent) {
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  m.WithModulePath(L"C:\\Media\\My Setup.exe").WithFile(L"C:\\Media\\My Setup.exe");
  m.WithFile(L"C:\\Windows\\system32\\msxml6.dll").WithFileVersion(L"C:\\Windows\\system32\\msxml6.dll", L"6.10.1129.0");
  m.commandLine = silent ? L"\"C:\\Media\\My Setup.exe\" /s" : L"\"C:\\Media\\My Setup.exe\"";
}

std::vector<json> Events(const os::sim::Machine& m, const std::string& kind) { return JournalEvents(m, kind); }

json Box(const std::string& text, const std::string& caption, std::uint32_t style) {
  return {{"text", text}, {"caption", caption}, {"style", style}};
}

// Text, caption and style of every message box shown.
std::vector<json> Boxes(const os::sim::Machine& m) {
  std::vector<json> boxes;
  for (auto entry : Events(m, "messageBox")) boxes.push_back(Box(entry["text"], entry["caption"], entry["style"]));
  return boxes;
}

TEST(StartupChecks, EveryFailureEndsTheRunWithItsLogLinesAndBox) {
  const std::string kNotSupported = "Current operating system is not supported to install this software package.";
  const std::string kDefault = "Ostra Setup Wrapper";
  // Logged before the run ends; a silent run shows no box, since nobody may see it.
  const Text kNotSupportedLine =
      L"[07/14/11 09:03:27] ERROR: (InitInstance) Current operating system is not supported to install this software "
      L"package.\r\n";
  const Text kMsxml6MissingLine =
      L"[07/14/11 09:03:27] INFO: (InitInstance) MSXML 6 is missing, and Windows before Vista cannot take its "
      L"package.\r\n";
  // Windows XP SP3 without MSXML 6; and Vista, which the medium does not list.
  auto xpWithoutMsxml6 = [&](os::sim::Machine& m) {
    m.WithWindows("xp-sp3").Files().DeleteFile(L"C:\\Windows\\system32\\msxml6.dll");
    m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni).WithFile(L"C:\\Media\\ruvuvara.xml", Xml("<DisplayName>X</DisplayName>"));
  };
  auto unsupportedSystem = [&](os::sim::Machine& m) {
    m.WithWindows("vista").WithFile(
        L"C:\\Media\\ruvuvara.xml",
        Xml("<DisplayName>Xml Product</DisplayName>",
            "<SupportedOperatingSystems><OperatingSystem><Name>7</Name><MajorVersion>6</MajorVersion>"
            "<MinorVersion>1</MinorVersion><Condition>EQU</Condition></OperatingSystem>"
            "</SupportedOperatingSystems>"));
  };
  const std::string kPrivileges =
      "The current user does not have sufficient privileges to complete this installation. Aborting.";
  struct Case {
    const char* what;
    bool silent;
    std::function<void(os::sim::Machine&)> shape;
    Text logAfterFirstLine;
    std::vector<json> boxes;
  } cases[] = {
      {"MSXML 6 missing before Windows 6.0, ini present", true,
       xpWithoutMsxml6,
       kMsxml6MissingLine + kNotSupportedLine, {}},
      {"MSXML 6 missing before Windows 6.0, ini present, interactive", false,
       xpWithoutMsxml6,
       kMsxml6MissingLine + kNotSupportedLine, {Box(kNotSupported, "Ini Product", 0)}},
      {"MSXML 6 missing before Windows 6.0, no ini", false,
       [&](os::sim::Machine& m) { m.WithWindows("2003").Files().DeleteFile(L"C:\\Windows\\system32\\msxml6.dll"); },
       kMsxml6MissingLine + kNotSupportedLine, {Box(kNotSupported, "", 0)}},
      {"MSXML 6 installation fails, interactive", false,
       [&](os::sim::Machine& m) {
         m.Files().DeleteFile(L"C:\\Windows\\system32\\msxml6.dll");
         m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni);
         m.WithFile(L"C:\\Media\\prerequisites\\msxml6\\msxml6.msi");
         m.WithProgram(L"msiexec.exe", {1603});
       },
       L"[07/14/11 09:03:27] ERROR: (InitInstance) Unable to install C:\\Media\\prerequisites\\msxml6\\msxml6.msi.\r\n"
       L"Do you want to continue?\r\n"
       L"[07/14/11 09:03:27] ERROR: (InitInstance) User has to install MSXML6 manually to proceed with the "
       L"installation\r\n",
       {Box("Unable to install C:\\Media\\prerequisites\\msxml6\\msxml6.msi.\nDo you want to continue?", "My Setup", 0)}},
      {"MSXML 6 installation fails, silent", true,
       [&](os::sim::Machine& m) {
         m.Files().DeleteFile(L"C:\\Windows\\system32\\msxml6.dll");
         m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni);
         m.WithFile(L"C:\\Media\\prerequisites\\msxml6\\msxml6.msi");
         m.WithProgram(L"msiexec.exe", {1603});
       },
       L"[07/14/11 09:03:27] ERROR: (InitInstance) Unable to install C:\\Media\\prerequisites\\msxml6\\msxml6.msi.\r\n"
       L"Do you want to continue?\r\n"
       L"[07/14/11 09:03:27] ERROR: (InitInstance) User has to install MSXML6 manually to proceed with the "
       L"installation\r\n",
       {}},
      {"unsupported system, silent", true,
       unsupportedSystem,
       kNotSupportedLine, {}},
      {"unsupported system, interactive", false,
       unsupportedSystem,
       kNotSupportedLine, {Box(kNotSupported, "Xml Product", 0)}},
      {"no configuration, silent", true, [](os::sim::Machine&) {},
       L"[07/14/11 09:03:27] ERROR: (InitInstance) Configuration file (e.g ruvuvara.ini or ruvuvara.xml) is not "
       L"present in the same directory as the Setup.exe\r\n",
       {}},
      {"no configuration, interactive", false, [](os::sim::Machine&) {},
       L"[07/14/11 09:03:27] ERROR: (InitInstance) Configuration file (e.g ruvuvara.ini or ruvuvara.xml) is not "
       L"present in the same directory as the Setup.exe\r\n",
       {Box("Configuration file (e.g ruvuvara.ini or ruvuvara.xml) is not present in the same directory as the "
            "Setup.exe",
            kDefault, 0x10)}},
      {"configuration access denied", false,
       [](os::sim::Machine& m) { m.deniedPaths.insert(L"c:\\media\\my setup.xml"); },
       L"[07/14/11 09:03:27] ERROR: (InitInstance) You need to run Setup.exe with Administrative privileges.\r\n",
       {Box("You need to run Setup.exe with Administrative privileges.", kDefault, 0x10)}},
      // A folder in the configuration file's place: the code tells what is wrong.
      {"configuration test fails otherwise", false,
       [](os::sim::Machine& m) { m.Files().CreateDirectory(L"C:\\Media\\My Setup.xml"); },
       L"[07/14/11 09:03:27] ERROR: (InitInstance) Setup.exe failed with Error Code 267.\r\n",
       {Box("Setup.exe failed with Error Code 267.", kDefault, 0x10)}},
      {"policy key cannot be opened", false,
       [&](os::sim::Machine& m) {
         m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni + "SystemRestorePointRequired=false\n");
         m.readOnlyKeys.insert({os::Hive::LocalMachine, os::sim::Lower(kPolicyKey)});
       },
       L"[07/14/11 09:03:27] INFO: (InitInstance) RestoreOption is not set, retrieving from registry\r\n"
       L"[07/14/11 09:03:27] ERROR: (InitInstance) " + os::sim::FromUtf8(kPrivileges) + L"\r\n",
       {Box(kPrivileges, kDefault, 0x10)}},
      {"another copy runs", false,
       [&](os::sim::Machine& m) {
         m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni);
         m.otherCopiesRunning = 1;
       },
       L"[07/14/11 09:03:27] ERROR: (InstallProduct) Another instance of this program is already running.\r\n"
       L"You cannot run multiple instances at the same time.\r\n",
       {}},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.silent);
    c.shape(m);
    CCorvaneSeturUvuvaraApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(m.ReadStepLog(kLog), kFirstLine + c.logAfterFirstLine) << c.what;
    EXPECT_EQ(Boxes(m), c.boxes) << c.what;
    EXPECT_EQ(app.m_szPrereqLogFile, L"") << c.what << ": the run ended before the second log was named";
  }
}

TEST(StartupChecks, MissingMsxml6IsInstalledSilentlyBeforeTheConfigurationIsLookedFor) {
  TestMachine m;
  Prepare(m, false);
  m.Files().DeleteFile(L"C:\\Windows\\system32\\msxml6.dll");
  m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni).WithFile(L"C:\\Media\\prerequisites\\msxml6\\msxml6.msi");
  m.WithProgram(L"msiexec.exe", {});
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  auto starts = Events(m, "processStart");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["commandLine"],
            "msiexec.exe /i \"C:\\Media\\prerequisites\\msxml6\\msxml6.msi\" /quiet /norestart");
  EXPECT_EQ(Boxes(m), std::vector<json>{});
  EXPECT_EQ(app.m_szPrereqLogFile, L"C:\\Temp\\Dazadu_Vud.Ini_Product.log") << "the run went on";
}

TEST(StartupChecks, TheRestorePointSettingSetsThePolicyOnlyWhenItIsGiven) {
  struct Case {
    const char* what;
    std::string ini;                     // [Product] lines
    std::optional<std::string> xml;      // <Product> children
    std::optional<std::uint32_t> limit;  // nullopt: the policy is not touched
  } cases[] = {
      {"false", "SystemRestorePointRequired=false\n", std::nullopt, 1},
      {"False", "SystemRestorePointRequired=False\n", std::nullopt, 0},
      {"true", "SystemRestorePointRequired=true\n", std::nullopt, 0},
      {"absent", "", std::nullopt, std::nullopt},
      {"empty", "SystemRestorePointRequired=\n", std::nullopt, std::nullopt},
      {"xml replaces ini", "SystemRestorePointRequired=true\n",
       "<SystemRestorePointRequired>false</SystemRestorePointRequired>", 1},
      {"empty xml replaces ini", "SystemRestorePointRequired=false\n", "", std::nullopt},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, true);
    m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni + c.ini);
    if (c.xml) m.WithFile(L"C:\\Media\\ruvuvara.xml", Xml(*c.xml));
    CCorvaneSeturUvuvaraApp app;
    app.InitInstance();
    auto writes = Events(m, "registrySet");
    if (!c.limit) {
      EXPECT_TRUE(writes.empty()) << c.what;
      EXPECT_FALSE(m.Registry().KeyExists(os::Hive::LocalMachine, kPolicyKey, os::RegView::Default)) << c.what;
      EXPECT_EQ(StartupLog(m), kFirstLine + kRunFlowLine) << c.what;
      continue;
    }
    ASSERT_EQ(writes.size(), 1u) << c.what;
    EXPECT_EQ(writes[0]["key"], "SOFTWARE\\POLICIES\\MICROSOFT\\WINDOWS\\INSTALLER") << c.what;
    EXPECT_EQ(writes[0]["name"], "LimitSystemRestoreCheckpointing") << c.what;
    auto value = m.Registry().QueryValue(os::Hive::LocalMachine, kPolicyKey, L"LimitSystemRestoreCheckpointing",
                                         os::RegView::Default);
    ASSERT_TRUE(value) << c.what;
    EXPECT_EQ(value->type, os::kRegDword);
    EXPECT_EQ(value->data, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(*c.limit), 0, 0, 0})) << c.what;
    EXPECT_EQ(StartupLog(m), kFirstLine +
                                    L"[07/14/11 09:03:27] INFO: (InitInstance) RestoreOption is not set, retrieving "
                                    L"from registry\r\n" +
                                    kRunFlowLine)
        << c.what;
  }
}

// On 64-bit Windows the 32-bit setup writes the policy where Windows Installer, a
// 64-bit service, reads it: the key is shared between the views.
TEST(StartupChecks, TheRestorePolicyOfA32BitSetupOn64BitWindowsReachesWindowsInstaller) {
  TestMachine m;
  m.WithWindows("7-sp1").WithArchitecture(os::kArchitectureAmd64);  // before the files of the system folder
  Prepare(m, true);
  m.WithFile(L"C:\\Media\\ruvuvara.ini", kIni + "SystemRestorePointRequired=false\n");
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  auto writes = Events(m, "registrySet");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0]["key"], "SOFTWARE\\POLICIES\\MICROSOFT\\WINDOWS\\INSTALLER") << "not under Wow6432Node";
  auto value = m.Registry().QueryValue(os::Hive::LocalMachine, kPolicyKey, L"LimitSystemRestoreCheckpointing",
                                       os::RegView::Key64);
  ASSERT_TRUE(value) << "the 64-bit view sees it";
  EXPECT_EQ(value->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(StartupChecks, TheDisplayNameNamesTheSecondLogAndBecomesTheCaption) {
  struct Case {
    const char* what;
    std::optional<std::string> ini, xml;
    Text tempPath;
    Text prereqLog, caption;
  } cases[] = {
      {"ini only", kIni, std::nullopt, L"C:\\Temp\\", L"C:\\Temp\\Dazadu_Vud.Ini_Product.log", L"Ini Product"},
      {"xml wins", kIni, Xml("<DisplayName>My Product</DisplayName>"), L"C:\\Temp\\",
       L"C:\\Temp\\Dazadu_Vud.My_Product.log", L"My Product"},
      {"xml without a name", kIni, Xml(""), L"C:\\Temp\\", L"C:\\Temp\\Dazadu_Vud..log", L""},
      {"temporary folder too long", kIni, std::nullopt, L"C:\\" + Text(256, L't') + L"\\", L"", L"Ini Product"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, true);
    m.tempPath = c.tempPath;
    if (c.ini) m.WithFile(L"C:\\Media\\ruvuvara.ini", *c.ini);
    if (c.xml) m.WithFile(L"C:\\Media\\ruvuvara.xml", *c.xml);
    CCorvaneSeturUvuvaraApp app;
    app.InitInstance();
    EXPECT_EQ(app.m_szPrereqLogFile, c.prereqLog) << c.what;
    EXPECT_EQ(app.m_strCaption, c.caption) << c.what;
    EXPECT_TRUE(app.m_bIniExists) << c.what;
    EXPECT_EQ(app.m_bXmlExists, c.xml.has_value()) << c.what;
  }
}

TEST(StartupChecks, AVeryLongDisplayNameIsCutToTheSecondLogBuffer) {
  TestMachine m;
  Prepare(m, true);
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=" + std::string(900, 'n') + " x\n");
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  EXPECT_EQ(app.m_szPrereqLogFile.size(), 259u);
  EXPECT_EQ(app.m_szPrereqLogFile.substr(0, 19), L"C:\\Temp\\Dazadu_Vud.");
}

}  // namespace
