// What setup hands msiexec for the product's properties, on the real system (Wine on
// the build machine). Wine's own msiexec misreads an empty quoted value, so a stand-in
// takes the place of the system's msiexec.exe for this test: it records its command
// line and hands the property text to MsiInstallProductW unchanged, as Windows'
// msiexec does. The package records both properties. This program swaps a system file,
// so it runs alone.
#include <gtest/gtest.h>

#include <string>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kProductCode = L"{CA7061AC-B938-44C6-8286-78DB40FEE278}";
const Text kRecords = L"SOFTWARE\\Ruvuvara\\PropertyPackage";
const Text kWineOverrides = L"Software\\Wine\\DllOverrides";

class MsiexecArgumentsOnWindows : public testing::Test {
 protected:
  MsiexecArgumentsOnWindows() : use_(platform_) {
    medium_ = os::Files().GetTempPath(260).first + L"ruvuvara-msiexec-" + std::to_wstring(os::System().GetTickCount());
    os::Files().CreateDirectory(medium_);
    msiexec_ = os::Files().GetSystemDirectory() + L"\\msiexec.exe";
    Uninstall();
  }

  ~MsiexecArgumentsOnWindows() override {
    PutBackSystemMsiexec();
    Uninstall();
    os::Processes().SetEnvironmentVariable(L"MSIEXEC_STAND_IN_RECORD", std::nullopt);
    DeleteFolderTree(medium_);
    os::Files().RemoveDirectory(medium_);
  }

  // The stand-in in the system's place; Wine runs a program file of the system folder
  // as its own built-in one unless told to take the file.
  void UseStandIn() {
    ASSERT_TRUE(os::Files().CopyFile(msiexec_, medium_ + L"\\system-msiexec.exe", false));
    swapped_ = true;
    ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\msiexec_stand_in.exe", msiexec_, false));
    ASSERT_TRUE(os::Registry().SetValue(os::Hive::CurrentUser, kWineOverrides, L"msiexec.exe", TextValue(L"native"),
                                        os::RegView::Default));
  }

  void PutBackSystemMsiexec() {
    if (!swapped_) return;
    os::Registry().DeleteValue(os::Hive::CurrentUser, kWineOverrides, L"msiexec.exe", os::RegView::Default);
    EXPECT_TRUE(os::Files().CopyFile(medium_ + L"\\system-msiexec.exe", msiexec_, false));
    swapped_ = false;
  }

  static void Uninstall() {
    if (os::Installer().QueryProductState(kProductCode) != os::kInstallStateDefault) return;
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"msiexec.exe /x " + kProductCode + L" /qn", true, exitCode, false);
  }

  static Text Recorded(const Text& name) {
    auto value = os::Registry().QueryValue(os::Hive::LocalMachine, kRecords, name, os::RegView::Key64);
    return value ? TextOf(*value) : L"(none)";
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text medium_, msiexec_;
  bool swapped_ = false;
};

TEST_F(MsiexecArgumentsOnWindows, AnEmptyPropertyValueReachesThePackageEmptyAndTheNextPropertyKeepsItsOwn) {
  ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SETUP_PROGRAM, medium_ + L"\\Setup.exe", false));
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\property_package.msi", medium_ + L"\\property_package.msi", false));
  {
    auto xml = os::Files().OpenForAppend(medium_ + L"\\ruvuvara.xml");
    ASSERT_TRUE(xml);
    const std::string text =
        "<Prerequisites><Product><DisplayName>Ruvuvara Properties</DisplayName>"
        "<InstallationPath>property_package.msi</InstallationPath></Product></Prerequisites>";
    xml->Append(std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  const Text record = medium_ + L"\\msiexec-command-line.txt";
  os::Processes().SetEnvironmentVariable(L"MSIEXEC_STAND_IN_RECORD", record);
  UseStandIn();
  // As typed: Setup.exe /s PROPA="" PROPB=x.
  std::uint32_t exitCode = kNoExitCode;
  RunProcess(L"\"" + medium_ + L"\\Setup.exe\" /s PROPA=\"\" PROPB=x", true, exitCode, false);
  PutBackSystemMsiexec();

  EXPECT_EQ(exitCode, 0u);
  auto bytes = os::Files().ReadAll(record);
  ASSERT_TRUE(bytes) << "setup started msiexec";
  std::string commandLine(bytes->begin(), bytes->end());
  const std::string kProperties = " /quiet PROPA=\"\" PROPB=x";
  EXPECT_EQ(commandLine.substr(commandLine.size() - std::min(commandLine.size(), kProperties.size())), kProperties)
      << commandLine;
  EXPECT_EQ(Recorded(L"PropA"), L"<>");
  EXPECT_EQ(Recorded(L"PropB"), L"<x>");
}

}  // namespace
