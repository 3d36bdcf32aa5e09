#include "prereqlib/platform/process_launcher.h"

#include <gtest/gtest.h>

#include <functional>

#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

using os::Text;

TEST(InstallerCommandLines, BuildersKeepTheirTextsAndStartToolsFromTheSystemFolder) {
  struct Case {
    std::function<void(const Text&, bool, std::uint32_t&)> run;
    Text commandLine;
    Text program;
    // msiexec reads an unquoted path with a blank as the package "C:\a", which is not there.
    std::uint32_t exitCode = 0;
  } cases[] = {
      {RunMsiexecQuiet, L"msiexec.exe /i \"C:\\a b\\x.msi\" /quiet /norestart", L"C:\\Windows\\system32\\msiexec.exe"},
      {RunMsiexec, L"msiexec.exe /i C:\\a b\\x.msi", L"C:\\Windows\\system32\\msiexec.exe", 1619},
      {RunMsiexecBasicUI, L"msiexec.exe /i C:\\a b\\x.msi /qb", L"C:\\Windows\\system32\\msiexec.exe", 1619},
      {RunMsiexecPassive, L"msiexec.exe /i C:\\a b\\x.msi /passive", L"C:\\Windows\\system32\\msiexec.exe", 1619},
      {RunWusa, L"Wusa.exe C:\\a b\\x.msi", L"C:\\Windows\\system32\\Wusa.exe"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.WithProgram(L"msiexec.exe", {}).WithProgram(L"wusa.exe", {});
    m.WithFile(L"C:\\a b\\x.msi");  // msiexec refuses a package that is not there
    std::uint32_t exitCode = 1;
    c.run(L"C:\\a b\\x.msi", true, exitCode);
    ASSERT_EQ(m.started.size(), 1u);
    const auto& start = m.started.front().start;
    EXPECT_EQ(start.commandLine, c.commandLine);
    EXPECT_EQ(start.applicationName, c.program);
    EXPECT_EQ(start.workingFolder, std::nullopt) << "the caller's folder";
    EXPECT_EQ(start.creationFlags, 0x420u);
    EXPECT_FALSE(start.inheritHandles);
    EXPECT_EQ(exitCode, c.exitCode);
  }
}

TEST(InstallerCommandLines, TheProgramIsNeverLeftForWindowsToGuess) {
  TestMachine m;
  m.WithFile(L"C:\\Program.exe", "planted").WithFile(L"C:\\Program Files\\App\\setup.exe");
  m.WithInstaller(L"C:\\Tools\\run me.exe");
  // Files named without an extension, one of them beside a same-named ".exe".
  m.WithInstaller(L"C:\\Media\\Tools\\install").WithInstaller(L"C:\\Media\\Tools\\both").WithInstaller(L"C:\\Media\\Tools\\both.exe");
  m.WithInstaller(L"C:\\Windows\\system32\\plain");
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* program;
  } cases[] = {
      {L"\"C:\\Program Files\\App\\setup.exe\" /q", L"C:\\Program Files\\App\\setup.exe"},
      {L"C:\\Program Files\\App\\setup.exe /q", L"C:\\Program Files\\App\\setup.exe"},
      {L"C:\\Tools\\run me.exe", L"C:\\Tools\\run me.exe"},
      {L"C:\\Nowhere\\x.exe /q", L"C:\\Nowhere\\x.exe"},
      {L"cscript //nologo x.vbs", L"C:\\Windows\\system32\\cscript.exe"},
      {L"shutdown.exe -r -t 0", L"C:\\Windows\\system32\\shutdown.exe"},
      {L"\"cmd.exe\" /c", L"C:\\Windows\\system32\\cmd.exe"},
      {L"Sub\\tool.exe /x", L"Sub\\tool.exe"},
      // A file name without an extension that names no file gets ".exe", wherever the
      // program lies; one that names an existing file is started as given.
      {L"\"C:\\Program Files\\App\\setup\" /q", L"C:\\Program Files\\App\\setup.exe"},
      {L"C:\\Program Files\\App\\setup /q", L"C:\\Program Files\\App\\setup.exe"},
      {L"C:\\Tools\\run me", L"C:\\Tools\\run me.exe"},
      {L"Tools\\setup", L"Tools\\setup.exe"},
      {L"C:\\v1.2\\setup /q", L"C:\\v1.2\\setup.exe"},
      {L"C:\\Media\\Tools\\install /q", L"C:\\Media\\Tools\\install"},
      {L"\"C:\\Media\\Tools\\both\" /q", L"C:\\Media\\Tools\\both"},
      {L"plain /q", L"C:\\Windows\\system32\\plain"},
      {L"Tools\\install", L"Tools\\install"},  // from the current folder, C:\Media
      {L"C:\\Tools\\setup. /q", L"C:\\Tools\\setup."},
      {L"\"C:\\Tools\\setup.cmd\"", L"C:\\Tools\\setup.cmd"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveProgramPath(c.commandLine), c.program) << c.commandLine;
}

TEST(RunProcess, StartsInTheExecutablesFolderWithTheStartTimeAdded) {
  TestMachine m;
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  m.WithInstaller(L"C:\\Media\\Pre reqs\\x.exe").WithProgram(L"C:\\Media\\Pre reqs\\x.exe", {});
  std::uint32_t exitCode = 0;
  RunProcess(L"\"C:\\Media\\Pre reqs\\x.exe\" /q", true, exitCode, true);
  m.AdvanceClock(1000);
  RunProcess(L"\"C:\\Media\\Pre reqs\\x.exe\" /q", true, exitCode, true);
  ASSERT_EQ(m.started.size(), 2u);
  auto first = m.started[0].start, second = m.started[1].start;
  EXPECT_EQ(first.workingFolder, Text(L"C:\\Media\\Pre reqs"));
  ASSERT_TRUE(first.environment && second.environment);
  EXPECT_EQ(first.environment->size(), m.environment.size() + 1);
  EXPECT_EQ(first.environment->back(), L"RUVUVARA_TIMESTAMP=20110714_090327");
  EXPECT_EQ(second.environment->back(), L"RUVUVARA_TIMESTAMP=20110714_090328");
}

TEST(RunProcess, EnvironmentEntriesAreCutAndAnInheritedStampStays) {
  std::vector<Text> current = {L"A=1", L"RUVUVARA_TIMESTAMP=old", L"LONG=" + Text(40000, L'x')};
  auto block = BuildInstallerEnvironment(current, {2011, 12, 6, 31, 23, 59, 58, 0});
  ASSERT_EQ(block.size(), 4u);
  EXPECT_EQ(block[1], L"RUVUVARA_TIMESTAMP=old");
  EXPECT_EQ(block[2].size(), 32766u);
  EXPECT_EQ(block[3], L"RUVUVARA_TIMESTAMP=20111231_235958");
}

TEST(RunProcess, WithoutAReadableEnvironmentTheInstallerInheritsItUnchanged) {
  TestMachine m;
  m.environment.clear();
  m.WithProgram(L"C:\\Media\\x.exe", {});
  m.WithInstaller(L"C:\\Media\\x.exe");
  std::uint32_t exitCode = 1;
  RunProcess(L"C:\\Media\\x.exe", true, exitCode, false);
  ASSERT_EQ(m.started.size(), 1u);
  EXPECT_EQ(m.started.front().start.environment, std::nullopt);
}

TEST(RunProcess, WaitingKeepsTheCallersMessagesFlowing) {
  TestMachine m;
  os::sim::Program installer;
  installer.runMilliseconds = 100;
  installer.events = {{"button", 2}, {"paint", 0}};
  m.WithProgram(L"C:\\Media\\x.exe", installer);
  std::vector<std::string> seen;
  m.messageHandler = [&](const os::sim::UiEvent& e) { seen.push_back(e.kind); };
  std::uint32_t exitCode = 0;
  RunProcess(L"C:\\Media\\x.exe", true, exitCode, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"button", "paint"}));
  EXPECT_EQ(m.ticks, 100u) << "waited in slices until the installer ended";

  m.messageHandler = nullptr;
  m.WithProgram(L"C:\\Media\\x.exe", installer);
  RunProcess(L"C:\\Media\\x.exe", false, exitCode, false);
  EXPECT_EQ(exitCode, kNoExitCode);
  EXPECT_EQ(m.ticks, 100u) << "no waiting";
}

TEST(RunProcess, WithoutRedirectionTheNativeSystemFolderIsReachedAndRedirectionComesBack) {
  struct Case {
    const char* release;
    std::uint16_t architecture;
    bool disableFails;
    bool started;
    bool redirectionOffDuringStart;
  } cases[] = {
      {"7-sp1", os::kArchitectureAmd64, false, true, true},
      {"7-sp1", os::kArchitectureAmd64, true, false, false},  // nothing starts, nothing raised
      {"7-sp1", os::kArchitectureIntel, false, false, false},  // not WOW64: the switch fails
      {"2000", os::kArchitectureIntel, false, true, false},    // no switch at all
  };
  for (const auto& c : cases) {
    for (bool hidden : {false, true}) {
      TestMachine m;
      m.WithWindows(c.release).WithArchitecture(c.architecture);
      m.hasWow64FsRedirection = std::string(c.release) != "2000";
      m.wow64FsRedirectionFails = c.disableFails;
      m.WithProgram(L"cmd.exe", {});
      std::uint32_t exitCode = 77;
      if (hidden) {
        RunHiddenProcessNoRedirection(L"cmd.exe /c x", true, exitCode);
      } else {
        RunProcessNoRedirection(L"cmd.exe /c x", true, exitCode, false);
      }
      SCOPED_TRACE(std::string(c.release) + (hidden ? " hidden" : ""));
      ASSERT_EQ(m.started.size(), c.started ? 1u : 0u);
      EXPECT_EQ(exitCode, c.started ? 0u : 77u);
      EXPECT_FALSE(m.fsRedirectionDisabled);
      if (c.started) {
        EXPECT_EQ(m.Journal().front()["fsRedirectionDisabled"], c.redirectionOffDuringStart);
      }
    }
  }

  TestMachine m;
  m.WithArchitecture(os::kArchitectureAmd64);
  std::uint32_t exitCode = 0;
  EXPECT_THROW(RunProcessNoRedirection(L"C:\\missing.exe", true, exitCode, false), CDescriptiveException);
  EXPECT_FALSE(m.fsRedirectionDisabled) << "reverted before the exception leaves";
}

TEST(RunProcess, HiddenProcessesInheritHandlesAndEnvironmentAndStartMinimizedWithoutAWindow) {
  TestMachine m;
  m.WithProgram(L"cscript.exe", {});
  std::uint32_t exitCode = 1;
  RunHiddenProcess(L"cscript x.vbs", true, exitCode);
  ASSERT_EQ(m.started.size(), 1u);
  const auto& start = m.started.front().start;
  EXPECT_TRUE(start.inheritHandles);
  EXPECT_EQ(start.creationFlags, 0x08000000u);
  EXPECT_EQ(start.showWindow, std::optional<std::uint16_t>(6));
  EXPECT_EQ(start.environment, std::nullopt);
  EXPECT_EQ(start.workingFolder, std::nullopt);
}

TEST(InstallMsiPackage, SuccessReturnsAndFailureRaisesTheQuestion) {
  TestMachine m;
  m.WithInstaller(L"C:\\Media\\good.msi").WithPackage(L"C:\\Media\\good.msi", {0, {}});
  m.WithInstaller(L"C:\\Media\\bad.msi").WithPackage(L"C:\\Media\\bad.msi", {1603, {}});
  EXPECT_NO_THROW(InstallMsiPackage(L"C:\\Media\\good.msi", L"REBOOT=ReallySuppress"));
  try {
    InstallMsiPackage(L"C:\\Media\\bad.msi", L"");
    FAIL();
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"Unable to install C:\\Media\\bad.msi.\nDo you want to continue?");
  }
  EXPECT_EQ(m.Journal().front()["commandLine"], "REBOOT=ReallySuppress");
}

TEST(HasInstallOnlyPrerequisiteSwitch, IsAnExactCaseSensitiveSearch) {
  struct Case {
    const wchar_t* text;
    bool found;
  } cases[] = {
      {L"/InstallOnlyPrerequisite", true},
      {L" /s /InstallOnlyPrerequisite LOG=x", true},
      {L"X/InstallOnlyPrerequisiteY", true},
      {L"/installonlyprerequisite", false},
      {L"/InstallOnly", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasInstallOnlyPrerequisiteSwitch(c.text), c.found) << c.text;
}

}  // namespace
