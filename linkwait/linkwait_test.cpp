#include "linkwait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "os/sim/machine.h"
#include "os/sim/text.h"

namespace {

using nlohmann::json;

const std::string kHeader = "********************************Linkwait Log*************************\n\n\n";
const std::string kHidden = "INFO : Console Window has been hidden successfully.\n";
const std::string kConnected = "INFO : Local system is connected to network\n";
const std::string kTimeOutLine = "Error : 15 min are over.No network available.returning error code 1\n";
const std::string kTimeOutText = "15 min are over.No network available.returning error code 1";
constexpr std::uint32_t kNever = 0xFFFFFFFF;

std::vector<json> Events(const os::sim::Machine& m, const std::string& kind) {
  std::vector<json> found;
  for (const auto& entry : m.Journal()) {
    if (entry["event"] == kind) found.push_back(entry);
  }
  return found;
}

std::vector<std::string> DebugTexts(const os::sim::Machine& m) {
  std::vector<std::string> texts;
  for (const auto& e : Events(m, "debugOutput")) texts.push_back(e["text"]);
  return texts;
}

std::string Log(os::sim::Machine& m) {
  auto bytes = m.Files().ReadAll(L"C:\\LinkwaitError.log");
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no log)");
}

// The programs the cases start: on drive C:, in a folder with a blank, on a share.
void PlacePrograms(os::sim::Machine& m) {
  m.WithProgram(L"C:\\Media\\Setup.exe", {}).WithProgram(L"C:\\Media Share\\Setup.exe", {});
  m.WithShare(L"\\\\server\\My Product", m.HostPath(L"C:\\ShareHost"));
  m.WithProgram(L"\\\\server\\My Product\\Setup.exe", {});
}

class LinkwaitTest : public testing::Test {
 protected:
  LinkwaitTest() : guard_(m) { PlacePrograms(m); }
  os::sim::Machine m;
  os::ScopedPlatform guard_;
};

// The whole run on the simulated clock: the wait for the network (up at `upAt`, or
// never), the delay, the kind of connection, what is started, logged and shown.
TEST_F(LinkwaitTest, RunsByNetworkStateFormAndDelay) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::uint32_t upAt;
    std::uint32_t flags;
    int exitCode;
    std::vector<std::string> started;
    std::uint32_t endTicks;   // the clock when the run ended: the wait plus the delay
    std::string logAfterConnected;  // empty: the network never came
    bool messageBox;
  } cases[] = {
      {"up at start, two arguments", {"C:\\Media\\Setup.exe", "5000"}, 0, os::kNetworkAliveLan, 0,
       {"C:\\Media\\Setup.exe"}, 5000, "INFO : Computer is connected to LAN\n", false},
      {"three arguments: program, /s and the delay", {"C:\\Media\\Setup.exe", "/s", "5000"}, 0,
       os::kNetworkAliveLan, 0, {"C:\\Media\\Setup.exe /s"}, 5000, "INFO : Computer is connected to LAN\n", false},
      {"a program path with blanks is quoted", {"\\\\server\\My Product\\Setup.exe", "/s", "0"}, 0,
       os::kNetworkAliveLan, 0, {"\"\\\\server\\My Product\\Setup.exe\" /s"}, 0,
       "INFO : Computer is connected to LAN\n", false},
      {"a quoted program path stays as it is", {"\"C:\\Media Share\\Setup.exe\"", "10"}, 0, os::kNetworkAliveLan, 0,
       {"\"C:\\Media Share\\Setup.exe\""}, 10, "INFO : Computer is connected to LAN\n", false},
      {"network after two seconds", {"C:\\Media\\Setup.exe", "1000"}, 2000, os::kNetworkAliveWan, 0,
       {"C:\\Media\\Setup.exe"}, 3000, "INFO : Computer is connected to WAN\n", false},
      {"AOL", {"C:\\Media\\Setup.exe", "0"}, 0, os::kNetworkAliveAol, 0, {"C:\\Media\\Setup.exe"}, 0,
       "INFO : Computer is connected to AOL\n", false},
      {"LAN and WAN at once start nothing", {"C:\\Media\\Setup.exe", "5000"}, 0,
       os::kNetworkAliveLan | os::kNetworkAliveWan, 0, {}, 5000, "", false},
      {"no kind of connection starts nothing", {"C:\\Media\\Setup.exe", "/s", "5000"}, 0, 0, 0, {}, 5000, "", false},
      {"a delay that is not a number gives none", {"C:\\Media\\Setup.exe", "soon"}, 0, os::kNetworkAliveLan, 0,
       {"C:\\Media\\Setup.exe"}, 0, "INFO : Computer is connected to LAN\n", false},
      {"no network in 15 minutes, silent form: logged", {"C:\\Media\\Setup.exe", "/s", "5000"}, kNever,
       os::kNetworkAliveLan, 1, {}, 900100, "", false},
      {"no network in 15 minutes, interactive form: shown", {"C:\\Media\\Setup.exe", "5000"}, kNever,
       os::kNetworkAliveLan, 1, {}, 900100, "", true},
  };
  for (const auto& c : cases) {
    os::sim::Machine fresh;
    os::ScopedPlatform use(fresh);
    PlacePrograms(fresh);
    fresh.WithNetwork(c.upAt == kNever ? std::nullopt : std::optional<std::uint32_t>(c.upAt), c.flags);

    EXPECT_EQ(RunLinkwait(c.arguments), c.exitCode) << c.what;

    std::vector<std::string> started;
    for (const auto& s : fresh.started) started.push_back(os::sim::ToUtf8(s.start.commandLine));
    EXPECT_EQ(started, c.started) << c.what;
    for (const auto& entry : Events(fresh, "processStart")) {
      EXPECT_FALSE(entry.contains("applicationName")) << c.what;
      EXPECT_FALSE(entry.contains("workingFolder")) << c.what << ": the working folder is inherited";
      EXPECT_FALSE(entry["inheritHandles"]) << c.what;
      EXPECT_EQ(entry["creationFlags"], os::kNormalPriorityClass) << c.what;
    }
    EXPECT_EQ(fresh.ticks, c.endTicks) << c.what;

    std::string log = kHeader + kHidden;
    if (c.exitCode == 0) log += kConnected + c.logAfterConnected;
    if (c.exitCode == 1 && !c.messageBox) log += kTimeOutLine;
    EXPECT_EQ(Log(fresh), log) << c.what;

    auto boxes = Events(fresh, "messageBox");
    ASSERT_EQ(boxes.size(), c.messageBox ? 1u : 0u) << c.what;
    if (c.messageBox) {
      EXPECT_EQ(boxes[0]["text"], kTimeOutText);
      EXPECT_EQ(boxes[0]["caption"], "Linkwait");
      EXPECT_EQ(boxes[0]["style"], os::kMbOk);
    }

    // Debugger output: the arguments, one text per poll without network, then the outcome.
    auto texts = DebugTexts(fresh);
    ASSERT_GE(texts.size(), c.arguments.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + c.arguments.size()), c.arguments) << c.what;
    std::size_t polls = c.upAt == kNever ? 9001 : c.upAt / 100;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No Connection\n"), static_cast<long>(polls)) << c.what;
    if (c.exitCode == 1) {
      EXPECT_EQ(texts.back(), kTimeOutText) << c.what;
    } else if (!c.logAfterConnected.empty()) {
      EXPECT_EQ(texts[texts.size() - 2], " local system is connected to network") << c.what;
      EXPECT_EQ(texts.back() + "\n", c.logAfterConnected.substr(7)) << c.what;
    } else {
      EXPECT_EQ(texts.back(), " local system is connected to network") << c.what;
    }
  }
}

TEST_F(LinkwaitTest, AFailedNetworkQueryIsReportedAsAnErrorWhileWaiting) {
  m.network = {300, os::kNetworkAliveLan, os::kErrorAccessDenied};
  EXPECT_EQ(RunLinkwait({"C:\\Media\\Setup.exe", "0"}), 0);
  auto texts = DebugTexts(m);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Error Connection"), 3);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "No Connection\n"), 0);
}

TEST_F(LinkwaitTest, WithoutPerformanceCounterTheTickCountTimesTheWait) {
  m.performanceFrequency = 0;
  m.WithNetwork(std::nullopt);
  EXPECT_EQ(RunLinkwait({"C:\\Media\\Setup.exe", "/s", "0"}), 1);
  EXPECT_EQ(m.ticks, 900100u);
}

TEST_F(LinkwaitTest, ACommandThatCannotStartOrALogThatCannotBeCreatedChangeNothing) {
  m.Files().CreateDirectory(L"C:\\LinkwaitError.log");  // the log's name is taken by a folder
  EXPECT_EQ(RunLinkwait({"C:\\Media\\Missing.exe", "/s", "0"}), 0);
  auto starts = Events(m, "processStart");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_FALSE(starts[0]["started"]);
  EXPECT_EQ(DebugTexts(m).back(), "Computer is connected to LAN");
}

TEST_F(LinkwaitTest, ArgumentsOfNeitherFormPrintTheUsageAndTouchNothing) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"C:\\Media\\Setup.exe"}, {"C:\\Media\\Setup.exe", "/s", "5000", "extra"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunLinkwait(arguments), 2);
    std::string usage = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usage.rfind("usage: Linkwait <program> <delay in milliseconds>\n", 0), 0u) << usage;
  }
  EXPECT_TRUE(m.Journal().empty());
  EXPECT_FALSE(m.Files().ReadAll(L"C:\\LinkwaitError.log"));
}

TEST(LinkwaitDelay, IsTheLeadingDecimalDigits) {
  struct Case {
    const char* text;
    std::uint32_t delay;
  } cases[] = {{"5000", 5000},   {"  250ms", 250}, {"", 0},   {"soon", 0},
               {"-5", 0},        {"+5", 0},        {"0", 0},  {"2147483647", 2147483647},
               {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(ParseDelay(c.text), c.delay) << c.text;
}

}  // namespace
