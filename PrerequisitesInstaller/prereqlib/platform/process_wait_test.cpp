// How setup waits for the installers it starts: the whole job, a busy Windows
// Installer, a 1618 answer, the time limit, and what a failed start tells.
#include <gtest/gtest.h>

#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/run_notes.h"
#include "test_machine.h"

namespace {

using os::Text;

const Text kLog = L"C:\\Temp\\Setup.log";
const Text kInstaller = L"C:\\Media\\setup.exe";
const Text kChild = L"C:\\Temp\\unpacked\\install.exe";
const Text kChildsFile = L"C:\\Program Files\\Product\\product.dll";

// A machine whose run log is setup's log for the test's lifetime.
class LoggedRun : public TestMachine {
 public:
  LoggedRun() { SetRunLog(kLog); }
  ~LoggedRun() override {
    SetRunLog(L"");
    SetInstallerTimeout(0);
  }

  // The log's lines without their date and time.
  std::vector<Text> LogLines() {
    std::vector<Text> lines;
    Text text = ReadUtf16Text(kLog);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find(L"\r\n", at);
      if (end == Text::npos) end = text.size();
      Text line = text.substr(at, end - at);
      lines.push_back(line.substr(line.find(L"] ") + 2));
      at = end + 2;
    }
    return lines;
  }
};

os::sim::Program Running(std::uint32_t milliseconds, std::uint32_t exitCode = 0) {
  os::sim::Program program = Exiting(exitCode);
  program.runMilliseconds = milliseconds;
  return program;
}

// An installer that starts a child which runs on after it and does the installing.
void WithRelaunchingInstaller(TestMachine& m, std::uint32_t parentMilliseconds, std::uint32_t childMilliseconds) {
  os::sim::Program parent = Running(parentMilliseconds, 0);
  parent.child = kChild;
  os::sim::Program child = Running(childMilliseconds, 5);
  child.effects = {[](os::sim::Machine& machine) { machine.WithFile(kChildsFile); }};
  m.WithProgram(kInstaller, parent).WithProgram(kChild, child);
}

TEST(WaitedInstallers, TheWaitLastsUntilTheChildThatOutlivesTheInstallerHasEnded) {
  LoggedRun m;
  WithRelaunchingInstaller(m, 200, 3000);
  std::uint32_t exitCode = 1;
  RunProcess(kInstaller, true, exitCode, false);
  EXPECT_EQ(exitCode, 0u) << "the first process's exit code";
  EXPECT_TRUE(FileExists(kChildsFile)) << "the child's work is done when the wait ends";
  EXPECT_EQ(m.ticks, 3200u);
  std::vector<std::string> order;
  for (const auto& entry : m.Journal()) {
    order.push_back(entry["event"].get<std::string>() + " " +
                    entry.value("program", entry.value("commandLine", std::string())));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"processStart C:\\Media\\setup.exe",
                                             "processStart C:\\Temp\\unpacked\\install.exe",
                                             "processEnd C:\\Media\\setup.exe",
                                             "processEnd C:\\Temp\\unpacked\\install.exe"}));
}

TEST(WaitedInstallers, OnlyWaitedStartsRunInAJob) {
  for (bool wait : {true, false}) {
    TestMachine m;
    m.WithProgram(kInstaller, {}).WithProgram(L"cscript.exe", {});
    std::uint32_t exitCode = 0;
    RunProcess(kInstaller, wait, exitCode, false);
    RunHiddenProcess(L"cscript x.vbs", wait, exitCode);
    ASSERT_EQ(m.started.size(), 2u);
    EXPECT_EQ(m.started[0].start.inJob, wait);
    EXPECT_EQ(m.started[1].start.inJob, wait);
  }
}

TEST(FailedStarts, TellTheSystemsErrorCodeAndItsText) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* told;
  } cases[] = {
      {L"C:\\Media\\missing.exe /q", L"2 (The system cannot find the file specified.)"},
      {L"C:\\Nowhere\\setup.exe", L"3 (The system cannot find the path specified.)"},
      {L"C:\\Media\\readme.txt", L"193 (%1 is not a valid Win32 application.)"},
      {L"C:\\Media\\locked.exe", L"5 (Access is denied.)"},
  };
  for (const auto& c : cases) {
    LoggedRun m;
    m.WithFile(L"C:\\Media\\readme.txt");
    os::sim::Program locked;
    locked.startFails = true;
    m.WithProgram(L"C:\\Media\\locked.exe", locked);
    std::uint32_t exitCode = 0;
    EXPECT_THROW(RunProcess(c.commandLine, true, exitCode, false), CDescriptiveException);
    EXPECT_EQ(m.LogLines(), std::vector<Text>{L"INFO: (RunStory) Could not start [" + Text(c.commandLine) +
                                              L"], error " + c.told + L"."});
  }
}

// A start that failed for a passing reason is tried once more, two seconds later.
TEST(FailedStarts, AStartThatFailedForAPassingReasonIsTriedOnceMore) {
  const Text command = L"msiexec.exe /i \"C:\\Media\\x.msi\" /qn";
  const Text again = L"INFO: (RunStory) Could not start [" + command +
                     L"], error 1359 (An internal error occurred.); starting it once more in 2 seconds.";
  struct Case {
    std::vector<std::uint32_t> startErrors;
    std::vector<Text> lines;
    bool started;
  } cases[] = {
      {{1359}, {again, L"INFO: (RunStory) Ran [" + command + L"]: exit code 0."}, true},
      {{1359, 8},
       {again, L"INFO: (RunStory) Could not start [" + command +
                   L"], error 8 (Not enough storage is available to process this command.)."},
       false},
  };
  for (const auto& c : cases) {
    LoggedRun m;
    os::sim::Program msiexec;
    msiexec.startErrors = c.startErrors;
    m.WithProgram(L"msiexec.exe", msiexec);
    std::uint32_t exitCode = 1;
    if (c.started) {
      RunProcess(command, true, exitCode, false);
      EXPECT_EQ(exitCode, 0u);
    } else {
      EXPECT_THROW(RunProcess(command, true, exitCode, false), CDescriptiveException);
    }
    EXPECT_EQ(m.LogLines(), c.lines);
    EXPECT_EQ(m.ticks, 2000u) << "the pause before the second attempt";
  }
}

TEST(FailedStarts, ACodeWithoutATextIsToldByItsNumberAlone) {
  LoggedRun m;
  EXPECT_EQ(m.Processes().ErrorText(0x20001234u), L"") << "an application's own code";
}

const Text kExecutionMutex = L"Global\\_MSIExecute";
const Text kMsiexec = L"msiexec.exe /i \"C:\\Media\\x.msi\" /quiet /norestart";

TEST(BusyWindowsInstaller, MsiexecStartsOnlyOnceTheOtherInstallationHasEnded) {
  struct Case {
    std::uint64_t busyUntil;
    std::vector<Text> lines;
  } cases[] = {
      {0, {L"INFO: (RunStory) Ran [" + kMsiexec + L"]: exit code 0."}},
      {7000,
       {L"INFO: (RunStory) Windows Installer is busy with another installation; waiting for it (at most 10 minutes) "
        L"before starting [" + kMsiexec + L"].",
        L"INFO: (RunStory) Windows Installer is free after 9 seconds; starting [" + kMsiexec + L"].",
        L"INFO: (RunStory) Ran [" + kMsiexec + L"]: exit code 0."}},
      {60 * 60 * 1000,
       {L"INFO: (RunStory) Windows Installer is busy with another installation; waiting for it (at most 10 minutes) "
        L"before starting [" + kMsiexec + L"].",
        L"INFO: (RunStory) Windows Installer is still busy after 600 seconds; starting [" + kMsiexec +
            L"] all the same.",
        L"INFO: (RunStory) Ran [" + kMsiexec + L"]: exit code 0."}},
  };
  for (const auto& c : cases) {
    LoggedRun m;
    m.mutexesHeldUntil[kExecutionMutex] = c.busyUntil;
    std::uint64_t startedAt = 0;
    os::sim::Program msiexec;
    msiexec.effects = {[&](os::sim::Machine& machine) { startedAt = machine.elapsedMilliseconds; }};
    m.WithProgram(L"msiexec.exe", msiexec);
    std::uint32_t exitCode = 1;
    RunMsiexecQuiet(L"C:\\Media\\x.msi", true, exitCode);
    EXPECT_EQ(m.LogLines(), c.lines) << c.busyUntil;
    EXPECT_GE(startedAt, std::min<std::uint64_t>(c.busyUntil, 10 * 60 * 1000));
  }
}

TEST(BusyWindowsInstaller, OtherProgramsDoNotWaitForIt) {
  LoggedRun m;
  m.mutexesHeldUntil[kExecutionMutex] = 60000;
  m.WithProgram(kInstaller, {});
  std::uint32_t exitCode = 1;
  RunProcess(kInstaller, true, exitCode, false);
  EXPECT_EQ(m.ticks, 0u);
  EXPECT_EQ(m.LogLines().size(), 1u);
}

TEST(BusyWindowsInstaller, MsiexecAnswering1618IsStartedAgainAtMostThreeTimes) {
  struct Case {
    Text program;
    std::vector<std::uint32_t> exitCodes;
    std::size_t starts;
    std::uint32_t exitCode;
  } cases[] = {
      {L"msiexec.exe", {1618, 0}, 2, 0},
      {L"msiexec.exe", {1618, 1618, 3010}, 3, 3010},
      {L"msiexec.exe", {1618, 1618, 1618, 0}, 3, 1618},
      {L"msiexec.exe", {1603, 0}, 1, 1603},
      {kInstaller, {1618, 0}, 1, 1618},
  };
  for (const auto& c : cases) {
    LoggedRun m;
    os::sim::Program program;
    program.exitCodes = c.exitCodes;
    m.WithProgram(c.program, program);
    std::uint32_t exitCode = 0;
    RunProcess(c.program + L" /i x.msi", true, exitCode, false);
    SCOPED_TRACE(os::sim::ToUtf8(c.program) + " " + std::to_string(c.exitCodes.front()));
    EXPECT_EQ(m.started.size(), c.starts);
    EXPECT_EQ(m.LogLines().size(), c.starts) << "one story line per start";
    EXPECT_EQ(exitCode, c.exitCode);
  }
}

TEST(InstallerTimeout, AnInstallerStillRunningAfterTheLimitIsStoppedWithEverythingItStarted) {
  struct Case {
    std::uint32_t limitMinutes;
    std::uint32_t parentMilliseconds;
    std::uint32_t childMilliseconds;
    bool stopped;
  } cases[] = {
      {0, 5 * 60 * 60 * 1000, 0, false},
      {1, 59000, 0, false},
      {1, 61000, 0, true},
      {1, 10000, 0, false},
      {1, 10000, 120000, true},
  };
  for (const auto& c : cases) {
    LoggedRun m;
    SetInstallerTimeout(c.limitMinutes);
    os::sim::Program installer = Running(c.parentMilliseconds);
    if (c.childMilliseconds != 0) {
      WithRelaunchingInstaller(m, c.parentMilliseconds, c.childMilliseconds);
    } else {
      installer.effects = {[](os::sim::Machine& machine) { machine.WithFile(kChildsFile); }};
      m.WithProgram(kInstaller, installer);
    }
    SCOPED_TRACE(std::to_string(c.limitMinutes) + " " + std::to_string(c.parentMilliseconds));
    std::uint32_t exitCode = 0;
    const Text command = kInstaller + L" /q";
    if (!c.stopped) {
      EXPECT_NO_THROW(RunProcess(command, true, exitCode, false));
      continue;
    }
    try {
      RunProcess(command, true, exitCode, false);
      ADD_FAILURE() << "not stopped";
    } catch (const CDescriptiveException& e) {
      EXPECT_EQ(e.GetMessage(), command + L" did not end within 1 minutes and was stopped.\nDo you want to continue?");
    }
    EXPECT_EQ(m.LogLines().front(),
              L"ERROR: (RunProcess) [" + command + L"] did not end within 1 minutes and was stopped.");
    EXPECT_TRUE(m.backgroundProcesses.empty()) << "the child was stopped too";
    EXPECT_FALSE(FileExists(kChildsFile)) << "nothing ran to its end";
    EXPECT_LT(m.ticks, 61000u);
  }
}

}  // namespace
