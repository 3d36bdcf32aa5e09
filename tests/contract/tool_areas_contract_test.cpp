// Contract cases of the areas the console tools use (simulation and Windows alike):
// network status, performance counter, console, services and their stop event, event
// log, and the shared file that holds a tool's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "contract_environment.h"
#include "os/sim/text.h"

namespace {

using os::Text;

std::vector<Text> Sorted(std::vector<Text> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ToolAreasContract : public testing::Test {
 protected:
  ToolAreasContract() : env_(MakeContractEnvironment()), guard_(env_->Platform()), dir_(env_->NewScratchFolder()) {}

  // The recording program, in a folder whose name holds a blank.
  Text PlaceRecorder() {
    EXPECT_TRUE(os::Files().CreateDirectory(dir_ + L"Program Dir"));
    Text program = dir_ + L"Program Dir\\recorder.exe";
    env_->PlaceRecorder(program, 0);
    return program;
  }

  // What the recording program that writes `record` was given, once it has written it
  // (a program started without waiting writes it a little later).
  RecordedStart AwaitRecord(const Text& record) {
    RecordedStart seen = env_->Recorded(record);
    for (int i = 0; i < 300 && seen.commandLine.empty(); ++i) {
      os::System().Sleep(100);
      seen = env_->Recorded(record);
    }
    return seen;
  }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  Text dir_;
};

TEST_F(ToolAreasContract, TheNetworkIsAliveOnALan) {
  os::NetworkAnswer answer = os::Network().IsNetworkAlive();
  EXPECT_TRUE(answer.alive);
  EXPECT_EQ(answer.flags, os::kNetworkAliveLan);
  EXPECT_EQ(answer.lastError, 0u);
}

TEST_F(ToolAreasContract, ThePerformanceCounterRunsWithTheClock) {
  std::int64_t frequency = os::System().QueryPerformanceFrequency();
  ASSERT_GT(frequency, 0);
  std::int64_t before = os::System().QueryPerformanceCounter();
  std::uint32_t ticksBefore = os::System().GetTickCount();
  os::System().Sleep(50);
  double elapsed = static_cast<double>(os::System().QueryPerformanceCounter() - before) * 1000.0 / frequency;
  EXPECT_GE(elapsed, 45.0);
  // The tick count moves in steps of the system timer (10 to 16 ms on Windows, coarser
  // under load): only that it moved is certain.
  EXPECT_GT(os::System().GetTickCount() - ticksBefore, 0u);
}

TEST_F(ToolAreasContract, TheConsoleStartsAProgramByItsNarrowCommandLineWithoutWaiting) {
  Text program = PlaceRecorder();
  Text record = dir_ + L"record.txt";
  std::string line = "\"" + os::sim::ToUtf8(program) + "\" \"" + os::sim::ToUtf8(record) + "\" 0";
  ASSERT_TRUE(os::Console().CreateProcessA(line, os::kNormalPriorityClass));
  RecordedStart seen = AwaitRecord(record);
  EXPECT_EQ(seen.commandLine, os::sim::FromUtf8(line));
  EXPECT_EQ(Sorted(seen.environment), Sorted(os::Processes().GetEnvironmentStrings())) << "inherited as it is";

  EXPECT_FALSE(os::Console().CreateProcessA("\"" + os::sim::ToUtf8(dir_) + "missing.exe\" x", 0));
}

TEST_F(ToolAreasContract, AServiceEntryRunsOnlyInAProcessTheServiceManagerStarted) {
  bool entered = false;
  EXPECT_EQ(os::Services().StartDispatcher(L"RuvuvaraContract", [&](const std::vector<Text>&) { entered = true; }),
            os::kErrorFailedServiceControllerConnect);
  EXPECT_FALSE(entered);
  os::ControlHandlerRegistration registration =
      os::Services().RegisterControlHandler(L"RuvuvaraContract", [](std::uint32_t) {});
  EXPECT_EQ(registration.handle, 0u);
  EXPECT_EQ(registration.error, os::kErrorServiceDoesNotExist);
  EXPECT_FALSE(os::Services().SetStatus(0, os::ServiceStatus{}));
}

TEST_F(ToolAreasContract, AWaitEndsWithTheProgramOrWithTheEventWhichWins) {
  Text program = PlaceRecorder();
  Text record = dir_ + L"record.txt";
  os::ProcessStart start;
  start.commandLine = L"\"" + program + L"\" \"" + record + L"\" 0";
  auto event = os::Services().CreateEventObject(true, false);
  ASSERT_TRUE(event);

  auto first = os::Processes().Start(start);
  ASSERT_TRUE(first);
  EXPECT_EQ(os::Services().WaitForEventOrProcess(*event, *first), os::EventOrProcess::Process);
  EXPECT_EQ(first->ExitCode(), 0u);

  // Set, the event wins even over a program that has ended, and stays set.
  ASSERT_TRUE(event->Set());
  auto second = os::Processes().Start(start);
  ASSERT_TRUE(second);
  second->Wait(30000);
  EXPECT_EQ(os::Services().WaitForEventOrProcess(*event, *second), os::EventOrProcess::Event);
  EXPECT_EQ(os::Services().WaitForEventOrProcess(*event, *second), os::EventOrProcess::Event);
}

TEST_F(ToolAreasContract, AnEventSourceReportsErrorsWithInsertionStrings) {
  auto source = os::EventLog().RegisterSource(L"RuvuvaraContract");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->Report(os::kEventLogError, 0, 0xFFFFFFFF, {L"RuvuvaraContract", L"Contract failed with 5"}));
  EXPECT_TRUE(source->Report(os::kEventLogInformation, 0, 1, {}));
}

TEST_F(ToolAreasContract, ASharedFileIsCreatedAnewAndLeftOpenToOtherWriters) {
  Text path = dir_ + L"tool.log";
  {
    auto old = os::Files().OpenForAppend(path);
    ASSERT_TRUE(old && old->Append(Bytes("old content")));
  }
  auto log = os::Files().CreateShared(path);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->Size(), 0u) << "emptied";
  EXPECT_TRUE(log->Append(Bytes("header\n")));
  EXPECT_FALSE(os::Files().OpenForAppend(path)) << "who asks for no sharing is refused";
  auto second = os::Files().CreateShared(path);
  EXPECT_TRUE(second) << "another writer may open it";
  second.reset();
  EXPECT_TRUE(log->Append(Bytes("line\n")));
  log.reset();
  auto content = os::Files().ReadAll(path);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "line\n") << "the second creation emptied it again";
  EXPECT_FALSE(os::Files().CreateShared(dir_ + L"missing\\tool.log"));
}

}  // namespace
