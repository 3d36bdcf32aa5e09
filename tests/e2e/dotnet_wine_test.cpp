// The .NET Framework members on the real system (Wine on the build machine): detection
// through the system's registry once a stand-in package built by wixl has written the
// framework's setup key, a member installing its package through the system's Windows
// Installer, the Windows feature command reaching the system's dism.exe by its full
// path, and the imaging-component text of setup's real string table. A medium in the
// temporary folder holds the probe that runs one member as setup would; what a test
// installed or replaced is put back.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kWineOverrides = L"Software\\Wine\\DllOverrides";

// The stand-in packages (tests/fixtures/dotnet_package.wxs, codes as in
// tests/fixtures/CMakeLists.txt).
struct StandIn {
  const wchar_t* file;
  const wchar_t* productCode;
  const wchar_t* key;
};
const StandIn kDotNet11 = {L"dotnet11_stand_in.msi", L"{F5A64C24-7D74-4C7D-B87F-43B4E5105B5D}",
                           L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322"};
const StandIn kDotNet35 = {L"dotnet35_stand_in.msi", L"{AE86DF2A-E711-40DD-9A26-76C5E8C749D5}",
                           L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5"};

class DotNetOnWindows : public testing::Test {
 protected:
  DotNetOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    medium_ = temp + L"ruvuvara-dotnet-" + std::to_wstring(os::System().GetTickCount());
    for (const Text& folder : {medium_, medium_ + L"\\prerequisites", medium_ + L"\\prerequisites\\dotnet11"}) {
      os::Files().CreateDirectory(folder);
    }
    probe_ = medium_ + L"\\catalogue_probe.exe";
    EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\catalogue_probe.exe", probe_, false));
    WriteFile(medium_ + L"\\ruvuvara.ini",
              "[Product]\r\nDisplayName=Ruvuvara DotNet\r\nPrerequisiteRelativePath=prerequisites\\\r\n"
              "CommonFolderRelativePath=common\\\r\n");
    for (const StandIn* standIn : {&kDotNet11, &kDotNet35}) Uninstall(standIn->productCode);  // an earlier run's
  }

  ~DotNetOnWindows() override {
    for (const StandIn* standIn : {&kDotNet11, &kDotNet35}) Uninstall(standIn->productCode);
    os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", std::nullopt);
    if (!dismOriginal_.empty()) {
      os::Files().CopyFile(dismOriginal_, SystemDism(), false);
      os::Registry().DeleteValue(os::Hive::CurrentUser, kWineOverrides, L"dism.exe", os::RegView::Default);
    }
    DeleteFolderTree(medium_);
    os::Files().RemoveDirectory(medium_);
  }

  static Text SystemDism() { return os::Files().GetSystemDirectory() + L"\\dism.exe"; }

  static void WriteFile(const Text& path, const std::string& content) {
    os::Files().DeleteFile(path);
    auto file = os::Files().OpenForAppend(path);
    ASSERT_TRUE(file);
    file->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
  }

  static std::string ReadFile(const Text& path) {
    auto bytes = os::Files().ReadAll(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  static std::uint32_t Msiexec(const Text& arguments) {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"msiexec.exe " + arguments, true, exitCode, false);
    return exitCode;
  }

  static void Uninstall(const Text& productCode) {
    if (os::Installer().QueryProductState(productCode) == os::kInstallStateDefault) {
      Msiexec(L"/x " + productCode + L" /qn");
    }
  }

  static bool Installed(const Text& identifier) { return CreatePrerequisite(identifier)->IsInstalled(); }

  // Runs the probe from the medium (its folder is the working folder) with
  // `arguments`; gives its exit code and the text it reported.
  std::pair<std::uint32_t, std::string> Probe(const Text& arguments) {
    os::Files().DeleteFile(medium_ + L"\\catalogue_probe.txt");
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"\"" + probe_ + L"\" " + arguments, true, exitCode, true);
    return {exitCode, ReadFile(medium_ + L"\\catalogue_probe.txt")};
  }

  // The command line a recorder got, from its record.
  static std::string RecordedCommandLine(const Text& record) {
    std::string text = ReadFile(record);
    std::size_t start = text.find("commandline=");
    if (start == std::string::npos) return {};
    start += 12;
    return text.substr(start, text.find('\n', start) - start);
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text medium_, probe_;
  Text dismOriginal_;  // set while the system's dism.exe is replaced
};

TEST_F(DotNetOnWindows, Framework35IsFoundOnceItsSetupKeyIsWritten) {
  ASSERT_FALSE(LocalMachineKeyExists(kDotNet35.key)) << "the test prefix must not hold .NET 3.5";
  const wchar_t* members[] = {L"dotnet35", L"dotnet35_detect_only", L"dotnet35_sp1", L"dotnet35_sp1_detect_only"};
  for (const wchar_t* identifier : members) EXPECT_FALSE(Installed(identifier)) << os::sim::ToUtf8(identifier);

  ASSERT_EQ(Msiexec(L"/i \"" + kFixtures + L"\\" + kDotNet35.file + L"\" /qn"), 0u);
  for (const wchar_t* identifier : members) EXPECT_TRUE(Installed(identifier)) << os::sim::ToUtf8(identifier);

  Uninstall(kDotNet35.productCode);
  for (const wchar_t* identifier : members) EXPECT_FALSE(Installed(identifier)) << os::sim::ToUtf8(identifier);
}

// Interactively the package is installed in-process, silently through msiexec /quiet.
TEST_F(DotNetOnWindows, Framework11InstallsItsPackageInBothModes) {
  ASSERT_FALSE(Installed(L"dotnet11")) << "the test prefix must not hold .NET 1.1";
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\" + kDotNet11.file,
                                   medium_ + L"\\prerequisites\\dotnet11\\netfx.msi", false));
  for (const wchar_t* operation : {L"install", L"install-silently"}) {
    Uninstall(kDotNet11.productCode);
    EXPECT_EQ(Probe(L"dotnet11 installed").first, 1u) << os::sim::ToUtf8(operation);
    auto [exitCode, text] = Probe(Text(L"dotnet11 ") + operation);
    EXPECT_EQ(exitCode, 0u) << os::sim::ToUtf8(operation) << ": " << text;
    EXPECT_TRUE(Installed(L"dotnet11")) << os::sim::ToUtf8(operation);
    EXPECT_EQ(Probe(L"dotnet11 installed").first, 0u) << os::sim::ToUtf8(operation);
  }
  auto uiLevel = os::Registry().QueryValue(os::Hive::LocalMachine, kDotNet11.key, L"UILevel", os::RegView::Default);
  ASSERT_TRUE(uiLevel);
  EXPECT_EQ(uiLevel->data, TextValue(L"2").data) << "the silent installation showed no window";
}

TEST_F(DotNetOnWindows, TheFeatureCommandRunsTheSystemsDismByItsFullPath) {
  auto version = os::System().GetVersion();
  ASSERT_TRUE(version);
  if (!(version->major >= 6 && version->minor >= 1)) GTEST_SKIP() << "the prefix reports no Windows 6.1";
  auto windir = os::Processes().GetEnvironmentVariable(L"windir");
  ASSERT_TRUE(windir);
  const Text record = medium_ + L"\\dism.record";
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", record);

  // A dism.exe beside the probe, in its working folder, is never the one that runs.
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium_ + L"\\dism.exe", false));
  auto [exitCode, text] = Probe(L"dotnet35_sp1 install-silently");
  EXPECT_EQ(exitCode, 0u) << text;
  EXPECT_FALSE(FileExists(record)) << "the planted dism.exe ran";

  // The recording program in place of the system's dism.exe shows what that one gets.
  dismOriginal_ = medium_ + L"\\dism.original";
  ASSERT_TRUE(os::Files().CopyFile(SystemDism(), dismOriginal_, false));
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", SystemDism(), false));
  // Wine prefers its built-in programs in the system folder unless told otherwise.
  os::Registry().CreateKey(os::Hive::CurrentUser, kWineOverrides, os::RegView::Default);
  os::Registry().SetValue(os::Hive::CurrentUser, kWineOverrides, L"dism.exe", TextValue(L"native"),
                          os::RegView::Default);
  std::tie(exitCode, text) = Probe(L"dotnet35_sp1 install");
  EXPECT_EQ(exitCode, 0u) << text;
  const Text command = *windir + L"\\System32\\dism.exe  /Online  /Enable-Feature  /FeatureName:NetFx3  /norestart";
  EXPECT_EQ(RecordedCommandLine(record), os::sim::ToUtf8(command));
}

TEST_F(DotNetOnWindows, SetupsStringTableHoldsTheImagingComponentText) {
  auto [exitCode, text] = Probe(L"text 2010");
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(text,
            "When installed on Windows XP or Windows Server 2003, .NET 4.0 also requires WIC on the target machine. "
            "Copy the 'wic_x64_enu.exe' and 'wic_x86_enu.exe' files to the '..\\prerequisites\\dotnet40\\' folder. "
            "When the files are present, the installer will continue installing WIC and then .NET 4.0 Framework.");
}

}  // namespace
