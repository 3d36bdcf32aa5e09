// The silent installation of the prerequisites on the simulated machine: what is
// installed, what each failure does in a silent and in an interactive run, and the
// RunOnce value that every prerequisite's turn removes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/generic/generic_product.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"
#include "setup_app.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

const Text kLog = L"C:\\Temp\\Setup.log";
const Text kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const Text kPrerequisites = L"C:\\Media\\prerequisites\\";
const Text kScriptDebugger = kPrerequisites + L"script_dbg\\ScriptDebuggerHandler.exe";
const Text kScriptDebuggerCommand =
    kScriptDebugger + L" /Settings " + kPrerequisites + L"script_dbg\\ScriptDebuggerHandler.ini";
const Text kMdac = kPrerequisites + L"mdac28\\mdac28.exe";
const Text kRestartText = L"A restart is required to complete the installation.";

Text Line(const Text& level, const Text& message) {
  return ReplaceAll(L"[07/14/11 09:03:27] " + level + L": (InstallPrerequisitesSilently) " + message + L"\n", L"\n",
                    L"\r\n");
}

Text GenericCommand(const Text& name) { return L"\"" + kPrerequisites + name + L".exe\" /q"; }
Text UnableToInstall(const Text& what) { return L"Unable to install " + what + L".\nDo you want to continue?"; }

// A prerequisite defined in the xml form: present once its installer has written
// HKLM\SOFTWARE\Tests\<name>.
CXmlPrerequisiteInfo Generic(const Text& name, const Text& mechanism = L"REGISTRYCHECK") {
  CXmlPrerequisiteInfo info;
  info.Name = name;
  info.SearchMechanism = mechanism;
  *info.RegKeys.At(0) = {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Tests\\" + name, L"Installed", L"REG_DWORD", L"", L"", L""};
  info.Installers.At(0)->Path = name + L".exe";
  info.CommandArguments.Silent = L"/q";
  return info;
}

// Stands for an xml-defined prerequisite whose search mechanism no generic
// prerequisite accepts: missing, and its installation fails with `message`.
class FailingXmlPrerequisite : public CXmlPrerequisite {
 public:
  FailingXmlPrerequisite(CXmlPrerequisiteInfo info, Text message)
      : info_(std::move(info)), message_(std::move(message)) {}
  bool IsInstalled() override { return false; }
  void Install() override { throw CDescriptiveException(message_); }
  void InstallSilently() override { throw CDescriptiveException(message_); }
  void SetInfo(const CXmlPrerequisiteInfo& info) override { info_ = info; }
  CXmlPrerequisiteInfo GetInfo() const override { return info_; }

 private:
  CXmlPrerequisiteInfo info_;
  Text message_;
};

// A medium in C:\Media with both configuration files, setup's log and a RunOnce value
// as an earlier installer left it.
class Medium {
 public:
  Medium() {
    m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
    m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    m.WithFile(L"C:\\Media\\ruvuvara.ini",
               "[Product]\nDisplayName=Ini Product\nPrerequisiteRelativePath=prerequisites\\\n");
    m.WithFile(L"C:\\Media\\ruvuvara.xml",
               "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
               "<PrerequisiteRelativePath>prerequisites\\</PrerequisiteRelativePath></Product></Prerequisites>");
    m.WithKey(os::Hive::CurrentUser, kRunOnce).WithValue(os::Hive::CurrentUser, kRunOnce, L"OrvSetup", TextValue(L"x"));
    app.m_szLogFile = kLog;
  }

  // An installer that exits with `exitCode`; on success it leaves the prerequisite
  // present. Either way it registers something to run once, as installers do.
  void Installer(const Text& path, std::uint32_t exitCode, std::function<void(os::sim::Machine&)> present) {
    os::sim::Program program = Exiting(exitCode);
    program.effects.push_back([exitCode, present](os::sim::Machine& machine) {
      if (exitCode == 0) present(machine);
      machine.WithValue(os::Hive::CurrentUser, kRunOnce, L"OrvSetup", TextValue(L"installer"));
    });
    m.WithInstaller(path).WithProgram(path, program);
  }

  void GenericInstaller(const Text& name, std::uint32_t exitCode) {
    Installer(kPrerequisites + name + L".exe", exitCode, [name](os::sim::Machine& machine) {
      machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\" + name, L"Installed", DwordValue(1));
    });
  }

  void AddBuiltIn(const Text& identifier) { app.m_silentLists.m_iniList.push_back(CreatePrerequisite(identifier)); }
  void AddXml(const CXmlPrerequisiteInfo& info) { app.m_silentLists.m_xmlList.push_back(CreateXmlPrerequisite(info)); }

  // Runs the installation; true when it ended the run (CUserException).
  bool EndsRun(bool hiddenOnly = false) {
    try {
      app.InstallPrerequisitesSilently(L" /s", hiddenOnly);
    } catch (const CUserException&) {
      return true;
    }
    return false;
  }

  std::vector<Text> Started() { return StartedCommandLines(m); }
  std::vector<json> Boxes() { return ShownBoxes(m); }

  bool RunOnceValueLeft() {
    return m.Registry().QueryValue(os::Hive::CurrentUser, kRunOnce, L"OrvSetup", os::RegView::Default).has_value();
  }

  TestMachine m;
  CCorvaneSeturUvuvaraApp app;
};

TEST(SilentInstallation, EachFailureIsJudgedByItsKindAndTheMode) {
  const Text kScriptDebuggerFailed = UnableToInstall(kScriptDebuggerCommand);
  const Text kRuntimeFailed = UnableToInstall(GenericCommand(L"Runtime"));
  const Text kRestart = L"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0";
  enum Failing { BuiltIn, Xml };
  struct Case {
    const char* what;
    bool interactive;
    Failing failing;
    std::uint32_t exitCode;
    Text mechanism;  // of the failing xml prerequisite
    std::optional<std::int32_t> answer;
    Text logAfterFailure;  // the lines after the failing prerequisite's installing line
    bool restarts, endsRun;
  } cases[] = {
      {"built-in fails, silent", false, BuiltIn, 1603, L"", std::nullopt, Line(L"ERROR", kScriptDebuggerFailed), false,
       false},
      {"built-in fails, Yes", true, BuiltIn, 1603, L"", os::kIdYes, Line(L"ERROR", kScriptDebuggerFailed), false,
       false},
      {"built-in fails, No", true, BuiltIn, 1603, L"", os::kIdNo, Line(L"ERROR", kScriptDebuggerFailed), false, true},
      {"built-in needs a restart, silent", false, BuiltIn, 3010, L"", std::nullopt, Line(L"ERROR", kRestartText), false,
       false},
      {"built-in needs a restart, Yes", true, BuiltIn, 3010, L"", os::kIdYes, Line(L"ERROR", kRestartText), true,
       false},
      {"built-in needs a restart, No", true, BuiltIn, 3010, L"", os::kIdNo, Line(L"ERROR", kRestartText), false, true},
      {"optional xml fails, silent", false, Xml, 1603, L"DETECTONLYCHECKANDCONTINUE", std::nullopt,
       Line(L"INFO", kRuntimeFailed) + Line(L"INFO", L"Prerequisite is optional. "), false, false},
      {"xml fails, silent", false, Xml, 1603, L"REGISTRYCHECK", std::nullopt,
       Line(L"INFO", kRuntimeFailed) + Line(L"INFO", L"Prerequisite is not optional. "), false, true},
      {"xml fails, Yes", true, Xml, 1603, L"REGISTRYCHECK", os::kIdYes,
       Line(L"INFO", kRuntimeFailed) + Line(L"INFO", L"Prerequisite is optional. "), false, false},
      {"xml fails, No", true, Xml, 1603, L"REGISTRYCHECK", os::kIdNo,
       Line(L"INFO", kRuntimeFailed) + Line(L"INFO", L"Prerequisite is optional. "), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two built-in prerequisites, then two xml ones; one of them fails.
    Medium setup;
    setup.app.m_cmdInfo.m_bInteractive = c.interactive;
    setup.m.WithProgram(L"cmd.exe", Exiting(0));
    if (c.answer) setup.m.WithMessageBoxAnswers({*c.answer});
    setup.AddBuiltIn(L"script_dbg");
    setup.AddBuiltIn(L"mdac28");
    setup.AddXml(Generic(L"Runtime", c.mechanism.empty() ? Text(L"REGISTRYCHECK") : c.mechanism));
    setup.AddXml(Generic(L"Tools"));
    setup.Installer(kScriptDebugger, c.failing == BuiltIn ? c.exitCode : 0, [](os::sim::Machine& machine) {
      machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", TextValue(L"x"));
    });
    setup.Installer(kMdac, 0, [](os::sim::Machine& machine) {
      machine.WithValue(os::Hive::LocalMachine, L"Software\\Microsoft\\DataAccess", L"FullInstallVer",
                        TextValue(L"2.81.1117.0"));
    });
    setup.GenericInstaller(L"Runtime", c.failing == Xml ? c.exitCode : 0);
    setup.GenericInstaller(L"Tools", 0);

    EXPECT_EQ(setup.EndsRun(), c.endsRun);

    Text log = Line(L"INFO", L"Install prerequisites silently") +
               Line(L"INFO", L"Installing prerquisite Microsoft Script Debugger");
    std::vector<Text> started = {kScriptDebuggerCommand};
    if (c.failing == BuiltIn) {
      log += c.logAfterFailure;
      if (c.restarts) started.push_back(kRestart);
    }
    if (!(c.failing == BuiltIn && c.endsRun)) {
      log += Line(L"INFO", L"Installing prerquisite Microsoft Data Access Components 2.8 SP1") +
             Line(L"INFO", L"Installing prerequisite Runtime");
      started.push_back(kMdac + L" /Q");
      started.push_back(GenericCommand(L"Runtime"));
      if (c.failing == Xml) log += c.logAfterFailure;
      if (!c.endsRun) {
        log += Line(L"INFO", L"Installing prerequisite Tools");
        started.push_back(GenericCommand(L"Tools"));
      }
    }
    EXPECT_EQ(setup.m.ReadStepLog(kLog), log);
    EXPECT_EQ(setup.Started(), started);
    std::vector<json> boxes;
    if (c.interactive) {
      Text text = c.failing == BuiltIn ? (c.exitCode == 3010 ? kRestartText : kScriptDebuggerFailed) : kRuntimeFailed;
      boxes.push_back({os::sim::ToUtf8(text), "My Product", 0x34});
    }
    EXPECT_EQ(setup.Boxes(), boxes);
    EXPECT_FALSE(setup.RunOnceValueLeft()) << "every prerequisite's turn removes it, whatever happened";
  }
}

// An installer that ends with 0 but leaves its prerequisite missing failed, and the
// failure rules of its kind and mode judge it; a step that leaves a restart for later is
// not checked, as the prerequisite may appear only after the restart.
TEST(SilentInstallation, AnInstallationThatLeavesItsPrerequisiteMissingFailed) {
  const Text kMdacMissing =
      L"Microsoft Data Access Components 2.8 SP1 is still not installed after its installation ended.\nDo you want "
      L"to continue?";
  const Text kRuntimeMissing = L"Runtime is still not installed after its installation ended.\nDo you want to continue?";
  struct Case {
    const char* what;
    bool interactive;
    bool builtIn;             // else the xml prerequisite Runtime installs nothing
    std::uint32_t exitCode;   // of the installer that installs nothing
    std::optional<std::int32_t> answer;
    Text logAfter;            // the lines after its "Installing" line
    bool endsRun;
  };
  const Case cases[] = {
      {"built-in, silent: logged, the next one is installed", false, true, 0, std::nullopt,
       Line(L"ERROR", kMdacMissing), false},
      {"built-in, interactive, No", true, true, 0, os::kIdNo, Line(L"ERROR", kMdacMissing), true},
      {"xml, silent: the run ends", false, false, 0, std::nullopt,
       Line(L"INFO", kRuntimeMissing) + Line(L"INFO", L"Prerequisite is not optional. "), true},
      {"xml, interactive, Yes", true, false, 0, os::kIdYes,
       Line(L"INFO", kRuntimeMissing) + Line(L"INFO", L"Prerequisite is optional. "), false},
      {"xml, a restart left for later: not checked", false, false, 1641, std::nullopt, L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Medium setup;
    setup.app.m_cmdInfo.m_bInteractive = c.interactive;
    if (c.answer) setup.m.WithMessageBoxAnswers({*c.answer});
    setup.AddBuiltIn(L"mdac28");
    setup.AddXml(Generic(L"Runtime"));
    setup.AddXml(Generic(L"Tools"));
    setup.Installer(kMdac, 0, [&c](os::sim::Machine& machine) {
      if (c.builtIn) return;
      machine.WithValue(os::Hive::LocalMachine, L"Software\\Microsoft\\DataAccess", L"FullInstallVer",
                        TextValue(L"2.81.1117.0"));
    });
    setup.Installer(kPrerequisites + L"Runtime.exe", c.builtIn ? 0 : c.exitCode, [&c](os::sim::Machine& machine) {
      if (!c.builtIn) return;
      machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\Runtime", L"Installed", DwordValue(1));
    });
    setup.GenericInstaller(L"Tools", 0);

    EXPECT_EQ(setup.EndsRun(), c.endsRun);

    Text log = Line(L"INFO", L"Install prerequisites silently") +
               Line(L"INFO", L"Installing prerquisite Microsoft Data Access Components 2.8 SP1");
    if (c.builtIn) log += c.logAfter;
    if (!(c.builtIn && c.endsRun)) {
      log += Line(L"INFO", L"Installing prerequisite Runtime");
      if (!c.builtIn) log += c.logAfter;
      if (!c.endsRun) log += Line(L"INFO", L"Installing prerequisite Tools");
    }
    EXPECT_EQ(setup.m.ReadStepLog(kLog), log);
    std::vector<json> boxes;
    if (c.interactive) boxes.push_back({os::sim::ToUtf8(c.builtIn ? kMdacMissing : kRuntimeMissing), "My Product", 0x34});
    EXPECT_EQ(setup.Boxes(), boxes);
  }
}

// The user agreed to restart, but the restart command cannot start: its message reaches
// the run's caller, and nothing after the failed prerequisite is installed.
TEST(SilentInstallation, ARestartThatCannotStartEndsTheLoopWithItsMessage) {
  Medium setup;
  setup.app.m_cmdInfo.m_bInteractive = true;
  setup.m.WithFile(L"C:\\Windows\\system32\\cmd.exe", "no program");
  setup.m.WithMessageBoxAnswers({os::kIdYes});
  setup.AddBuiltIn(L"script_dbg");
  setup.AddBuiltIn(L"mdac28");
  setup.Installer(kScriptDebugger, 3010, [](os::sim::Machine&) {});
  setup.Installer(kMdac, 0, [](os::sim::Machine&) {});
  try {
    setup.EndsRun();
    FAIL() << "the failed restart was not passed on";
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), UnableToInstall(L"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0"));
  }
  EXPECT_EQ(setup.Started(), (std::vector<Text>{kScriptDebuggerCommand, L"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0"}));
}

TEST(SilentInstallation, OnlyMissingPrerequisitesTheRunMayInstallAreInstalled) {
  struct Xml {
    Text name, hideFromUser, skipInSilentMode;
    bool present;
  };
  struct Case {
    const char* what;
    bool hiddenOnly;
    bool builtInPresent;
    std::vector<Xml> xml;
    Text log;
  } cases[] = {
      {"all kinds",
       false,
       true,
       {{L"Plain", L"", L"", false},
        {L"Skipped", L"", L"1", false},
        {L"Present", L"", L"", true},
        {L"Hidden", L"true", L"", false}},
       Line(L"INFO", L"Install prerequisites silently") + Line(L"INFO", L"Installing prerequisite Plain") +
           Line(L"INFO", L"Installing prerequisite Hidden")},
      {"hidden only",
       true,
       false,
       {{L"Upper", L"TRUE", L"", false},
        {L"Empty", L"", L"", false},
        {L"Yes", L"yes", L"", false},
        {L"HiddenSkipped", L"true", L"1", false},
        {L"HiddenPresent", L"true", L"", true}},
       Line(L"INFO", L"Installing prerequisite Upper")},
      {"hidden only, no xml prerequisites", true, false, {}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Medium setup;
    setup.AddBuiltIn(L"script_dbg");
    if (c.builtInPresent) {
      setup.m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", TextValue(L"x"));
    }
    setup.Installer(kScriptDebugger, 0, [](os::sim::Machine&) {});
    std::vector<Text> expected;
    for (const Xml& x : c.xml) {
      CXmlPrerequisiteInfo info = Generic(x.name);
      info.HideFromUser = x.hideFromUser;
      info.Option.SkipInSilentMode = x.skipInSilentMode;
      setup.AddXml(info);
      setup.GenericInstaller(x.name, 0);
      if (x.present) {
        setup.m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\" + x.name, L"Installed", DwordValue(1));
      }
      if (c.log.find(L"Installing prerequisite " + x.name + L"\r") != Text::npos)
        expected.push_back(GenericCommand(x.name));
    }
    EXPECT_FALSE(setup.EndsRun(c.hiddenOnly));
    EXPECT_EQ(setup.m.ReadStepLog(kLog), c.log);
    EXPECT_EQ(setup.Started(), expected);
  }
}

TEST(SilentInstallation, TheOptionalMechanismCountsWhateverItsCase) {
  Medium setup;
  setup.app.m_cmdInfo.m_bInteractive = false;
  CXmlPrerequisiteInfo optional = Generic(L"Optional", L"detectonlycheckandcontinue");
  setup.app.m_silentLists.m_xmlList.push_back(
      std::make_unique<FailingXmlPrerequisite>(optional, L"Install Optional yourself."));
  setup.AddXml(Generic(L"Tools"));
  setup.GenericInstaller(L"Tools", 0);
  EXPECT_FALSE(setup.EndsRun());
  EXPECT_EQ(setup.m.ReadStepLog(kLog),
            Line(L"INFO", L"Install prerequisites silently") + Line(L"INFO", L"Installing prerequisite Optional") +
                Line(L"INFO", L"Install Optional yourself.") + Line(L"INFO", L"Prerequisite is optional. ") +
                Line(L"INFO", L"Installing prerequisite Tools"));
}

}  // namespace
