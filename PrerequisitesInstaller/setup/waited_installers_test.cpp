// Whole silent runs on the simulated machine whose installers hand their work to a
// child, meet a busy Windows Installer or outlive the installer time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"
#include "setup_run.h"

namespace {

using os::Text;

const Text kLog = L"C:\\Temp\\Setup_20110714_090327.log";
const Text kRuntime = L"C:\\Media\\prerequisites\\Runtime.exe";
const Text kRuntimeChild = L"C:\\Temp\\Runtime\\unpacked.exe";

const std::string kRuntimePrerequisite =
    "<Prerequisite><Name>Runtime</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
    "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Tests\\Runtime</Key><ValueName>Installed</ValueName>"
    "<Type>REG_DWORD</Type></RegKey></RegKeys><Installers><Installer><Path>Runtime.exe</Path></Installer>"
    "</Installers><CommandArguments><Silent>/q</Silent></CommandArguments></Prerequisite>";

os::sim::Effect InstallsRuntime() {
  return [](os::sim::Machine& machine) {
    machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\Runtime", L"Installed", DwordValue(1));
  };
}

class SilentRun {
 public:
  SilentRun() {
    WithSetupOnMedium(m);
    m.WithKey(os::Hive::CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    m.WithProgram(L"msiexec.exe", Exiting(0));
    m.WithFile(L"C:\\Media\\Product.msi");
  }

  void Xml(const std::string& prerequisites, const std::string& product = "<InstallationPath>Product.msi</InstallationPath>") {
    m.WithFile(L"C:\\Media\\ruvuvara.xml",
               "<Prerequisites><Product><DisplayName>My Product</DisplayName>" + product +
                   "<PrerequisiteRelativePath>prerequisites\\</PrerequisiteRelativePath></Product>" + prerequisites +
                   "</Prerequisites>");
  }

  std::uint32_t Run() {
    std::uint32_t exitCode = 0;
    RunSetupApp(m, L" /s", exitCode);
    return exitCode;
  }

  // "start <command line>" and "end <program>" for every process, in journal order.
  std::vector<std::string> Processes() const {
    std::vector<std::string> seen;
    for (const auto& entry : m.Journal()) {
      if (entry["event"] == "processStart") seen.push_back("start " + entry["commandLine"].get<std::string>());
      if (entry["event"] == "processEnd") seen.push_back("end " + entry["program"].get<std::string>());
    }
    return seen;
  }

  // The log's lines without their time stamps; a message's own line breaks stay in it.
  std::vector<Text> Log() {
    std::vector<Text> lines;
    Text text = m.ReadUtf16Text(kLog);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find(L"\r\n[", at);
      end = end == Text::npos ? text.size() : end;
      Text line = text.substr(at, end - at);
      lines.push_back(ReplaceAll(line.substr(line.find(L"] ") + 2), L"\r\n", L"\n"));
      at = end + 2;
    }
    return lines;
  }

  bool Logged(const Text& line) {
    auto lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TestMachine m;
};

TEST(WaitedInstallersInARun, TheNextStepStartsOnlyAfterTheChildOfARelaunchingPrerequisite) {
  SilentRun run;
  run.Xml(kRuntimePrerequisite);
  os::sim::Program runtime = Exiting(0);
  runtime.runMilliseconds = 500;
  runtime.child = kRuntimeChild;
  os::sim::Program unpacked = Exiting(0);
  unpacked.runMilliseconds = 20000;
  unpacked.effects = {InstallsRuntime()};
  run.m.WithInstaller(kRuntime).WithProgram(kRuntime, runtime).WithProgram(kRuntimeChild, unpacked);

  EXPECT_EQ(run.Run(), 0u);
  EXPECT_EQ(run.Processes(),
            (std::vector<std::string>{"start \"C:\\Media\\prerequisites\\Runtime.exe\" /q",
                                      "start C:\\Temp\\Runtime\\unpacked.exe", "end C:\\Media\\prerequisites\\Runtime.exe",
                                      "end C:\\Temp\\Runtime\\unpacked.exe",
                                      "start msiexec.exe /i \"C:\\Media\\Product.msi\" /quiet",
                                      "end C:\\Windows\\system32\\msiexec.exe"}));
}

TEST(WaitedInstallersInARun, SetupEndsOnlyAfterTheChildOfARelaunchingProduct) {
  SilentRun run;
  run.Xml("", "<InstallationPath>Product.exe</InstallationPath>");
  const Text product = L"C:\\Media\\Product.exe";
  const Text productChild = L"C:\\Temp\\Product\\install.exe";
  os::sim::Program relaunching = Exiting(0);
  relaunching.child = productChild;
  os::sim::Program installing = Exiting(0);
  installing.runMilliseconds = 60000;
  installing.effects = {[](os::sim::Machine& machine) { machine.WithFile(L"C:\\Program Files\\Product\\product.dll"); }};
  run.m.WithInstaller(product, relaunching).WithProgram(productChild, installing);

  EXPECT_EQ(run.Run(), 0u);
  EXPECT_TRUE(run.m.backgroundProcesses.empty()) << "nothing of the product runs on";
  EXPECT_TRUE(FileExists(L"C:\\Program Files\\Product\\product.dll"));
  const auto processes = run.Processes();
  ASSERT_FALSE(processes.empty());
  EXPECT_EQ(processes.back(), "end C:\\Temp\\Product\\install.exe");
}

TEST(WaitedInstallersInARun, AProductPackageAnswering1618IsStartedAgainOnceWindowsInstallerIsFree) {
  SilentRun run;
  run.Xml("");
  os::sim::Program msiexec;
  msiexec.exitCodes = {1618, 0};
  run.m.WithProgram(L"msiexec.exe", msiexec);
  run.m.mutexesHeldUntil[L"Global\\_MSIExecute"] = 4000;

  EXPECT_EQ(run.Run(), 0u);
  EXPECT_EQ(run.Processes(), (std::vector<std::string>{"start msiexec.exe /i \"C:\\Media\\Product.msi\" /quiet",
                                                       "end C:\\Windows\\system32\\msiexec.exe",
                                                       "start msiexec.exe /i \"C:\\Media\\Product.msi\" /quiet",
                                                       "end C:\\Windows\\system32\\msiexec.exe"}));
  EXPECT_TRUE(run.Logged(L"INFO: (RunStory) Windows Installer is free after 6 seconds; starting [msiexec.exe /i "
                         L"\"C:\\Media\\Product.msi\" /quiet]."));
}

// A required prerequisite whose installer outlives the limit fails as any failed
// installation does: the run ends without the product.
TEST(WaitedInstallersInARun, APrerequisiteInstallerOutlivingTheTimeLimitFailsItsStep) {
  SilentRun run;
  run.Xml(kRuntimePrerequisite,
          "<InstallationPath>Product.msi</InstallationPath><InstallerTimeoutMinutes>2</InstallerTimeoutMinutes>");
  os::sim::Program hanging = Exiting(0);
  hanging.runMilliseconds = 60 * 60 * 1000;
  hanging.effects = {InstallsRuntime()};
  run.m.WithInstaller(kRuntime).WithProgram(kRuntime, hanging);

  EXPECT_EQ(run.Run(), 1603u);
  const Text command = L"\"C:\\Media\\prerequisites\\Runtime.exe\" /q";
  EXPECT_TRUE(run.Logged(L"INFO: (InitInstance) An installer that has not ended within 2 minutes is stopped."));
  EXPECT_TRUE(run.Logged(L"ERROR: (RunProcess) [" + command + L"] did not end within 2 minutes and was stopped."));
  EXPECT_TRUE(run.Logged(L"INFO: (InstallPrerequisitesSilently) " + command +
                         L" did not end within 2 minutes and was stopped.\nDo you want to continue?"));
  EXPECT_TRUE(run.Logged(L"INFO: (InstallPrerequisitesSilently) Prerequisite is not optional. "));
  EXPECT_EQ(run.Processes(), (std::vector<std::string>{"start " + os::sim::ToUtf8(command),
                                                       "end C:\\Media\\prerequisites\\Runtime.exe"}))
      << "stopped, and no product";
}

}  // namespace
