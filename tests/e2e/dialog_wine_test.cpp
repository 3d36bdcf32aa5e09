// The prerequisites dialog of Setup.exe on the real system (Wine on the build machine),
// driven as a user would: a test driver reads the list and the description, saves a
// picture of the dialog, and presses OK or Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/generic/installer_hash.h"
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
    std::string report = Drive(L"", std::to_wstring(button), screenshot);
    if (setup && setup->Wait(60000) != os::WaitResult::Signaled) {
      setup->Terminate(1);
      ADD_FAILURE() << "Setup.exe did not end";
    }
    return report;
  }

  // Lets the driver find the dialog (with `textStart`: the message box whose text begins
  // so), read it and press `buttons` ("0": none); gives its report.
  std::string Drive(const Text& textStart, const Text& buttons, const Text& screenshot = L"") {
    Text report = medium_ + L"\\dialog.txt";
    os::Files().DeleteFile(report);
    Text arguments = textStart.empty() ? Text() : L"\"/text:" + textStart + L"\" ";
    arguments += L"\"" + kTitle + L"\" \"" + report + L"\" " + buttons + L" 30000";
    if (!screenshot.empty()) arguments += L" \"" + screenshot + L"\"";
    auto driver = Start(kFixtures + L"\\window_driver.exe", arguments);
    EXPECT_TRUE(driver);
    if (driver) {
      driver->Wait(40000);
      EXPECT_EQ(driver->ExitCode(), 0u) << "the window was found: " << os::sim::ToUtf8(textStart);
    }
    auto bytes = os::Files().ReadAll(report);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  bool Exists(const Text& path) { return os::Files().GetAttributes(path).attributes.has_value(); }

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

// The medium for a Cancel during a wait: "Sample Tool" (installed by `installerName`
// under prereq\tool, which runs until the file "release" exists; with a Sha256 element
// when `hashed`, a script that starts the recorder and ends when `script`), then
// "Second Tool" and the product. Gives the installer's path.
class DialogWaitsOnWindows : public DialogOnWindows {
 protected:
  Text ArrangeMedium(const Text& installerName, bool hashed, bool script) {
    const std::string m = os::sim::ToUtf8(medium_);
    const Text installer = medium_ + L"\\prereq\\tool\\" + installerName;
    for (const Text& file : {medium_ + L"\\prerequisite.record", medium_ + L"\\release", medium_ + L"\\second.record",
                             medium_ + L"\\product.record", medium_ + L"\\ruvuvara.xml",
                             medium_ + L"\\prereq\\tool\\parent.ended"}) {
      os::Files().DeleteFile(file);
    }
    if (script) {
      os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\prereq\\tool\\recorder.exe", false);
      os::Files().DeleteFile(installer);
      // Setup hands a script no arguments: the recorder's are written into it.
      Write(installer, "@start \"\" \"%~dp0recorder.exe\" \"" + m + "\\prerequisite.record\" 0 \"/recorder-until:" + m +
                           "\\release\"\r\n@echo ended> \"%~dp0parent.ended\"\r\n");
    } else {
      os::Files().CopyFile(kFixtures + L"\\recorder.exe", installer, false);
    }
    os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\prereq\\tool\\second.exe", false);
    std::string digest;
    if (hashed) {
      // Data after the program's image is not loaded: the installer still runs.
      auto file = os::Files().OpenForAppend(installer);
      for (int mebibytes = 0; mebibytes < 256; ++mebibytes) file->Append(std::vector<std::uint8_t>(1 << 20));
      file.reset();
      digest = os::sim::ToUtf8(HexDigest(*os::Files().Sha256(installer)));
    }
    Write(medium_ + L"\\ruvuvara.xml",
          "<Prerequisites>"
          "<Product><DisplayName>" + os::sim::ToUtf8(kTitle) + "</DisplayName>"
          "<InstallationPath>product.exe</InstallationPath>"
          "<PrerequisiteRelativePath>prereq\\</PrerequisiteRelativePath></Product>"
          "<Prerequisite><Name>Sample Tool</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
          "<FilePath>" + m + "\\prerequisite.record</FilePath>"
          "<CommandArguments><Normal>" + m + "\\prerequisite.record 0 /recorder-until:" + m + "\\release</Normal>"
          "</CommandArguments><Installers><Installer><Path>tool\\" + os::sim::ToUtf8(installerName) + "</Path>" +
          (hashed ? "<Sha256>" + digest + "</Sha256>" : "") + "</Installer></Installers></Prerequisite>"
          "<Prerequisite><Name>Second Tool</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
          "<FilePath>" + m + "\\second.record</FilePath>"
          "<CommandArguments><Normal>" + m + "\\second.record 0</Normal></CommandArguments>"
          "<Installers><Installer><Path>tool\\second.exe</Path></Installer></Installers></Prerequisite>"
          "</Prerequisites>");
    return installer;
  }

  // Whether `path` exists within a generous bound (a safety limit, not a measured time).
  bool Appears(const Text& path) {
    for (int polls = 0; polls < 400 && !Exists(path); ++polls) os::System().Sleep(50);
    return Exists(path);
  }
};

// Cancel pressed while setup waits: hashing a large installer (Sha256 element), waiting
// for a busy Windows Installer (another process holds its execution mutex; the installer
// is named msiexec.exe), and waiting for an installer that runs until the test lets it
// end. The driver presses OK and Cancel together: Cancel waits in the dialog's queue
// until setup next takes a message, which is in the first wait of the installation. The
// dialog answers in the wait (the cancel message box comes up while the installer has
// not started, or still runs), the installation ends, the other prerequisite and the
// product are skipped, and setup ends with 1602.
TEST_F(DialogWaitsOnWindows, CancelDuringEachWaitLetsTheCurrentInstallationFinishAndSkipsTheRest) {
  const Text kCancelled = L"You have cancelled the prerequisite installations.";
  struct Case {
    const char* wait;
    Text installer;  // under prereq\tool
    bool hashed, busy;
    bool job;  // a script that starts the recorder and ends: Cancel once it has ended
  } cases[] = {
      {"hashing a large installer", L"install.exe", true, false, false},
      {"Windows Installer busy", L"msiexec.exe", false, true, false},
      {"the installer runs", L"install.exe", false, false, false},
      {"the installer's job: its child runs on", L"install.bat", false, false, true},
  };
  for (const auto& c : cases) {
    const Text installer = ArrangeMedium(c.installer, c.hashed, c.job);
    const Text record = medium_ + L"\\prerequisite.record", release = medium_ + L"\\release";
    const Text ended = medium_ + L"\\prereq\\tool\\parent.ended";
    std::unique_ptr<os::IRunningProcess> holder;
    if (c.busy) {
      const Text ready = medium_ + L"\\holding";
      holder = Start(kFixtures + L"\\mutex_holder.exe", L"Global\\_MSIExecute 600000 \"" + ready + L"\"");
      ASSERT_TRUE(holder) << c.wait;
      ASSERT_TRUE(Appears(ready)) << c.wait;
    }
    auto setup = Start(medium_ + L"\\Setup.exe", medium_ + L"\\product.record 0");
    ASSERT_TRUE(setup) << c.wait;
    if (c.job) {
      EXPECT_TRUE(Has(Drive(L"", L"1"), "line=1000\t0\t1\tSample Tool")) << c.wait;
      EXPECT_TRUE(Appears(record) && Appears(ended)) << c.wait << ": the script ended, its child runs on";
      EXPECT_TRUE(Has(Drive(L"", L"2"), "line=1000\t0\t1\tSample Tool")) << c.wait << ": the dialog answers";
    } else {
      EXPECT_TRUE(Has(Drive(L"", L"1+2"), "line=1000\t0\t1\tSample Tool")) << c.wait;
    }
    // The cancel box is up while setup is in the wait.
    std::string box = Drive(kCancelled, L"0");
    EXPECT_NE(box.find("button=1\t"), std::string::npos) << c.wait << ": " << box;
    if (c.hashed || c.busy) {
      EXPECT_FALSE(Exists(record)) << c.wait << ": the installer has not started yet";
    } else {
      EXPECT_TRUE(Appears(record)) << c.wait << ": the installer runs (it waits for the release file)";
    }
    Drive(kCancelled, L"1");
    if (!c.hashed) {
      // Still waiting: the dialog answers the driver's reading of its list.
      EXPECT_TRUE(Has(Drive(L"", L"0"), "line=1000\t0\t1\tSample Tool")) << c.wait;
    }
    if (holder) holder->Terminate(0);
    Write(release, "");
    if (setup->Wait(120000) != os::WaitResult::Signaled) {
      setup->Terminate(1);
      ADD_FAILURE() << c.wait << ": Setup.exe did not end";
    }
    EXPECT_EQ(setup->ExitCode(), 1602u) << c.wait;
    EXPECT_TRUE(Exists(record)) << c.wait << ": the current installation ran to its end";
    EXPECT_FALSE(Exists(medium_ + L"\\second.record")) << c.wait << ": the rest was skipped";
    EXPECT_FALSE(Exists(medium_ + L"\\product.record")) << c.wait << ": no product";
    os::Files().DeleteFile(installer);
  }
}

}  // namespace
