// The prerequisites dialog of Setup.exe on the real system (Wine on the build machine),
// driven as a user would: a test driver reads the list and the description, saves a
// picture of the dialog, and presses OK or Cancel.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kScreenshots = RUVUVARA_SCREENSHOT_DIR;
const Text kTitle = L"Dialog Test Product";

class DialogOnWindows : public testing::Test {
 protected:
  DialogOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    medium_ = temp + L"ruvuvara-dialog-" + std::to_wstring(os::System().GetTickCount());
    for (const Text& folder : {medium_, medium_ + L"\\prereq", medium_ + L"\\prereq\\tool"}) {
      os::Files().CreateDirectory(folder);
    }
    os::Files().CopyFile(RUVUVARA_SETUP_PROGRAM, medium_ + L"\\Setup.exe", false);
    os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\prereq\\tool\\install.exe", false);
    os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\product.exe", false);
    Write(medium_ + L"\\ruvuvara.xml",
          "<Prerequisites>"
          "<Product><DisplayName>" + os::sim::ToUtf8(kTitle) + "</DisplayName>"
          "<InstallationPath>product.exe</InstallationPath>"
          "<PrerequisiteRelativePath>prereq\\</PrerequisiteRelativePath></Product>"
          "<Prerequisite><Name>Sample Tool</Name>"
          "<Description>Installs the sample tool.\\nSecond line.</Description>"
          // Present once its installer (the recorder) has written its record.
          "<SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
          "<FilePath>" + os::sim::ToUtf8(medium_) + "\\prerequisite.record</FilePath>"
          "<CommandArguments><Normal>" + os::sim::ToUtf8(medium_) + "\\prerequisite.record 0</Normal></CommandArguments>"
          "<Installers><Installer><Path>tool\\install.exe</Path></Installer></Installers>"
          "</Prerequisite></Prerequisites>");
    os::Files().CreateDirectory(kScreenshots);
  }

  ~DialogOnWindows() override {
    DeleteFolderTree(medium_);
    os::Files().RemoveDirectory(medium_);
  }

  void Write(const Text& path, const std::string& content) {
    auto file = os::Files().OpenForAppend(path);
    file->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
  }

  std::unique_ptr<os::IRunningProcess> Start(const Text& program, const Text& arguments) {
    os::ProcessStart start;
    start.applicationName = program;
    start.commandLine = L"\"" + program + L"\" " + arguments;
    return os::Processes().Start(start);
  }

  // Runs Setup.exe interactively, lets the driver read the dialog and press `button`;
  // gives the driver's report.
  std::string RunAndPress(int button, const Text& screenshot) {
    auto setup = Start(medium_ + L"\\Setup.exe", medium_ + L"\\product.record 0");
    EXPECT_TRUE(setup);
    Text report = medium_ + L"\\dialog.txt";
    Text arguments = L"\"" + kTitle + L"\" \"" + report + L"\" " + std::to_wstring(button) + L" 30000";
    if (!screenshot.empty()) arguments += L" \"" + screenshot + L"\"";
    auto driver = Start(kFixtures + L"\\window_driver.exe", arguments);
    EXPECT_TRUE(driver);
    if (driver) {
      driver->Wait(40000);
      EXPECT_EQ(driver->ExitCode(), 0u) << "the dialog was found";
    }
    if (setup && setup->Wait(60000) != os::WaitResult::Signaled) {
      setup->Terminate(1);
      ADD_FAILURE() << "Setup.exe did not end";
    }
    auto bytes = os::Files().ReadAll(report);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // The first line of a record file once it exists (the product is not waited for).
  std::string RecordedCommandLine(const Text& record, std::uint32_t waitMilliseconds) {
    for (std::uint32_t waited = 0; waited <= waitMilliseconds; waited += 100) {
      if (auto bytes = os::Files().ReadAll(record); bytes && !bytes->empty()) {
        std::string text(bytes->begin(), bytes->end());
        return text.substr(0, text.find('\n'));
      }
      os::System().Sleep(100);
    }
    return {};
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text medium_;
};

bool Has(const std::string& report, const std::string& line) {
  return report.find(line + "\n") != std::string::npos;
}

TEST_F(DialogOnWindows, OkInstallsTheListedPrerequisiteAndThenStartsTheProduct) {
  std::string report = RunAndPress(1, kScreenshots + L"\\prerequisites-dialog.bmp");
  EXPECT_TRUE(Has(report, "line=1000\t0\t1\tSample Tool")) << report;
  EXPECT_TRUE(Has(report, "control=1003\tStatic\tInstalls the sample tool.\\nSecond line.\\n\t1")) << report;
  EXPECT_TRUE(Has(report, "control=1001\tStatic\tThe following prerequisite programs must all be installed before "
                          "you can install:\t1"))
      << report;
  EXPECT_TRUE(Has(report, "control=1005\tStatic\t" + os::sim::ToUtf8(kTitle) + ":\t1")) << report;
  EXPECT_EQ(RecordedCommandLine(medium_ + L"\\prerequisite.record", 20000),
            "commandline=\"" + os::sim::ToUtf8(medium_) + "\\prereq\\tool\\install.exe\" " +
                os::sim::ToUtf8(medium_) + "\\prerequisite.record 0");
  EXPECT_EQ(RecordedCommandLine(medium_ + L"\\product.record", 20000),
            "commandline=\"" + os::sim::ToUtf8(medium_) + "\\product.exe\" " + os::sim::ToUtf8(medium_) +
                "\\product.record 0");
}

TEST_F(DialogOnWindows, CancelBeforeInstallingClosesWithoutRunningAnything) {
  std::string report = RunAndPress(2, L"");
  EXPECT_TRUE(Has(report, "line=1000\t0\t1\tSample Tool")) << report;
  os::System().Sleep(500);
  EXPECT_FALSE(os::Files().GetAttributes(medium_ + L"\\prerequisite.record").attributes);
  EXPECT_FALSE(os::Files().GetAttributes(medium_ + L"\\product.record").attributes);
}

}  // namespace
