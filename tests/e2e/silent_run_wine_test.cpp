// The silent run on the real system (Wine on the build machine): a medium in the
// temporary folder with Setup.exe, a ruvuvara.xml and real packages built by wixl.
// Setup.exe /s installs the missing prerequisite through the system's msiexec, skips
// the present one and starts the product package quietly; a failing prerequisite
// package shows the failure rules in the log. What a test installed is removed again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/generic/installer_hash.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"
#include "run_record_commands.h"
#include "instance_counter.h"
#include "shutdown_stand_in.h"
#include "silent_run_packages.h"

namespace {

using os::Text;
using silent_run::RegistryPackage;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;

// `t` moved on by `seconds`, across minutes, hours, days, months and years.
os::SystemTime Later(const os::SystemTime& t, int seconds) {
  std::tm calendar{};
  calendar.tm_year = t.year - 1900;
  calendar.tm_mon = t.month - 1;
  calendar.tm_mday = t.day;
  calendar.tm_hour = t.hour;
  calendar.tm_min = t.minute;
  calendar.tm_sec = t.second + seconds;
  std::time_t moved = _mkgmtime(&calendar);  // normalises as a calendar, with no time zone
  std::tm later{};
  gmtime_s(&later, &moved);
  os::SystemTime result = t;
  result.year = static_cast<std::uint16_t>(later.tm_year + 1900);
  result.month = static_cast<std::uint16_t>(later.tm_mon + 1);
  result.day = static_cast<std::uint16_t>(later.tm_mday);
  result.hour = static_cast<std::uint16_t>(later.tm_hour);
  result.minute = static_cast<std::uint16_t>(later.tm_min);
  result.second = static_cast<std::uint16_t>(later.tm_sec);
  return result;
}
constexpr std::uint32_t kProductWaitMilliseconds = 120000;

// The numbers are padded with zeros, so that for one title the order of the names is the order of
// the times: 09:07:02 gives 090702, which sorts before 101500. RunSilently relies on this when it
// picks logs by comparing names.
Text LogName(const Text& title, const os::SystemTime& t) {
  return title + L"_" + PadNumber(t.year, 4) + PadNumber(t.month, 2) + PadNumber(t.day, 2) + L"_" +
         PadNumber(t.hour, 2) + PadNumber(t.minute, 2) + PadNumber(t.second, 2) + L".log";
}

// One generic prerequisite of ruvuvara.xml, installed from the prerequisites folder
// with msiexec's quiet switch.
std::string Prerequisite(const std::string& name, const std::string& mechanism, const std::string& detection,
                         const std::string& package) {
  // The package path is relative to the prerequisites folder that Medium names in
  // PrerequisiteRelativePath. The detection elements go in between unchanged and have to fit the
  // mechanism: an upgrade code for UPGRADECODECHECK, registry keys for REGISTRYCHECK.
  return "<Prerequisite><Name>" + name + "</Name><SearchMechanism>" + mechanism + "</SearchMechanism>" + detection +
         "<Installers><Installer><Path>" + package +
         "</Path></Installer></Installers><CommandArguments><Silent>/qn</Silent></CommandArguments></Prerequisite>";
}

std::string FoundByUpgradeCode(const RegistryPackage& package) {
  return "<UpgradeCode>" + os::sim::ToUtf8(package.upgradeCode) + "</UpgradeCode><Version><Major>1</Major></Version>";
}

// The prerequisite counts as present when the value Installed under this key is the number 1, so a
// package has to write that value itself to be found on a later run.
std::string FoundByRegistry(const Text& registryName) {
  return "<RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Ruvuvara\\" + os::sim::ToUtf8(registryName) +
         "</Key><ValueName>Installed</ValueName><Type>REG_DWORD</Type><ExpectedValue>1</ExpectedValue>"
         "<Condition>EQU</Condition></RegKey></RegKeys>";
}

class SilentRunOnWindows : public testing::Test {
 protected:
  // A test whose medium installs no package leaves the installed packages alone, so
  // that it cannot disturb a test running beside it that installs them.
  explicit SilentRunOnWindows(bool installsPackages = true) : use_(platform_), installsPackages_(installsPackages) {
    auto [temp, length] = os::Files().GetTempPath(260);
    temp_ = temp;
    medium_ = temp + L"ruvuvara-silent-" + std::to_wstring(os::System().GetTickCount());
    os::Files().CreateDirectory(medium_);
    os::Files().CreateDirectory(medium_ + L"\\prerequisites");
    if (!installsPackages_) return;
    for (const RegistryPackage* package : {&silent_run::kRuntimeA, &silent_run::kRuntimeB, &silent_run::kProduct}) {
      Uninstall(package->productCode);  // what an earlier, interrupted run left
    }
  }

  ~SilentRunOnWindows() override {
    // A failed case shows the run's story: what setup started and why a start failed.
    if (HasFailure()) {
      for (const auto& line : story_) std::printf("story: %s\n", line.c_str());
    }
    if (installsPackages_) {
      for (const RegistryPackage* package : {&silent_run::kRuntimeA, &silent_run::kRuntimeB, &silent_run::kProduct}) {
        Uninstall(package->productCode);
      }
      Uninstall(silent_run::kFailingProductCode);
      Uninstall(silent_run::kInstallDirProductCode);
    }
    DeleteFolderTree(medium_);
    os::Files().RemoveDirectory(medium_);
  }

  static bool IsInstalled(const Text& productCode) {
    return os::Installer().QueryProductState(productCode) == os::kInstallStateDefault;
  }

  static std::uint32_t Msiexec(const Text& arguments) {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"msiexec.exe " + arguments, true, exitCode, false);
    return exitCode;
  }

  static void Uninstall(const Text& productCode) {
    if (IsInstalled(productCode)) Msiexec(L"/x " + productCode + L" /qn");
  }

  void WriteFile(const Text& path, const std::string& content) {
    // The file is opened for appending, so an existing file would grow and not be replaced.
    auto file = os::Files().OpenForAppend(path);
    ASSERT_TRUE(file);
    file->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
  }

  void CopyFixture(const Text& file, const Text& to) {
    ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\" + file, medium_ + L"\\" + to, false)) << os::sim::ToUtf8(file);
  }

  // The medium: setup under `program`, the product package and ruvuvara.xml with
  // these prerequisites.
  // With no product (empty), the run ends after the prerequisites.
  void Medium(const Text& program, const std::string& prerequisites, const Text& product = silent_run::kProduct.file) {
    ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SETUP_PROGRAM, medium_ + L"\\" + program, false));
    if (!product.empty()) CopyFixture(product, product);
    WriteFile(medium_ + L"\\ruvuvara.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Prerequisites><Product>"
              "<DisplayName>Ruvuvara Silent Run</DisplayName><InstallationPath>" +
                  os::sim::ToUtf8(product) +
                  "</InstallationPath><PrerequisiteRelativePath>prerequisites\\</PrerequisiteRelativePath>"
                  "</Product>" +
                  prerequisites + "</Prerequisites>\r\n");
  }

  // Runs setup from the medium with /s; gives its log as text, one line per entry
  // without the time stamp, the run's story left out.
  // Its exit code in exitCode_, its run record in record_ (null when there is none).
  std::vector<std::string> RunSilently(const Text& program, const Text& arguments = L" /s") {
    os::SystemTime before = os::System().GetLocalTime();
    exitCode_ = kNoExitCode;
    RunProcess(L"\"" + medium_ + L"\\" + program + L"\"" + arguments, true, exitCode_, true);
    os::SystemTime after = os::System().GetLocalTime();
    Text title = program.substr(0, program.rfind(L'.'));
    std::vector<std::string> lines;
    for (const auto& found : os::Files().Find(temp_ + title + L"_*.log")) {
      if (found.name < LogName(title, before) || found.name > LogName(title, after)) continue;
      auto bytes = os::Files().ReadAll(temp_ + found.name);
      os::Files().DeleteFile(temp_ + found.name);
      TakeRunRecord(temp_ + found.name.substr(0, found.name.size() - 4) + L".json");
      if (!bytes) continue;
      Text text;
      for (std::size_t i = 2; i + 1 < bytes->size(); i += 2)
        text += static_cast<wchar_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
      std::string all = os::sim::ToUtf8(ReplaceAll(text, L"\r\n", L"\n"));
      // "[date time] " opens every entry; a message may hold line breaks of its own.
      for (std::size_t at = all.find("] "); at != std::string::npos;) {
        std::size_t next = all.find("\n[", at);
        std::string line = all.substr(at + 2, (next == std::string::npos ? all.size() - 1 : next) - at - 2);
        // The run's story has tests of its own.
        if (line.rfind("INFO: (RunStory) ", 0) != 0) {
          lines.push_back(line);
        } else {
          story_.push_back(line.substr(17));
        }
        at = next == std::string::npos ? next : all.find("] ", next);
      }
    }
    return lines;
  }

  // Reads and removes the run record beside the log; whether a temporary file of its
  // rewrites was left in recordTemporaryLeft_.
  void TakeRunRecord(const Text& path) {
    auto bytes = os::Files().ReadAll(path);
    record_ = bytes ? nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false) : nlohmann::json();
    os::Files().DeleteFile(path);
    recordTemporaryLeft_ = os::Files().DeleteFile(path + L".tmp");
  }

  // Waits for the product's installer, which setup starts and leaves running.
  static bool WaitForInstalled(const Text& productCode) {
    // 480 looks at 250 ms each, and one more after the last sleep, for an installation that ended
    // during it.
    for (std::uint32_t waited = 0; waited < kProductWaitMilliseconds; waited += 250) {
      if (IsInstalled(productCode)) return true;
      os::System().Sleep(250);
    }
    return IsInstalled(productCode);
  }

  static Text UiLevel(const RegistryPackage& package) {
    // The package records Windows Installer's UILevel property during its installation; 2 is the
    // level without any user interface.
    auto value = os::Registry().QueryValue(os::Hive::LocalMachine, Text(L"SOFTWARE\\Ruvuvara\\") + package.registryName,
                                           L"UILevel", os::RegView::Key64);
    if (!value) return L"";
    return TextOf(*value);
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  bool installsPackages_;
  Text temp_, medium_;
  std::uint32_t exitCode_ = kNoExitCode;
  std::vector<std::string> story_;  // the story lines of the runs
  nlohmann::json record_;
  bool recordTemporaryLeft_ = false;
};

// Runs of media that install no package.
class SetupWithoutPackagesOnWindows : public SilentRunOnWindows {
 protected:
  SetupWithoutPackagesOnWindows() : SilentRunOnWindows(false) {}
};

TEST_F(SilentRunOnWindows, InstallsTheMissingPrerequisiteSkipsThePresentOneAndStartsTheProductQuietly) {
  const RegistryPackage& a = silent_run::kRuntimeA;
  const RegistryPackage& b = silent_run::kRuntimeB;
  Medium(L"SilentRun.exe",
         Prerequisite(os::sim::ToUtf8(a.name), "UPGRADECODECHECK", FoundByUpgradeCode(a), os::sim::ToUtf8(a.file)) +
             Prerequisite(os::sim::ToUtf8(b.name), "REGISTRYCHECK", FoundByRegistry(b.registryName),
                          os::sim::ToUtf8(b.file)));
  CopyFixture(a.file, Text(L"prerequisites\\") + a.file);
  CopyFixture(b.file, Text(L"prerequisites\\") + b.file);
  // Runtime A is there already.
  ASSERT_EQ(Msiexec(L"/i \"" + medium_ + L"\\prerequisites\\" + a.file + L"\" /qn"), 0u);
  ASSERT_TRUE(IsInstalled(a.productCode));
  ASSERT_FALSE(IsInstalled(b.productCode));

  std::vector<std::string> log = RunSilently(L"SilentRun.exe");

  EXPECT_EQ(exitCode_, 0u);
  EXPECT_TRUE(IsInstalled(b.productCode)) << "the missing prerequisite is installed before setup ends";
  EXPECT_EQ(UiLevel(b), L"2") << "without any window";
  EXPECT_TRUE(IsInstalled(silent_run::kProduct.productCode)) << "a silent run waits for the product's package";
  EXPECT_EQ(UiLevel(silent_run::kProduct), L"2") << "/s reached the product as /quiet";
  const std::string kMedium = os::sim::ToUtf8(medium_);
  std::vector<std::string> expected = {
      "INFO: (InitInstance) Installer is running in non-interactive mode.",
      "INFO: (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
      "INFO: (ReadXmlPrerequisiteItems) Configuration xml file exists",
      "INFO: (InstallPrerequisitesSilently) Install prerequisites silently",
      "INFO: (InstallPrerequisitesSilently) Installing prerequisite Ruvuvara Test Runtime B",
      "INFO: (InstallTheProduct) Installing the product. ",
      "INFO: (InstallTheProduct) Command line -  /s",
      "INFO: (InstallTheProduct) Installation path " + kMedium + "\\test_product.msi",
      "INFO: (InstallTheProduct) Setup waits for the product installer to end.",
      "INFO: (ExitInstance) Setup is ending with exit code 0 (the run finished).",
  };
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected);

  // The run record beside the log says the same as data.
  ASSERT_TRUE(record_.is_object()) << "a run record that parses";
  EXPECT_FALSE(recordTemporaryLeft_) << "every rewrite renamed its temporary file over the record";
  EXPECT_EQ(record_["setup"]["path"], os::sim::ToUtf8(medium_ + L"\\SilentRun.exe"));
  EXPECT_EQ(record_["system"]["architecture"], "x64");
  EXPECT_EQ(record_["system"]["wow64"], false) << "the test build is a 64-bit program";
  const nlohmann::json& prerequisites = record_["prerequisites"];
  ASSERT_EQ(prerequisites.size(), 2u);
  EXPECT_EQ(prerequisites[0]["name"], os::sim::ToUtf8(a.name));
  EXPECT_EQ(prerequisites[0]["state"], "present");
  EXPECT_EQ(prerequisites[1]["state"], "missing");
  EXPECT_EQ(prerequisites[1]["outcome"], "installed");
  ASSERT_EQ(prerequisites[1]["commands"].size(), 1u);
  EXPECT_EQ(prerequisites[1]["commands"][0]["exitCode"], 0);
  EXPECT_EQ(record_["product"]["waited"], true);
  EXPECT_EQ(record_["product"]["exitCode"], 0);
  EXPECT_EQ(record_["exitCode"], 0);
  EXPECT_EQ(record_["exitMeaning"], "the run finished");
}

// A product package that fails: msiexec's code is setup's.
TEST_F(SilentRunOnWindows, AFailingProductPackageGivesItsOwnExitCode) {
  // With no prerequisites the product package is the only package that can fail, so 1603 must come
  // from it.
  Medium(L"ProductFails.exe", "", silent_run::kFailingPackage);
  std::vector<std::string> log = RunSilently(L"ProductFails.exe");
  EXPECT_EQ(exitCode_, 1603u) << "msiexec's fatal error, unchanged";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "INFO: (ExitInstance) Setup is ending with exit code 1603 (the product installer's own exit code).");
}

// Another copy of setup runs: this one leaves a line and ends with 1618.
TEST_F(SilentRunOnWindows, ASecondCopyEndsWithAlreadyRunning) {
  Medium(L"SecondCopy.exe", "");
  // Makes this process count as the running copy. The object is tied to the path of the setup
  // program about to be started and has to live until that run has ended.
  CInstanceCounter running(medium_ + L"\\SecondCopy.exe");
  std::vector<std::string> log = RunSilently(L"SecondCopy.exe");
  EXPECT_EQ(exitCode_, 1618u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "INFO: (ExitInstance) Setup is ending with exit code 1618 (another copy of setup is running).");
  EXPECT_FALSE(IsInstalled(silent_run::kProduct.productCode));
}

// A log viewer keeps the log open for the whole run (opened for reading, sharing
// reading and writing): every line still reaches the log, the closing one included.
// The log's name holds the start time, so the viewer holds every name of the coming
// half minute.
TEST_F(SetupWithoutPackagesOnWindows, AReaderHoldingTheLogOpenLosesNoLine) {
  Medium(L"LogReader.exe", "", L"");
  os::SystemTime now = os::System().GetLocalTime();
  std::vector<std::unique_ptr<os::IOpenFile>> viewers;
  for (int second = 0; second < 30; ++second) {
    Text log = temp_ + LogName(L"LogReader", Later(now, second));
    WriteFile(log, "\xFF\xFE");
    viewers.push_back(os::Files().OpenForReading(log));
    ASSERT_TRUE(viewers.back());
  }
  std::vector<std::string> log = RunSilently(L"LogReader.exe");
  viewers.clear();
  for (int second = 0; second < 30; ++second) os::Files().DeleteFile(temp_ + LogName(L"LogReader", Later(now, second)));
  EXPECT_EQ(exitCode_, 0u);
  ASSERT_FALSE(log.empty()) << "the log was written while held";
  EXPECT_EQ(log.front().rfind("INFO: (InitInstance) Initializing LogReader application log", 0), 0u) << log.front();
  EXPECT_EQ(log.back(), "INFO: (ExitInstance) Setup is ending with exit code 0 (the run finished).");
}

// Two copies started together, 40 times: exactly one runs each time and the other
// refuses with 1618, and no log holds two runs. The copy that runs waits in its
// prerequisite's installer until the other copy has ended, so the two always overlap.
TEST_F(SetupWithoutPackagesOnWindows, OfTwoCopiesStartedTogetherExactlyOneRunsAndEachHasItsOwnLog) {
  const Text gate = medium_ + L"\\gate.txt";
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\prerequisites\\waiter.exe", false));
  Medium(L"Pair.exe",
         "<Prerequisite><Name>Ruvuvara Gate</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
         "<FilePath>" + os::sim::ToUtf8(medium_) + "\\never-there.dll</FilePath><Installers><Installer>"
         "<Path>waiter.exe</Path></Installer></Installers><CommandArguments><Silent>\"" +
             os::sim::ToUtf8(medium_) + "\\waited.txt\" 0</Silent></CommandArguments></Prerequisite>",
         L"");
  std::vector<Text> environment = os::Processes().GetEnvironmentStrings();
  environment.push_back(L"RECORDER_WAIT_FOR=" + gate);
  os::ProcessStart start;
  start.applicationName = medium_ + L"\\Pair.exe";
  start.commandLine = L"\"" + medium_ + L"\\Pair.exe\" /s";
  start.environment = environment;
  start.creationFlags = os::kCreateUnicodeEnvironment;
  for (int pair = 1; pair <= 40; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    os::Files().DeleteFile(gate);
    auto first = os::Processes().Start(start);
    auto second = os::Processes().Start(start);
    ASSERT_TRUE(first && second);
    // One copy ends first, then the gate opens for the other (after a generous bound
    // also when neither ends, so that a fault fails on the outcomes below).
    for (int slice = 0; slice < 1200; ++slice) {
      if (first->Wait(25) == os::WaitResult::Signaled || second->Wait(25) == os::WaitResult::Signaled) break;
    }
    WriteFile(gate, "open");
    ASSERT_EQ(first->Wait(120000), os::WaitResult::Signaled);
    ASSERT_EQ(second->Wait(120000), os::WaitResult::Signaled);
    std::uint32_t codes[] = {first->ExitCode().value_or(kNoExitCode), second->ExitCode().value_or(kNoExitCode)};
    EXPECT_EQ((codes[0] == 1618) + (codes[1] == 1618), 1) << codes[0] << " and " << codes[1];

    std::size_t logs = 0;
    for (const auto& found : os::Files().Find(temp_ + L"Pair_*.log")) {
      auto bytes = os::Files().ReadAll(temp_ + found.name);
      os::Files().DeleteFile(temp_ + found.name);
      ASSERT_TRUE(bytes);
      std::string text(bytes->begin(), bytes->end());
      const std::string kStart("I\0n\0i\0t\0i\0a\0l\0i\0z\0i\0n\0g\0", 24);
      EXPECT_EQ(text.find(kStart), text.rfind(kStart)) << "one run in " << os::sim::ToUtf8(found.name);
      ++logs;
    }
    EXPECT_EQ(logs, 2u) << "each copy wrote a log of its own";
  }
  os::Files().DeleteFile(gate);
}

// An installer path on a drive's current folder ("C:name.exe") is taken from that
// drive's root, not joined to setup's folder.
TEST_F(SetupWithoutPackagesOnWindows, ADriveRelativeInstallerPathIsTakenFromTheDrivesRoot) {
  const Text name = L"ruvuvara-drive-relative-" + std::to_wstring(os::System().GetTickCount()) + L".exe";
  const Text atRoot = L"C:\\" + name;
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", atRoot, false));
  const Text record = medium_ + L"\\drive-relative.txt";
  Medium(L"DriveRelative.exe",
         "<Prerequisite><Name>Ruvuvara Drive Relative</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
         "<FilePath>" + os::sim::ToUtf8(medium_) + "\\never-there.dll</FilePath><Installers><Installer>"
         "<Path>C:" + os::sim::ToUtf8(name) + "</Path></Installer></Installers></Prerequisite>",
         L"");
  // A file found where its path names it gets no arguments: the record's name travels
  // in the environment.
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", record);
  RunSilently(L"DriveRelative.exe");
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", std::nullopt);
  auto recorded = os::Files().ReadAll(record);
  os::Files().DeleteFile(atRoot);
  std::string story;
  for (const auto& line : story_) story += line + "\n";
  ASSERT_TRUE(recorded) << "the installer at the drive's root ran:\n" << story;
  std::string text(recorded->begin(), recorded->end());
  EXPECT_EQ(text.substr(0, text.find('\n')), "commandline=" + os::sim::ToUtf8(atRoot)) << text;
}

// A folder given on setup's command line, with a blank and with or without a trailing
// backslash, reaches the product package through msiexec as the user wrote it.
TEST_F(SilentRunOnWindows, APropertyValueOnSetupsCommandLineReachesThePackageUnchanged) {
  Medium(L"InstallDir.exe", "", silent_run::kInstallDirPackage);
  struct Case {
    Text typed;     // after INSTALLDIR= on setup's command line (inside its quotes)
    Text folder;    // the folder the user meant
  } cases[] = {
      {L"\\My App2\\\\", L"\\My App2\\"},  // "...\My App2\\" is one trailing backslash
      {L"\\My App3", L"\\My App3\\"},
  };
  for (const auto& c : cases) {
    Text folder = medium_ + L"\\install dir" + c.folder;
    SCOPED_TRACE(os::sim::ToUtf8(folder));
    std::vector<std::string> log =
        RunSilently(L"InstallDir.exe", L" /s \"INSTALLDIR=" + medium_ + L"\\install dir" + c.typed + L"\" LOG=1");
    ASSERT_TRUE(WaitForInstalled(silent_run::kInstallDirProductCode)) << "the product package was started";
    auto value = os::Registry().QueryValue(os::Hive::LocalMachine, L"SOFTWARE\\Ruvuvara\\InstallDirPackage",
                                           L"InstallDir", os::RegView::Key64);
    ASSERT_TRUE(value);
    EXPECT_EQ(TextOf(*value), folder) << "the package records the folder as given";
    EXPECT_TRUE(FileExists(folder + L"marker.txt")) << "the file lands where the user asked";
    // Removed before the next pass, or WaitForInstalled would see this installation and return
    // before the new one is done.
    Uninstall(silent_run::kInstallDirProductCode);
  }
}

// A package that installs without error but not what the prerequisite's detection looks
// for: the prerequisite is still missing, so a silent run ends without the product and
// says so.
TEST_F(SilentRunOnWindows, AnInstallerThatLeavesTheRequiredPrerequisiteMissingFailsTheRun) {
  const RegistryPackage& a = silent_run::kRuntimeA;
  Medium(L"InstallsNothing.exe",
         Prerequisite("Required Part", "REGISTRYCHECK", FoundByRegistry(L"NoPackageWritesThis"), os::sim::ToUtf8(a.file)));
  CopyFixture(a.file, Text(L"prerequisites\\") + a.file);

  std::vector<std::string> log = RunSilently(L"InstallsNothing.exe");

  EXPECT_EQ(exitCode_, 1603u) << "a required prerequisite is missing";
  EXPECT_TRUE(IsInstalled(a.productCode)) << "its installer ran and ended without error";
  EXPECT_FALSE(IsInstalled(silent_run::kProduct.productCode));
  std::vector<std::string> expected = {
      "INFO: (InstallPrerequisitesSilently) Installing prerequisite Required Part",
      "INFO: (InstallPrerequisitesSilently) Required Part is still not installed after its installation ended.\nDo you "
      "want to continue?",
      "INFO: (InstallPrerequisitesSilently) Prerequisite is not optional. ",
      "ERROR: (InitInstance) User exception",
      "INFO: (ExitInstance) Setup is ending with exit code 1603 (the installation failed).",
  };
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - expected.size(), log.end()), expected);
}

TEST_F(SilentRunOnWindows, AFailingPrerequisitePackageFollowsTheFailureRules) {
  const std::string kFailing = os::sim::ToUtf8(silent_run::kFailingPackage);
  Medium(L"SilentFailure.exe",
         Prerequisite("Optional Part", "DETECTONLYCHECKANDCONTINUE", FoundByRegistry(L"FailingPackage"), kFailing) +
             Prerequisite("Required Part", "REGISTRYCHECK", FoundByRegistry(L"FailingPackage"), kFailing));
  CopyFixture(silent_run::kFailingPackage, Text(L"prerequisites\\") + silent_run::kFailingPackage);

  std::vector<std::string> log = RunSilently(L"SilentFailure.exe");
  EXPECT_EQ(exitCode_, 1603u) << "a required prerequisite failed";

  const std::string kFailed = "Unable to install \"" + os::sim::ToUtf8(medium_) + "\\prerequisites\\" + kFailing +
                              "\" /qn.\nDo you want to continue?";
  std::vector<std::string> expected = {
      "INFO: (InitInstance) Installer is running in non-interactive mode.",
      "INFO: (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
      "INFO: (ReadXmlPrerequisiteItems) Configuration xml file exists",
      "INFO: (InstallPrerequisitesSilently) Install prerequisites silently",
      "INFO: (InstallPrerequisitesSilently) Installing prerequisite Optional Part",
      "INFO: (InstallPrerequisitesSilently) " + kFailed,
      "INFO: (InstallPrerequisitesSilently) Prerequisite is optional. ",
      "INFO: (InstallPrerequisitesSilently) Installing prerequisite Required Part",
      "INFO: (InstallPrerequisitesSilently) " + kFailed,
      "INFO: (InstallPrerequisitesSilently) Prerequisite is not optional. ",
      "ERROR: (InitInstance) User exception",
      "INFO: (ExitInstance) Setup is ending with exit code 1603 (the installation failed).",
  };
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected);
  EXPECT_FALSE(IsInstalled(silent_run::kFailingProductCode)) << "the failed package rolled back";
  EXPECT_FALSE(IsInstalled(silent_run::kProduct.productCode)) << "a required prerequisite failed: no product";
  ASSERT_TRUE(record_.is_object());
  ASSERT_EQ(record_["prerequisites"].size(), 2u);
  EXPECT_EQ(record_["prerequisites"][0]["outcome"], "failed");
  EXPECT_EQ(record_["prerequisites"][1]["outcome"], "failed");
  EXPECT_EQ(record_["prerequisites"][1]["commands"][0]["exitCode"], 1603) << "msiexec's own code";
  EXPECT_EQ(record_["product"], nullptr) << "the run ended before the product";
  EXPECT_EQ(record_["exitCode"], 1603);
}

// /norestart: a prerequisite installer (the recorder) that answers 3010 leaves the
// restart to whoever started setup: no restart command (the stand-in for shutdown.exe
// would end with 2, which the log would show), no resume entry; the product is
// installed and setup ends with 3010.
TEST_F(SilentRunOnWindows, NoRestartLeavesTheRestartToWhoStartedSetup) {
  ShutdownStandIn shutdown(kFixtures, medium_, std::nullopt);
  const Text installerRecord = medium_ + L"\\asker.record";
  Medium(L"NoRestart.exe", "<Prerequisite><Name>Restart Asker</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>" +
                               FoundByRegistry(L"RestartAsker") +
                               "<Installers><Installer><Path>restart_asker.exe</Path></Installer></Installers>"
                               "<CommandArguments><Silent>\"" +
                               os::sim::ToUtf8(installerRecord) + "\" 3010</Silent></CommandArguments></Prerequisite>");
  CopyFixture(L"recorder.exe", L"prerequisites\\restart_asker.exe");

  std::vector<std::string> log = RunSilently(L"NoRestart.exe", L" /s /norestart");
  const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  bool resumeEntry =
      os::Registry().QueryValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", os::RegView::Default).has_value();
  os::Registry().DeleteValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", os::RegView::Default);

  EXPECT_EQ(exitCode_, 3010u);
  EXPECT_TRUE(FileExists(installerRecord)) << "the prerequisite's installer ran";
  for (const std::string& line : log) EXPECT_EQ(line.find("The restart command"), std::string::npos) << line;
  EXPECT_FALSE(resumeEntry);
  EXPECT_TRUE(IsInstalled(silent_run::kProduct.productCode)) << "the product is installed all the same";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "INFO: (ExitInstance) Setup is ending with exit code 3010 (a restart is needed to complete the installation).");
}

// An installer entry with a checksum: the file that matches it runs; a file changed
// since the checksum was taken is refused with the reason in the log, and nothing of it
// is installed.
TEST_F(SilentRunOnWindows, AnInstallerRunsOnlyWhenItMatchesItsChecksum) {
  const RegistryPackage& b = silent_run::kRuntimeB;
  const Text installer = medium_ + L"\\prerequisites\\" + b.file;
  CopyFixture(b.file, Text(L"prerequisites\\") + b.file);
  auto digest = os::Files().Sha256(installer);
  ASSERT_TRUE(digest);
  const std::string matching = os::sim::ToUtf8(HexDigest(*digest));
  struct Case {
    std::string sha256;
    bool runs;
  } cases[] = {{matching, true}, {std::string(64, '0'), false}};
  // The package stays the same in both passes and only the checksum in ruvuvara.xml differs, so a
  // different outcome can come from nothing else.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs ? "matching" : "changed");
    // Medium appends to ruvuvara.xml, so the first pass's file must go or the second pass would
    // read two documents in one.
    os::Files().DeleteFile(medium_ + L"\\ruvuvara.xml");
    Medium(L"Checksum.exe", "<Prerequisite><Name>Checked Runtime</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>" +
                                FoundByRegistry(b.registryName) + "<Installers><Installer><Path>" +
                                os::sim::ToUtf8(b.file) + "</Path><Sha256>" + c.sha256 +
                                "</Sha256></Installer></Installers><CommandArguments><Silent>/qn</Silent>"
                                "</CommandArguments></Prerequisite>");
    std::vector<std::string> log = RunSilently(L"Checksum.exe");
    EXPECT_EQ(IsInstalled(b.productCode), c.runs);
    EXPECT_EQ(exitCode_, c.runs ? 0u : 1603u);
    const std::string refused = "The installer " + os::sim::ToUtf8(installer) +
                                " of the prerequisite Checked Runtime has been changed since the medium was built";
    bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.find(refused) != std::string::npos;
    });
    EXPECT_EQ(logged, !c.runs);
    // Otherwise the second pass would find the runtime present, skip it and reach no checksum
    // test.
    Uninstall(b.productCode);
    Uninstall(silent_run::kProduct.productCode);
  }
}

// The lines of the run's story that match `pattern`, in order.
std::vector<std::string> StoryLines(const std::vector<std::string>& story, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex wanted(pattern);
  std::copy_if(story.begin(), story.end(), std::back_inserter(found),
               [&](const std::string& line) { return std::regex_search(line, wanted); });
  return found;
}

// A prerequisite installer and a product installer that each hand their work to a child
// and end at once: setup waits for the children, so the prerequisite's work is done
// before the product starts and the product's when setup ends.
// A process that may write the medium's folder waits until setup has opened a checked
// installer and then tries to rename another file over it: setup keeps the file it
// checked open until the installer has ended, so the checked installer runs (or, when
// the other process held the file while setup wanted to check it, the run fails with
// the checksum message); the other file never runs.
TEST_F(SilentRunOnWindows, ACheckedInstallerCannotBeSwappedBeforeItRuns) {
  const Text installer = medium_ + L"\\prerequisites\\tool.exe";
  const Text replacement = medium_ + L"\\prerequisites\\other.exe";
  const Text record = medium_ + L"\\tool.record";
  const Text ready = medium_ + L"\\swapper ready.txt";
  CopyFixture(L"recorder.exe", L"prerequisites\\tool.exe");
  auto digest = os::Files().Sha256(installer);
  ASSERT_TRUE(digest);
  Medium(L"Swapped.exe", "<Prerequisite><Name>Checked Tool</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
                         "<FilePath>" + os::sim::ToUtf8(record) + "</FilePath><Installers><Installer><Path>tool.exe"
                         "</Path><Sha256>" + os::sim::ToUtf8(HexDigest(*digest)) + "</Sha256></Installer></Installers>"
                         "<CommandArguments><Silent>" + os::sim::ToUtf8(record) + " 0</Silent></CommandArguments>"
                         "</Prerequisite>");
  // The installer runs for a while after it has written its record, so that the other
  // process surely sees setup hold the file.
  os::Processes().SetEnvironmentVariable(L"RECORDER_SLEEP_MS", L"2000");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    os::Files().DeleteFile(record);
    os::Files().DeleteFile(ready);
    ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", installer, false));
    WriteFile(replacement, "this file is no program");
    os::ProcessStart start;
    start.applicationName = kFixtures + L"\\swapper.exe";
    start.commandLine = L"\"" + *start.applicationName + L"\" \"" + installer + L"\" \"" + replacement + L"\" 15000 \"" +
                        ready + L"\"";
    auto swapper = os::Processes().Start(start);
    ASSERT_TRUE(swapper);
    for (int waited = 0; waited < 200 && !FileExists(ready); ++waited) os::System().Sleep(50);
    ASSERT_TRUE(FileExists(ready)) << "the swapper watches";

    std::vector<std::string> log = RunSilently(L"Swapped.exe");
    swapper->Wait(30000);

    const bool checkedRan = FileExists(record);
    const bool refused = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("cannot be read to check its SHA-256 checksum") != std::string::npos;
    });
    EXPECT_TRUE(checkedRan || refused) << "the other file ran, or nothing did; exit code " << exitCode_;
    EXPECT_EQ(exitCode_, checkedRan ? 0u : 1603u);
    // It saw setup hold the file, and could rename over it only once setup let it go.
    if (checkedRan) EXPECT_EQ(swapper->ExitCode(), std::optional<std::uint32_t>(0u));
    Uninstall(silent_run::kProduct.productCode);
  }
  os::Processes().SetEnvironmentVariable(L"RECORDER_SLEEP_MS", std::nullopt);
}

TEST_F(SilentRunOnWindows, RelaunchingInstallersAreWaitedForUntilTheirChildrenEnd) {
  const Text kInstalledKey = L"SOFTWARE\\Ruvuvara\\RelaunchedRuntime";
  os::Registry().DeleteValue(os::Hive::LocalMachine, kInstalledKey, L"Installed", os::RegView::Key64);  // an earlier run's
  const Text prerequisiteDone = medium_ + L"\\prerequisite done.txt";
  const Text productDone = medium_ + L"\\product done.txt";
  Medium(L"Relaunching.exe",
         "<Prerequisite><Name>Relaunched Runtime</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>" +
             FoundByRegistry(L"RelaunchedRuntime") +
             "<Installers><Installer><Path>relaunching_runtime.exe</Path></Installer></Installers><CommandArguments><Silent>0 "
             "3000 \"" + os::sim::ToUtf8(prerequisiteDone) +
             "\" RelaunchedRuntime</Silent></CommandArguments></Prerequisite>",
         L"relauncher.exe");
  CopyFixture(L"relauncher.exe", L"prerequisites\\relaunching_runtime.exe");
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RELAUNCH_EXIT_CODE", L"0");
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RELAUNCH_CHILD_MS", L"3000");
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RELAUNCH_MARKER", productDone);

  RunSilently(L"Relaunching.exe");
  const bool prerequisiteInstalled =
      os::Registry().DeleteValue(os::Hive::LocalMachine, kInstalledKey, L"Installed", os::RegView::Key64);
  for (const wchar_t* name : {L"RUVUVARA_RELAUNCH_EXIT_CODE", L"RUVUVARA_RELAUNCH_CHILD_MS", L"RUVUVARA_RELAUNCH_MARKER"}) {
    os::Processes().SetEnvironmentVariable(name, std::nullopt);
  }

  EXPECT_EQ(exitCode_, 0u);
  EXPECT_TRUE(FileExists(productDone)) << "setup ended only after the product installer's child";
  EXPECT_TRUE(FileExists(prerequisiteDone));
  EXPECT_TRUE(prerequisiteInstalled);
  EXPECT_EQ(StoryLines(story_, "^Ran \\[").size(), 2u) << "the prerequisite, then the product";
}

// Setup is ended (by its process id, as a deployment's time-out ends it) while its
// prerequisite installer runs, and started again: the rerun waits for the installer the
// ended run left running instead of starting it a second time alongside it, then finds
// the prerequisite installed and installs the product.
TEST_F(SilentRunOnWindows, ARerunWaitsForTheInstallerAnEndedRunLeftRunning) {
  const Text kInstalledKey = L"SOFTWARE\\Ruvuvara\\SlowRuntime";
  const Text kStateKey = L"Software\\Ostra\\Setup Wrapper";
  os::Registry().DeleteValue(os::Hive::LocalMachine, kInstalledKey, L"Installed", os::RegView::Key64);
  const Text done = medium_ + L"\\slow runtime done.txt";
  Medium(L"Orphaned.exe", "<Prerequisite><Name>Slow Runtime</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>" +
                              FoundByRegistry(L"SlowRuntime") +
                              "<Installers><Installer><Path>slow_runtime.exe</Path></Installer></Installers>"
                              "<CommandArguments><Silent>/child 10000 \"" + os::sim::ToUtf8(done) +
                              "\" SlowRuntime</Silent></CommandArguments></Prerequisite>");
  CopyFixture(L"relauncher.exe", L"prerequisites\\slow_runtime.exe");

  os::ProcessStart start;
  start.applicationName = medium_ + L"\\Orphaned.exe";
  start.commandLine = L"\"" + *start.applicationName + L"\" /s";
  start.workingFolder = medium_;
  auto first = os::Processes().Start(start);
  ASSERT_TRUE(first);
  // The installer runs once setup has recorded it.
  bool recorded = false;
  for (int polls = 0; polls < 1200 && !recorded; ++polls) {
    os::System().Sleep(50);
    recorded = os::Registry().QueryValue(os::Hive::CurrentUser, kStateKey, L"InstallerProcessId", os::RegView::Default)
                   .has_value();
  }
  ASSERT_TRUE(recorded) << "setup started the installer";
  auto setup = os::Processes().Open(first->Id());
  ASSERT_TRUE(setup);
  EXPECT_TRUE(setup->Terminate(1));
  EXPECT_EQ(first->Wait(30000), os::WaitResult::Signaled);
  ASSERT_FALSE(FileExists(done)) << "the installer still runs after setup has ended";
  // The ended run's log is not the rerun's.
  for (const auto& found : os::Files().Find(temp_ + L"Orphaned_*")) os::Files().DeleteFile(temp_ + found.name);

  std::vector<std::string> log = RunSilently(L"Orphaned.exe");
  const bool installed = os::Registry().DeleteValue(os::Hive::LocalMachine, kInstalledKey, L"Installed",
                                                    os::RegView::Key64);

  EXPECT_EQ(exitCode_, 0u);
  EXPECT_TRUE(installed);
  EXPECT_TRUE(FileExists(done));
  const auto waiting = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("INFO: (WaitForInstallerLeftByEarlierRun) Waiting for the installation that an earlier run "
                      "left running (process ", 0) == 0;
  });
  const auto ended = std::find_if(waiting, log.end(), [](const std::string& line) {
    return line.find(") has ended.") != std::string::npos;
  });
  const auto detection = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("Install prerequisites silently") != std::string::npos;
  });
  EXPECT_NE(waiting, log.end());
  EXPECT_NE(ended, log.end());
  EXPECT_LT(ended, detection) << "waited for before the first detection";
  EXPECT_EQ(StoryLines(story_, "slow_runtime").size(), 0u) << "the installer was not started a second time";
  EXPECT_TRUE(IsInstalled(silent_run::kProduct.productCode));
  EXPECT_FALSE(os::Registry()
                   .QueryValue(os::Hive::CurrentUser, kStateKey, L"InstallerProcessId", os::RegView::Default)
                   .has_value());
}

// Another installation holds Windows Installer's execution mutex: setup starts msiexec
// only once it has been released.
TEST_F(SilentRunOnWindows, ABusyWindowsInstallerIsWaitedForBeforeMsiexecStarts) {
  Medium(L"BusyInstaller.exe", "");
  const Text ready = medium_ + L"\\holding.txt";
  std::uint32_t ignored = 0;
  RunProcess(L"\"" + kFixtures + L"\\mutex_holder.exe\" Global\\_MSIExecute 6000 \"" + ready + L"\"", false, ignored,
             false);
  for (int waited = 0; waited < 200 && !FileExists(ready); ++waited) os::System().Sleep(50);
  ASSERT_TRUE(FileExists(ready)) << "the holder took the mutex";

  RunSilently(L"BusyInstaller.exe");

  EXPECT_EQ(exitCode_, 0u);
  EXPECT_TRUE(IsInstalled(silent_run::kProduct.productCode));
  std::vector<std::string> lines =
      StoryLines(story_, "^(Windows Installer is busy|Windows Installer is free|Ran \\[msiexec)");
  ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? "" : lines.front());
  EXPECT_EQ(lines[0].rfind("Windows Installer is busy with another installation", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Windows Installer is free after ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Ran [msiexec.exe /i ", 0), 0u) << lines[2];
}

// A medium that both medium-check's dry run on Windows 7 SP1 x64 (Linux) and this build
// are held to: its folder, the file of the lines its run shows, the product codes of
// its packages (samples/CMakeLists.txt, tests/fixtures/media/CMakeLists.txt), and
// whether it restarts Windows.
struct HeldMedium {
  Text folder;
  const wchar_t* expectation;
  std::vector<Text> productCodes;
  bool restarts = false;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. An empty search text would match without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The lines of an expectation file, without its comments.
std::vector<std::string> ExpectedLines(const Text& file) {
  std::vector<std::string> expected;
  auto bytes = os::Files().ReadAll(file);
  EXPECT_TRUE(bytes) << os::sim::ToUtf8(file);
  if (!bytes) return expected;
  std::string text(bytes->begin(), bytes->end());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  }
  return expected;
}

// What the run record says the run did, in the lines of the expectation files: the
// prerequisites found missing, every command as they started, the resume entry and the
// exit. `place` gives a command line as it reads on the machine of the expectation.
std::vector<std::string> WhatTheRunDid(const nlohmann::json& record,
                                       const std::function<std::string(const std::string&)>& place) {
  std::vector<std::string> lines;
  for (const auto& p : record.value("prerequisites", nlohmann::json::array())) {
    if (p.value("state", "") == "missing") lines.push_back("missing: " + p.value("name", ""));
  }
  for (const RecordedCommand& c : CommandsAsTheyStarted(record)) {
    lines.push_back("runs: " + place(c.command->value("commandLine", "")));
  }
  for (const auto& restart : record.value("restarts", nlohmann::json::array())) {
    if (restart.value("resumeCommand", nlohmann::json()).is_string()) {
      lines.push_back("resume: " + place(restart["resumeCommand"].get<std::string>()));
    }
  }
  if (record.value("exitCode", nlohmann::json()).is_number()) {
    lines.push_back("ends: " + std::to_string(record["exitCode"].get<std::int64_t>()) + " (" +
                    record.value("exitMeaning", "") + ")");
  }
  return lines;
}

// Copies the folder tree `from` into `to`, which exists.
void CopyTree(const Text& from, const Text& to) {
  for (const auto& entry : os::Files().Find(from + L"\\*.*")) {
    if (entry.name == L"." || entry.name == L"..") continue;
    if (entry.attributes & os::kAttributeDirectory) {
      ASSERT_TRUE(os::Files().CreateDirectory(to + L"\\" + entry.name));
      CopyTree(from + L"\\" + entry.name, to + L"\\" + entry.name);
    } else {
      ASSERT_TRUE(os::Files().CopyFile(from + L"\\" + entry.name, to + L"\\" + entry.name, false))
          << os::sim::ToUtf8(entry.name);
    }
  }
}

// Wine reports itself as Windows 7 SP1 x64: each medium must find missing and run
// exactly what medium-check's dry run shows for that system (the expectation files in
// tests/fixtures/media/, held to the dry run on Linux). What a run installed and the
// resume state it left are removed again.
TEST_F(SilentRunOnWindows, EachMediumRunsWhatTheDryRunOnWindows7x64Shows) {
  const Text media = RUVUVARA_TEST_MEDIA;
  const HeldMedium cases[] = {
      {RUVUVARA_SAMPLE_MEDIUM, L"sample-medium-on-7-sp1-x64.txt",
       {L"{2C91CF31-0ABE-4AA5-95BB-5B41ED460F48}", L"{0437F6CE-1C68-4FCA-AEDD-A3AB297E1371}",
        L"{0F44700C-0A23-4DC3-93DC-B76C20555164}"}},
      {media + L"\\catalogue", L"catalogue-medium-on-7-sp1-x64.txt",
       {L"{245A10EB-73E0-3D18-A973-78CA74BB1B81}", L"{F99FC179-EA67-4BBC-8955-BDDA0CB94B88}",
        L"{0F9E8D7C-6B5A-4938-A271-605F4E3D2C1B}", L"{A161B83D-E67D-4D65-BD58-9DEB44A52EA0}"}},
      {media + L"\\generic", L"generic-medium-on-7-sp1-x64.txt",
       {L"{9EA54AC1-EC92-4386-BE5F-EE3E7BBE915F}", L"{8E3D7F4A-2B61-4C9E-A0D5-61F2C7B83E22}",
        L"{E3E3C20D-CE0D-47EE-A651-1F6C16FB563D}", L"{FFF82539-4ECE-40D0-A36C-D8619A29D40A}"}},
      {media + L"\\restart", L"restart-medium-on-7-sp1-x64.txt",
       {L"{A79E8474-A0CF-4DC5-9AD2-33148AA78A93}", L"{5D65979C-5972-4F50-97A9-861881ACF0E0}"}, true},
  };
  const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const Text kState = L"Software\\Ostra\\Setup Wrapper";
  auto forgetResume = [&] {
    for (const wchar_t* name : {L"OstraPrerequisite", L"RestartFlag"}) {
      os::Registry().DeleteValue(os::Hive::CurrentUser, kRun, name, os::RegView::Default);
    }
    for (const wchar_t* name : {L"ResumeWrittenAt", L"ResumeRestartedFor"}) {
      os::Registry().DeleteValue(os::Hive::CurrentUser, kState, name, os::RegView::Default);
    }
  };
  // Command lines as they read on Windows 7: the medium in C:\Medium\, and Windows'
  // folder under its name there (Wine names it C:\windows).
  const std::string folder = os::sim::ToUtf8(medium_) + "\\";
  const std::string windows = os::sim::ToUtf8(os::Files().GetWindowsDirectory()) + "\\";
  auto place = [&](const std::string& command) {
    return Replaced(Replaced(command, folder, "C:\\Medium\\"), windows, "C:\\Windows\\");
  };
  for (const HeldMedium& c : cases) {
    SCOPED_TRACE(os::sim::ToUtf8(c.expectation));
    for (const Text& code : c.productCodes) Uninstall(code);
    forgetResume();
    DeleteFolderTree(medium_);
    ASSERT_NO_FATAL_FAILURE(CopyTree(c.folder, medium_));
    ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SETUP_PROGRAM, medium_ + L"\\Setup.exe", false));
    // The Run key exists, as on Windows; the system's restart command only records.
    os::Registry().CreateKey(os::Hive::CurrentUser, kRun, os::RegView::Default);
    const Text shutdownRecord = medium_ + L"\\shutdown.record";
    std::optional<ShutdownStandIn> shutdown(std::in_place, kFixtures, medium_, shutdownRecord);

    RunSilently(L"Setup.exe");
    shutdown.reset();

    ASSERT_TRUE(record_.is_object()) << "a run record that parses";
    EXPECT_EQ(record_["exitCode"], exitCode_) << "the record has the process's exit code";
    EXPECT_EQ(WhatTheRunDid(record_, place), ExpectedLines(Text(RUVUVARA_MEDIA_EXPECTATIONS) + L"\\" + c.expectation));
    EXPECT_EQ(FileExists(shutdownRecord), c.restarts) << "the restart command ran only where the lines show it";
    for (const Text& code : c.productCodes) Uninstall(code);
    forgetResume();
  }
}

}  // namespace
