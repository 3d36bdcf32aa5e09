#include "service_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "os/sim/machine.h"
#include "os/sim/text.h"

namespace {

using nlohmann::json;
using os::Text;

const Text kProgram = L"C:\\App\\worker.exe";
const Text kKey = L"SYSTEM\\CurrentControlSet\\services\\Dock\\Parameters";
constexpr std::uint32_t kHour = 3600 * 1000;

std::vector<json> Events(const os::sim::Machine& m, const std::string& kind) {
  std::vector<json> found;
  for (const auto& entry : m.Journal()) {
    if (entry["event"] == kind) found.push_back(entry);
  }
  return found;
}

os::RegValue Sz(const Text& text) {
  os::RegValue v{os::kRegSz, {}};
  for (wchar_t c : text) {
    v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  v.data.insert(v.data.end(), {0, 0});
  return v;
}

os::RegValue Dword(std::uint32_t n) {
  return {os::kRegDword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
}

// A program path of `length` characters, in folders of a size host file systems take.
Text LongPath(std::size_t length) {
  Text path = L"C:";
  while (path.size() + 201 < length - 4) path += L"\\" + Text(200, L'f');
  path += L"\\" + Text(length - 5 - path.size(), L'w') + L".exe";
  return path;
}

// One reported status: state, controls accepted, check point, wait hint.
struct Status {
  std::uint32_t state, accepted, checkPoint, waitHint;
  bool operator==(const Status& o) const {
    return state == o.state && accepted == o.accepted && checkPoint == o.checkPoint && waitHint == o.waitHint;
  }
};
std::ostream& operator<<(std::ostream& out, const Status& s) {
  return out << "{state " << s.state << ", accepted " << s.accepted << ", check point " << s.checkPoint
             << ", hint " << s.waitHint << "}";
}

const Status kStartPending{os::kServiceStartPending, 0, 1, 3000};
const Status kRunning{os::kServiceRunning, 1, 0, 0};
const Status kStopped{os::kServiceStopped, 1, 0, 0};
Status StopPending(std::uint32_t checkPoint) { return {os::kServiceStopPending, 1, checkPoint, 0}; }

// A machine whose Service Control Manager starts Servdock as service "Dock", with a
// worker program that runs for an hour, installed as the port while it lives.
class DockMachine : public os::sim::Machine {
 public:
  DockMachine() : guard_(*this) {
    AsService(L"Dock");
    Files().CreateDirectory(L"C:\\Work");
    Set(L"Application", Sz(kProgram));
    Set(L"AppDirectory", Sz(L"C:\\Work"));
    Set(L"AppParameters", Sz(L"-x \"a b\""));
    Runs({kHour});
  }

  void Set(const Text& name, const os::RegValue& value) { WithValue(os::Hive::LocalMachine, kKey, name, value); }
  void Remove(const Text& name) { Registry().DeleteValue(os::Hive::LocalMachine, kKey, name, os::RegView::Default); }

  // The program runs for these times, one per start; the last one again for later starts.
  void Runs(std::vector<std::uint32_t> durations) {
    auto left = std::make_shared<std::deque<std::uint32_t>>(durations.begin(), durations.end());
    os::sim::Program program;
    program.runMilliseconds = left->front();
    program.effects.push_back([left](os::sim::Machine& machine) {
      if (left->size() > 1) left->pop_front();
      machine.programs[os::sim::Lower(kProgram)].runMilliseconds = left->front();
    });
    WithProgram(kProgram, program);
  }

  std::vector<Status> Statuses() const {
    std::vector<Status> statuses;
    for (const auto& e : Events(*this, "serviceStatus")) {
      EXPECT_EQ(e["serviceType"], os::kServiceWin32OwnProcess);
      EXPECT_EQ(e["exitCode"], 0);
      EXPECT_EQ(e["serviceSpecificExitCode"], 0);
      statuses.push_back({e["state"], e["controlsAccepted"], e["checkPoint"], e["waitHint"]});
    }
    return statuses;
  }

 private:
  os::ScopedPlatform guard_;
};

// The statuses reported and the program's starts, by what the service meets.
TEST(Servdock, ReportsTheStatusSequenceWithItsCheckPointsAndRestartsByTheRules) {
  struct Case {
    const char* what;
    std::function<void(DockMachine&)> arrange;
    std::vector<Status> statuses;
    std::size_t starts;
  } cases[] = {
      {"stopped while the program runs", [](DockMachine& m) { m.WithServiceControl(10000, os::kServiceControlStop); },
       {kStartPending, kRunning, StopPending(2), kStopped}, 1},
      {"an interrogation reports the current state again",
       [](DockMachine& m) {
         m.WithServiceControl(1000, os::kServiceControlInterrogate);
         m.WithServiceControl(2000, os::kServiceControlStop);
       },
       {kStartPending, kRunning, kRunning, StopPending(2), kStopped}, 1},
      {"an interrogation while stopping counts the check point on",
       [](DockMachine& m) {
         m.WithServiceControl(1000, os::kServiceControlStop);
         m.WithServiceControl(1000, os::kServiceControlInterrogate);
       },
       {kStartPending, kRunning, StopPending(2), kStopped}, 1},
      {"no Application: stopped right after running", [](DockMachine& m) { m.Remove(L"Application"); },
       {kStartPending, kRunning, kStopped}, 0},
      {"no AppDirectory", [](DockMachine& m) { m.Remove(L"AppDirectory"); }, {kStartPending, kRunning, kStopped}, 0},
      {"no AppParameters", [](DockMachine& m) { m.Remove(L"AppParameters"); }, {kStartPending, kRunning, kStopped}, 0},
      {"a program that cannot start", [](DockMachine& m) { m.programs[os::sim::Lower(kProgram)].startFails = true; },
       {kStartPending, kRunning, kStopped}, 0},
      {"no stop event", [](DockMachine& m) { m.serviceManager.eventCreationFails = true; },
       {kStartPending, kStopped}, 0},
      {"quick failures with the defaults: six starts", [](DockMachine& m) { m.Runs({100}); },
       {kStartPending, kRunning, kStopped}, 6},
      {"MaxRetryCount 0: the first quick failure stops",
       [](DockMachine& m) {
         m.Runs({100});
         m.Set(L"MaxRetryCount", Dword(0));
       },
       {kStartPending, kRunning, kStopped}, 1},
      {"MinFreeRetryInterval missing: a run of 3000 ms is quick",
       [](DockMachine& m) {
         m.Runs({3000});
         m.Set(L"MaxRetryCount", Dword(1));
       },
       {kStartPending, kRunning, kStopped}, 2},
      {"a run longer than MinFreeRetryInterval is restarted without counting",
       [](DockMachine& m) {
         m.Runs({3001});
         m.Set(L"MaxRetryCount", Dword(0));
         m.WithServiceControl(4 * 3001 + 10, os::kServiceControlStop);
       },
       {kStartPending, kRunning, StopPending(2), kStopped}, 5},
      {"a long run between quick failures starts the count anew",
       [](DockMachine& m) {
         m.Runs({100, 100, kHour, 100});
         m.Set(L"MaxRetryCount", Dword(2));
       },
       {kStartPending, kRunning, kStopped}, 6},
      {"MinFreeRetryInterval from the key",
       [](DockMachine& m) {
         m.Runs({100, 100, 600, 100});
         m.Set(L"MaxRetryCount", Dword(2));
         m.Set(L"MinFreeRetryInterval", Dword(500));
       },
       {kStartPending, kRunning, kStopped}, 6},
      {"a number of a wrong size keeps its default",
       [](DockMachine& m) {
         m.Runs({100});
         m.Set(L"MaxRetryCount", {os::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}});
       },
       {kStartPending, kRunning, kStopped}, 6},
      {"a number is read whatever its type",
       [](DockMachine& m) {
         m.Runs({100});
         m.Set(L"MaxRetryCount", {os::kRegBinary, {1}});
       },
       {kStartPending, kRunning, kStopped}, 2},
      {"an Application too long for its buffer", [](DockMachine& m) { m.Set(L"Application", Sz(Text(1024, L'a'))); },
       {kStartPending, kRunning, kStopped}, 0},
      {"an AppDirectory too long for its buffer",
       [](DockMachine& m) { m.Set(L"AppDirectory", Sz(L"C:\\" + Text(1021, L'd'))); },
       {kStartPending, kRunning, kStopped}, 0},
      {"AppParameters too long for their buffer", [](DockMachine& m) { m.Set(L"AppParameters", Sz(Text(3072, L'p'))); },
       {kStartPending, kRunning, kStopped}, 0},
      {"a command line too long for its buffer: 1023 + 3071 + 3 characters",
       [](DockMachine& m) {
         m.Set(L"Application", Sz(LongPath(1023)));
         m.Set(L"AppParameters", Sz(Text(3071, L'p')));
       },
       {kStartPending, kRunning, kStopped}, 0},
      {"the longest command line that fits: 4095 characters",
       [](DockMachine& m) {
         os::sim::Program quick;
         quick.runMilliseconds = 100;
         m.WithProgram(LongPath(1023), quick);
         m.Set(L"MaxRetryCount", Dword(0));
         m.Set(L"Application", Sz(LongPath(1023)));
         m.Set(L"AppParameters", Sz(Text(3069, L'p')));
       },
       {kStartPending, kRunning, kStopped}, 1},
  };
  for (const auto& c : cases) {
    DockMachine m;
    c.arrange(m);
    EXPECT_EQ(RunServdock(), 0) << c.what;
    EXPECT_EQ(m.Statuses(), c.statuses) << c.what;
    EXPECT_EQ(m.started.size(), c.starts) << c.what;
    EXPECT_TRUE(Events(m, "eventLog").empty()) << c.what;
  }
}

TEST(Servdock, StartsTheProgramWithoutWindowInItsFolderAndEndsItWhenStopped) {
  DockMachine m;
  m.WithServiceControl(5000, os::kServiceControlStop);
  EXPECT_EQ(RunServdock(), 0);
  auto starts = Events(m, "processStart");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["commandLine"], "\"C:\\App\\worker.exe\" -x \"a b\"");
  EXPECT_EQ(starts[0]["workingFolder"], "C:\\Work");
  EXPECT_EQ(starts[0]["creationFlags"], os::kCreateNoWindow);
  EXPECT_FALSE(starts[0]["inheritHandles"]);
  EXPECT_FALSE(starts[0].contains("applicationName"));
  EXPECT_FALSE(starts[0].contains("addedEnvironment")) << "the service's own environment";
  EXPECT_FALSE(starts[0].contains("showWindow")) << "a default start-up record";
  auto ends = Events(m, "processEnd");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["exitCode"], 0) << "terminated with exit code 0";
  EXPECT_EQ(m.ticks, 5000u) << "at once, not when the program would have ended";
}

TEST(Servdock, EmptyParametersLeaveTheQuotedPathAndABlank) {
  DockMachine m;
  m.Set(L"AppParameters", Sz(L""));
  m.WithServiceControl(10, os::kServiceControlStop);
  RunServdock();
  ASSERT_EQ(m.started.size(), 1u);
  EXPECT_EQ(m.started[0].start.commandLine, L"\"" + kProgram + L"\" ");
}

TEST(Servdock, TheServiceNameComesFromTheFirstStartArgumentCutToItsCapacity) {
  DockMachine m;
  Text longName(2000, L'n');
  Text cut = longName.substr(0, 1023);
  m.serviceManager.startArguments = {longName, L"ignored"};
  const Text key = L"SYSTEM\\CurrentControlSet\\services\\" + cut + L"\\Parameters";
  m.WithValue(os::Hive::LocalMachine, key, L"Application", Sz(kProgram));
  m.WithValue(os::Hive::LocalMachine, key, L"AppDirectory", Sz(L"C:\\Work"));
  m.WithValue(os::Hive::LocalMachine, key, L"AppParameters", Sz(L"cut"));
  m.WithServiceControl(10, os::kServiceControlStop);
  RunServdock();
  auto handler = Events(m, "serviceControlHandler");
  ASSERT_EQ(handler.size(), 1u);
  EXPECT_EQ(handler[0]["name"], os::sim::ToUtf8(cut));
  ASSERT_EQ(m.started.size(), 1u);
  EXPECT_EQ(m.started[0].start.commandLine, L"\"" + kProgram + L"\" cut");
}

// Failures of the dispatcher and of the handler's registration go to the event log,
// under the service name as far as it is known.
TEST(Servdock, ReportsFailuresToTheEventLog) {
  struct Case {
    const char* what;
    std::function<void(DockMachine&)> arrange;
    int exitCode;
    std::vector<std::string> strings;  // empty: nothing reported
  } cases[] = {
      {"not started by the Service Control Manager",
       [](DockMachine& m) { m.serviceManager.startedThisProcess = false; }, 1,
       {"Servdock.exe", "StartServiceCtrlDispatcher failed with 1063"}},
      {"the handler cannot be registered",
       [](DockMachine& m) { m.serviceManager.handlerRegistrationError = os::kErrorServiceDoesNotExist; }, 0,
       {"Dock", "RegisterServiceCtrlHandler failed with 1060"}},
      {"an error code above 2^31 prints as a negative number",
       [](DockMachine& m) { m.serviceManager.handlerRegistrationError = 0x80070005; }, 0,
       {"Dock", "RegisterServiceCtrlHandler failed with -2147024891"}},
      {"no event source: nothing is reported",
       [](DockMachine& m) {
         m.serviceManager.startedThisProcess = false;
         m.eventLogAvailable = false;
       },
       1, {}},
  };
  for (const auto& c : cases) {
    DockMachine m;
    c.arrange(m);
    EXPECT_EQ(RunServdock(), c.exitCode) << c.what;
    auto events = Events(m, "eventLog");
    ASSERT_EQ(events.size(), c.strings.empty() ? 0u : 1u) << c.what;
    if (!c.strings.empty()) {
      EXPECT_EQ(events[0]["source"], c.strings[0]) << c.what;
      EXPECT_EQ(events[0]["type"], os::kEventLogError) << c.what;
      EXPECT_EQ(events[0]["category"], 0) << c.what;
      EXPECT_EQ(events[0]["eventId"], 0xFFFFFFFFu) << c.what;
      EXPECT_EQ(events[0]["strings"], json(c.strings)) << c.what;
    }
    EXPECT_TRUE(Events(m, "serviceStatus").empty()) << c.what;
    EXPECT_TRUE(m.started.empty()) << c.what;
  }
}

}  // namespace
