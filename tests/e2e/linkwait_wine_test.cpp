// Linkwait on the real system (Wine on the build machine), started the way Windows runs
// the resume entry that setup writes: its own path quoted, then the program, an
// argument and the delay. The network is up (Wine's sensapi reports a LAN), so it starts
// the recording program, which stands in for setup on a share.
#include <gtest/gtest.h>

#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kLog = L"C:\\LinkwaitError.log";
const std::string kLogOnLan =
    "********************************Linkwait Log*************************\n\n\n"
    "INFO : Console Window has been hidden successfully.\n"
    "INFO : Local system is connected to network\n"
    "INFO : Computer is connected to LAN\n";

class LinkwaitOnWindows : public testing::Test {
 protected:
  LinkwaitOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    folder_ = temp + L"ruvuvara-linkwait-" + std::to_wstring(os::System().GetTickCount());
    // Both the tool's copy and the program it starts lie in folders with blanks.
    for (const Text& sub : {Text(), Text(L"\\Temp Dir"), Text(L"\\My Product")}) {
      os::Files().CreateDirectory(folder_ + sub);
    }
    linkwait_ = folder_ + L"\\Temp Dir\\Linkwait.exe";
    program_ = folder_ + L"\\My Product\\recorder.exe";
    record_ = folder_ + L"\\record.txt";
    EXPECT_TRUE(os::Files().CopyFile(RUVUVARA_LINKWAIT_EXE, linkwait_, false));
    EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", program_, false));
    // Linkwait hands its environment on: the recorder finds its record file there.
    os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", record_);
  }

  ~LinkwaitOnWindows() override {
    os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", std::nullopt);
    os::Files().DeleteFile(kLog);
    DeleteFolderTree(folder_);
    os::Files().RemoveDirectory(folder_);
  }

  // Runs Linkwait with `arguments` after its quoted path; its exit code.
  std::uint32_t Run(const Text& arguments) {
    os::ProcessStart start;
    start.commandLine = L"\"" + linkwait_ + L"\" " + arguments;
    auto process = os::Processes().Start(start);
    EXPECT_TRUE(process);
    if (!process) return 99;
    if (process->Wait(60000) != os::WaitResult::Signaled) {
      process->Terminate(98);
      return 98;
    }
    return process->ExitCode().value_or(97);
  }

  // The command line the recording program got, once it has written it.
  std::string AwaitRecordedCommandLine() {
    for (int i = 0; i < 300; ++i) {
      if (auto bytes = os::Files().ReadAll(record_)) {
        std::string text(bytes->begin(), bytes->end());
        if (text.rfind("commandline=", 0) == 0) return text.substr(12, text.find('\n') - 12);
      }
      os::System().Sleep(100);
    }
    return "(no record)";
  }

  std::string Log() {
    auto bytes = os::Files().ReadAll(kLog);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(no log)";
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text folder_, linkwait_, program_, record_;
};

TEST_F(LinkwaitOnWindows, StartsTheProgramAfterTheDelayAndLogsTheLan) {
  struct Case {
    const char* what;
    Text arguments;
    std::uint32_t delay;
    Text started;  // the command line the program got
  } cases[] = {
      {"two arguments (after an interactive run)", L"\"" + program_ + L"\" \"0\"", 0, L"\"" + program_ + L"\""},
      {"three arguments (after a silent run)", L"\"" + program_ + L"\" /s \"1500\"", 1500,
       L"\"" + program_ + L"\" /s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    os::Files().DeleteFile(record_);
    std::uint32_t before = os::System().GetTickCount();
    EXPECT_EQ(Run(c.arguments), 0u);
    EXPECT_GE(os::System().GetTickCount() - before, c.delay) << "the delay passed before the end";
    EXPECT_EQ(AwaitRecordedCommandLine(), os::sim::ToUtf8(c.started));
    EXPECT_EQ(Log(), kLogOnLan);
  }
}

TEST_F(LinkwaitOnWindows, TooFewArgumentsEndWithTwoAndStartNothing) {
  os::Files().DeleteFile(kLog);
  EXPECT_EQ(Run(L"\"" + program_ + L"\""), 2u);
  EXPECT_FALSE(os::Files().ReadAll(kLog)) << "no log was created";
  os::System().Sleep(500);
  EXPECT_FALSE(os::Files().ReadAll(record_)) << "nothing was started";
}

}  // namespace
