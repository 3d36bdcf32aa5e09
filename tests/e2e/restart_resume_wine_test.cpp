// Restart and resume on the real system (Wine on the build machine): the relabelled
// restart question as a user sees it, the resume entry it writes, and its removal by
// the next run. No restart really happens: the system folder's shutdown.exe is
// replaced by the recording program for the test's duration.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"
#include "shutdown_stand_in.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const Text kCaption = L"Resume Probe Product";
const Text kState = L"Software\\Ostra\\Setup Wrapper";

struct Button {
  std::string text;
  long left = 0, top = 0, width = 0, height = 0;
};

class RestartOnWindows : public testing::Test {
 protected:
  RestartOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    folder_ = temp + L"ruvuvara-resume-" + std::to_wstring(os::System().GetTickCount());
    os::Files().CreateDirectory(folder_);
    probe_ = folder_ + L"\\resume_probe.exe";
    os::Files().CopyFile(kFixtures + L"\\resume_probe.exe", probe_, false);
    auto ini = os::Files().OpenForAppend(folder_ + L"\\ruvuvara.ini");
    std::string content = "[Product]\r\nDisplayName=" + os::sim::ToUtf8(kCaption) + "\r\n";
    ini->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
    ini.reset();
    os::Registry().CreateKey(os::Hive::CurrentUser, kRun, os::RegView::Default);
    os::Registry().DeleteValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", os::RegView::Default);
    shutdown_.emplace(kFixtures, folder_, folder_ + L"\\shutdown.record");
  }

  ~RestartOnWindows() override {
    shutdown_.reset();
    os::Registry().DeleteValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", os::RegView::Default);
    for (const wchar_t* name : {L"ResumeWrittenAt", L"ResumeRestartedFor"}) {
      os::Registry().DeleteValue(os::Hive::CurrentUser, kState, name, os::RegView::Default);
    }
    DeleteFolderTree(folder_);
    os::Files().RemoveDirectory(folder_);
  }

  std::unique_ptr<os::IRunningProcess> Start(const Text& commandLine, const Text& program) {
    os::ProcessStart start;
    start.applicationName = program;
    start.commandLine = commandLine;
    return os::Processes().Start(start);
  }

  // Runs the probe in `mode`; when `press` is given, the driver reads the box and
  // presses that button. Gives the probe's exit code and the box's buttons by id.
  std::pair<std::uint32_t, std::map<int, Button>> Run(const wchar_t* mode, std::optional<int> press) {
    auto probe = Start(L"\"" + probe_ + L"\" " + mode, probe_);
    EXPECT_TRUE(probe);
    std::map<int, Button> buttons;
    // The probe is not waited for yet, because its box stays open until the driver presses a
    // button. Without a button to press, an unexpected box holds the probe until the 30-second
    // wait runs out and Run gives 98.
    if (press) {
      Text report = folder_ + L"\\buttons.txt";
      Text driver = kFixtures + L"\\window_driver.exe";
      auto driving = Start(L"\"" + driver + L"\" \"" + kCaption + L"\" \"" + report + L"\" " + std::to_wstring(*press),
                           driver);
      EXPECT_TRUE(driving);
      if (driving) {
        driving->Wait(30000);
        EXPECT_EQ(driving->ExitCode(), 0u) << "the box was found";
      }
      buttons = ReadButtons(report);
    }
    // ASSERT macros need a void method, so failures here become codes that no test expects: 99 for
    // no start, 98 for no end in time, 97 for no exit code.
    if (!probe) return {99, buttons};
    if (probe->Wait(30000) != os::WaitResult::Signaled) {
      probe->Terminate(98);
      return {98, buttons};
    }
    return {probe->ExitCode().value_or(97), buttons};
  }

  // A line holds button=, the id, the text, left, top, width and height, split by tabs: id 2,
  // Continue, 300, 90, 75, 25 gives buttons[2] with left 300 and width 75. Other lines and lines
  // without six fields are skipped, and a missing report gives an empty map.
  std::map<int, Button> ReadButtons(const Text& report) {
    std::map<int, Button> buttons;
    auto bytes = os::Files().ReadAll(report);
    if (!bytes) return buttons;
    std::string text(bytes->begin(), bytes->end());
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      if (line.rfind("button=", 0) != 0) continue;
      std::vector<std::string> fields;
      std::size_t at = 7;
      for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(line.substr(at, tab - at));
      fields.push_back(line.substr(at));
      if (fields.size() != 6) continue;
      buttons[std::stoi(fields[0])] = {fields[1], std::stol(fields[2]), std::stol(fields[3]), std::stol(fields[4]),
                                       std::stol(fields[5])};
    }
    return buttons;
  }

  std::optional<Text> ResumeEntry() {
    auto value = os::Registry().QueryValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", os::RegView::Default);
    if (!value) return std::nullopt;
    return TextOf(*value);
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text folder_, probe_;
  std::optional<ShutdownStandIn> shutdown_;
};

TEST_F(RestartOnWindows, TheRelabelledQuestionRestartsWithAResumeEntryThatTheNextRunRemoves) {
  auto [plainExit, plain] = Run(L"plain-box", 2);
  ASSERT_EQ(plainExit, 4u);
  ASSERT_EQ(plain.count(1), 1u);
  ASSERT_EQ(plain.count(2), 1u);

  // "Continue": the run goes on, nothing is registered.
  auto [continueExit, relabelled] = Run(L"restart", 2);
  EXPECT_EQ(continueExit, 3u);
  EXPECT_FALSE(ResumeEntry());
  ASSERT_EQ(relabelled.count(1), 1u);
  EXPECT_EQ(relabelled[1].text, "Restart and Install");
  EXPECT_EQ(relabelled[1].width, 120);
  EXPECT_EQ(relabelled[1].left, plain[1].left - 50);
  EXPECT_EQ(relabelled[1].top, plain[1].top);
  EXPECT_EQ(relabelled[1].height, plain[1].height);
  EXPECT_EQ(relabelled[2].text, "Continue");
  EXPECT_EQ(relabelled[2].left, plain[2].left);
  EXPECT_EQ(relabelled[2].width, plain[2].width);

  // "Restart and Install": the entry is written and the restart command runs.
  auto [restartExit, again] = Run(L"restart", 1);
  EXPECT_EQ(restartExit, 1641u) << "setup restarted Windows";
  EXPECT_EQ(again[1].text, "Restart and Install");
  EXPECT_EQ(ResumeEntry(), L"\"" + probe_ + L"\"");
  auto record = os::Files().ReadAll(folder_ + L"\\shutdown.record");
  ASSERT_TRUE(record) << "the restart tool ran: " << os::sim::ToUtf8(folder_);
  std::string recorded(record->begin(), record->end());
  EXPECT_EQ(recorded.substr(0, recorded.find('\n')),
            "commandline=" + os::sim::ToUtf8(shutdown_->Path()) + " /r /t 0 /f");

  // Started by hand while the entry waits, with no restart since it was written: a new
  // installation, which asks again (Windows' own boot time tells).
  auto [byHandExit, asked] = Run(L"restart", 2);
  EXPECT_EQ(byHandExit, 3u);
  EXPECT_EQ(asked[1].text, "Restart and Install");
  EXPECT_FALSE(ResumeEntry()) << "the stale entry is gone, and Continue writes none";

  // The run that the entry starts after a restart removes it and asks nothing. The
  // restart is not made here: the entry's time says it was written before Windows
  // started.
  auto [restartedExit, restarted] = Run(L"restart", 1);
  EXPECT_EQ(restartedExit, 1641u);
  ASSERT_TRUE(ResumeEntry());
  os::Registry().SetValue(os::Hive::CurrentUser, kState, L"ResumeWrittenAt", TextValue(L"1"), os::RegView::Default);
  auto [resumedExit, none] = Run(L"restart", std::nullopt);
  EXPECT_EQ(resumedExit, 3u);
  EXPECT_FALSE(ResumeEntry());
}

TEST_F(RestartOnWindows, ASilentRunRegistersItselfWithTheSilentSwitch) {
  auto [exitCode, none] = Run(L"restart-silent", std::nullopt);
  EXPECT_EQ(exitCode, 1641u) << "setup restarted Windows";
  EXPECT_EQ(ResumeEntry(), L"\"" + probe_ + L"\" /s");
}

}  // namespace
