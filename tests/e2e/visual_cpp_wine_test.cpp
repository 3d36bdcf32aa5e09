// The Visual C++ run-time members against the system's Windows Installer (Wine on the
// build machine). A stand-in package built by wixl carries a run-time's real product
// code; once msiexec has installed it the member counts the run-time as installed, and
// once it is removed again as missing. A stand-in is only ever removed by its own name,
// so that a real run-time on the machine stays untouched.
#include <gtest/gtest.h>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/process_launcher.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;

// Mirrored in fixtures/CMakeLists.txt.
struct StandIn {
  const wchar_t* identifier;  // the member
  const wchar_t* file;        // in the fixtures folder
  const wchar_t* name;        // its product name
  const wchar_t* productCode;
};
const StandIn kVc2008Redist = {L"vc2008_redist", L"vc2008_redist_stand_in.msi", L"Ruvuvara Stand-in VC 2008 Runtime",
                               L"{FF66E9F6-83E7-3A3E-AF14-8DE9A809A6A4}"};
const StandIn kVc2010X64Redist = {L"vc2010_x64_redist", L"vc2010_x64_redist_stand_in.msi",
                                  L"Ruvuvara Stand-in VC 2010 x64 Runtime", L"{1D8E6291-B0D5-35EC-8441-6616F567A0F7}"};
// The member writes this code in lower case; the package carries it in upper case.
const StandIn kVc2005X64Redist = {L"vc2005_x64_redist", L"vc2005_x64_redist_stand_in.msi",
                                  L"Ruvuvara Stand-in VC 2005 x64 Runtime", L"{6CE5BAE9-D3CA-4B99-891A-1DC6C118A5FC}"};

class VisualCppOnWindows : public testing::Test {
 protected:
  VisualCppOnWindows() : use_(platform_) {}

  ~VisualCppOnWindows() override {
    for (const StandIn* standIn : {&kVc2008Redist, &kVc2010X64Redist, &kVc2005X64Redist}) RemoveStandIn(*standIn);
  }

  static std::uint32_t Msiexec(const Text& arguments) {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"msiexec.exe " + arguments, true, exitCode, false);
    return exitCode;
  }

  static bool ProductInstalled(const Text& productCode) {
    return os::Installer().QueryProductState(productCode) == os::kInstallStateDefault;
  }

  static bool StandInInstalled(const StandIn& standIn) {
    Text name;
    return ProductInstalled(standIn.productCode) &&
           os::Installer().GetProductInfo(standIn.productCode, L"ProductName", name) == 0 && name == standIn.name;
  }

  static void RemoveStandIn(const StandIn& standIn) {
    if (StandInInstalled(standIn)) Msiexec(Text(L"/x ") + standIn.productCode + L" /qn");
  }

  // Missing, installed by msiexec, found; removed by msiexec, missing again.
  static void CheckFoundWhileInstalled(const StandIn& standIn) {
    RemoveStandIn(standIn);  // what an earlier, interrupted run left
    if (ProductInstalled(standIn.productCode)) {
      GTEST_SKIP() << "the real run-time " << os::sim::ToUtf8(standIn.productCode) << " is installed";
    }
    auto member = CreatePrerequisite(standIn.identifier);
    EXPECT_FALSE(member->IsInstalled());

    ASSERT_EQ(Msiexec(L"/i \"" + kFixtures + L"\\" + standIn.file + L"\" /qn"), 0u);
    ASSERT_TRUE(StandInInstalled(standIn));
    EXPECT_TRUE(member->IsInstalled());

    EXPECT_EQ(Msiexec(Text(L"/x ") + standIn.productCode + L" /qn"), 0u);
    EXPECT_FALSE(member->IsInstalled());
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
};

TEST_F(VisualCppOnWindows, TheRuntimeFoundByTheFirstOfItsEightCodes) { CheckFoundWhileInstalled(kVc2008Redist); }

// The machine is x64, so the 64-bit members ask the Windows Installer.
TEST_F(VisualCppOnWindows, A64BitRuntimeOnAnX64Machine) { CheckFoundWhileInstalled(kVc2010X64Redist); }

TEST_F(VisualCppOnWindows, AProductCodeWrittenInLowerCase) { CheckFoundWhileInstalled(kVc2005X64Redist); }

}  // namespace
