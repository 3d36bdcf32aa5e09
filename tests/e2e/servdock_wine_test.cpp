// Servdock as a real service (Wine on the build machine): registered with the system's
// sc.exe, its Parameters key naming the recording program, started and stopped by the
// Service Control Manager.
#include <gtest/gtest.h>

#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
// The Service Control Manager's numbers for a stopped and a running service.
constexpr int kStopped = 1;
constexpr int kRunning = 4;

class ServdockOnWindows : public testing::Test {
 protected:
  ServdockOnWindows() : use_(platform_) {
    std::uint32_t now = os::System().GetTickCount();
    name_ = L"RuvuvaraDock" + std::to_wstring(now);
    auto [temp, length] = os::Files().GetTempPath(260);
    folder_ = temp + L"ruvuvara-servdock-" + std::to_wstring(now);
    // The empty entry creates the folder itself and has to come first. The blanks in the other two
    // names make the test depend on correct quoting.
    for (const Text& sub : {Text(), Text(L"\\App Dir"), Text(L"\\Work Dir")}) {
      os::Files().CreateDirectory(folder_ + sub);
    }
    program_ = folder_ + L"\\App Dir\\recorder.exe";
    workFolder_ = folder_ + L"\\Work Dir";
    record_ = folder_ + L"\\record.txt";
    EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", program_, false));
    system_ = os::Files().GetSystemDirectory();
    EXPECT_EQ(Sc(L"create " + name_ + L" binPath= \"" + RUVUVARA_SERVDOCK_EXE + L"\""), 0u);
  }

  ~ServdockOnWindows() override {
    // State also gives 0 when the query shows nothing, and a stop is then tried as well. A service
    // deleted while it runs would only be marked for deletion, and its program's file would stay
    // in use.
    if (State() != kStopped) {
      Sc(L"stop " + name_);
      AwaitState(kStopped);
    }
    os::Registry().DeleteKey(os::Hive::LocalMachine, ParametersKey(), os::RegView::Default);
    Sc(L"delete " + name_);
    DeleteFolderTree(folder_);
    os::Files().RemoveDirectory(folder_);
  }

  Text ParametersKey() const { return L"SYSTEM\\CurrentControlSet\\services\\" + name_ + L"\\Parameters"; }

  void SetParameter(const Text& name, const os::RegValue& value) {
    os::Registry().CreateKey(os::Hive::LocalMachine, ParametersKey(), os::RegView::Default);
    ASSERT_TRUE(os::Registry().SetValue(os::Hive::LocalMachine, ParametersKey(), name, value, os::RegView::Default));
  }

  void SetProgram(const Text& parameters) {
    SetParameter(L"Application", TextValue(program_));
    SetParameter(L"AppDirectory", TextValue(workFolder_));
    SetParameter(L"AppParameters", TextValue(parameters));
  }

  // Runs a program of the system folder to its end; its exit code.
  std::uint32_t RunSystemTool(const Text& tool, const Text& arguments) {
    os::ProcessStart start;
    start.applicationName = system_ + L"\\" + tool;
    start.commandLine = L"\"" + *start.applicationName + L"\" " + arguments;
    auto process = os::Processes().Start(start);
    if (!process || process->Wait(60000) != os::WaitResult::Signaled) return 99;
    return process->ExitCode().value_or(98);
  }

  std::uint32_t Sc(const Text& arguments) { return RunSystemTool(L"sc.exe", arguments); }

  // The service's state as "sc query" shows it; 0 when it shows none.
  int State() {
    Text output = folder_ + L"\\query.txt";
    // cmd.exe is needed for the redirection into a file. With more than two quotes after /c it
    // strips the first and the last, so the outer pair keeps the inner ones intact.
    RunSystemTool(L"cmd.exe", L"/c \"\"" + system_ + L"\\sc.exe\" query " + name_ + L" > \"" + output + L"\"\"");
    auto bytes = os::Files().ReadAll(output);
    if (!bytes) return 0;
    std::string text(bytes->begin(), bytes->end());
    std::size_t state = text.find("STATE");
    std::size_t colon = state == std::string::npos ? state : text.find(':', state);
    // From "STATE : 4 RUNNING" std::atoi skips the blanks after the colon, reads 4 and stops
    // there.
    return colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
  }

  bool AwaitState(int wanted) {
    // 150 looks with 200 ms after each give at least 30 seconds.
    for (int i = 0; i < 150; ++i) {
      if (State() == wanted) return true;
      os::System().Sleep(200);
    }
    return false;
  }

  // The command lines and working folders of every start the record file holds.
  std::vector<std::pair<std::string, std::string>> Starts() {
    std::vector<std::pair<std::string, std::string>> starts;
    auto bytes = os::Files().ReadAll(record_);
    if (!bytes) return starts;
    std::string text(bytes->begin(), bytes->end());
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.rfind("commandline=", 0) == 0) starts.push_back({line.substr(12), ""});
      // A working folder belongs to the latest command line before it; one without a command line
      // is dropped.
      if (line.rfind("cwd=", 0) == 0 && !starts.empty()) starts.back().second = line.substr(4);
      at = end + 1;
    }
    return starts;
  }

  std::vector<std::pair<std::string, std::string>> AwaitStarts(std::size_t count) {
    // Gives up after 300 sleeps of 100 ms and returns what is there, so the caller has to check
    // the count.
    for (int i = 0; i < 300 && Starts().size() < count; ++i) os::System().Sleep(100);
    return Starts();
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text name_, folder_, program_, workFolder_, record_, system_;
};

TEST_F(ServdockOnWindows, RunsTheProgramInItsFolderAndEndsItWhenTheServiceStops) {
  const Text parameters = L"\"" + record_ + L"\" 0 /recorder-sleep:120000";
  SetProgram(parameters);
  EXPECT_EQ(Sc(L"start " + name_), 0u);
  auto starts = AwaitStarts(1);
  ASSERT_EQ(starts.size(), 1u) << "the program ran";
  EXPECT_EQ(starts[0].first, os::sim::ToUtf8(L"\"" + program_ + L"\" " + parameters));
  EXPECT_EQ(starts[0].second, os::sim::ToUtf8(workFolder_));
  EXPECT_TRUE(AwaitState(kRunning));
  // Windows refuses to delete the file of a running program, so this shows that the recorder is
  // still alive; the loop below uses the same test the other way round.
  EXPECT_FALSE(os::Files().DeleteFile(program_)) << "a running program's file stays";

  EXPECT_EQ(Sc(L"stop " + name_), 0u);
  EXPECT_TRUE(AwaitState(kStopped));
  bool deleted = false;
  for (int i = 0; i < 50 && !deleted; ++i) {
    deleted = os::Files().DeleteFile(program_);
    if (!deleted) os::System().Sleep(100);
  }
  EXPECT_TRUE(deleted) << "the program was ended with the service";
  EXPECT_EQ(Starts().size(), 1u) << "and not started again";
}

TEST_F(ServdockOnWindows, RestartsAProgramThatEndsQuicklyUntilMaxRetryCountIsExceeded) {
  const Text parameters = L"\"" + record_ + L"\" 0 /recorder-append";
  SetProgram(parameters);
  // Two retries after the first start make 3 starts in the record.
  SetParameter(L"MaxRetryCount", DwordValue(2));
  // Every run of the recorder, however slow a start, is a quick failure.
  SetParameter(L"MinFreeRetryInterval", DwordValue(60000));
  EXPECT_EQ(Sc(L"start " + name_), 0u);
  EXPECT_TRUE(AwaitState(kStopped));
  auto starts = Starts();
  EXPECT_EQ(starts.size(), 3u) << "MaxRetryCount + 1 starts";
  for (const auto& start : starts) {
    EXPECT_EQ(start.first, os::sim::ToUtf8(L"\"" + program_ + L"\" " + parameters));
    EXPECT_EQ(start.second, os::sim::ToUtf8(workFolder_));
  }
}

TEST_F(ServdockOnWindows, AServiceWithoutApplicationStopsOnItsOwn) {
  SetParameter(L"AppDirectory", TextValue(workFolder_));
  SetParameter(L"AppParameters", TextValue(L"\"" + record_ + L"\" 0"));
  EXPECT_EQ(Sc(L"start " + name_), 0u);
  EXPECT_TRUE(AwaitState(kStopped));
  // Leaves a late start the time to show up in the record before it is read.
  os::System().Sleep(500);
  EXPECT_TRUE(Starts().empty());
}

}  // namespace
