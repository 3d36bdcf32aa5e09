// The Java run-time and VIX members on the real system (Wine on the build machine). A
// medium in the temporary folder holds the probe that runs one member as setup would,
// its ruvuvara.ini and the installers in their prerequisite folders:
// - the Java member finds a stand-in installer in JRE1.6\, runs it silently, reads the
//   run-time it registered and publishes its home as the machine variable JREPATH;
// - the VIX member installs a stand-in package carrying its real product code through
//   the system's msiexec, after which the system reports the product installed.
// The probe, the stand-in and this test are 64-bit programs and so share one registry
// view. What a test registered or installed is put back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "java_stand_in.h"
#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;
const Text kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const Text kJavaSoftKey = L"SOFTWARE\\JavaSoft";
constexpr std::uint32_t kNotInstalled = 1;

// A registry value as it was before a test, put back by Restore.
class SavedValue {
 public:
  SavedValue(Text key, Text name)
      : key_(std::move(key)), name_(std::move(name)),
        value_(os::Registry().QueryValue(os::Hive::LocalMachine, key_, name_, os::RegView::Default)) {}
  void Restore() const {
    if (value_) {
      os::Registry().SetValue(os::Hive::LocalMachine, key_, name_, *value_, os::RegView::Default);
    } else {
      os::Registry().DeleteValue(os::Hive::LocalMachine, key_, name_, os::RegView::Default);
    }
  }

 private:
  Text key_, name_;
  std::optional<os::RegValue> value_;
};

class JavaRuntimeOnWindows : public testing::Test {
 protected:
  JavaRuntimeOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    medium_ = temp + L"ruvuvara-java-" + std::to_wstring(os::System().GetTickCount());
    for (const Text& folder : {medium_, medium_ + L"\\prerequisites"}) os::Files().CreateDirectory(folder);
    probe_ = medium_ + L"\\catalogue_probe.exe";
    EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\catalogue_probe.exe", probe_, false));
    WriteFile(medium_ + L"\\ruvuvara.ini",
              "[Product]\r\nDisplayName=Ruvuvara Java\r\nPrerequisiteRelativePath=prerequisites\\\r\n"
              "CommonFolderRelativePath=common\\\r\n");
    Uninstall(java_stand_in::kVixProductCode);  // an earlier, interrupted run's
  }

  ~JavaRuntimeOnWindows() override {
    Uninstall(java_stand_in::kVixProductCode);
    jrepath_.Restore();
    currentVersion_.Restore();
    javaHome_.Restore();
    // Keys the test created go again; a key that was there before keeps its place.
    auto& registry = os::Registry();
    if (!versionKeyExisted_) registry.DeleteKey(os::Hive::LocalMachine, java_stand_in::kVersionKey, os::RegView::Default);
    if (!javaKeyExisted_) registry.DeleteKey(os::Hive::LocalMachine, java_stand_in::kJavaKey, os::RegView::Default);
    if (!javaSoftKeyExisted_) registry.DeleteKey(os::Hive::LocalMachine, kJavaSoftKey, os::RegView::Default);
    DeleteFolderTree(medium_);
    os::Files().RemoveDirectory(medium_);
  }

  static bool KeyExists(const Text& key) {
    return os::Registry().KeyExists(os::Hive::LocalMachine, key, os::RegView::Default);
  }

  void WriteFile(const Text& path, const std::string& content) {
    auto file = os::Files().OpenForAppend(path);
    ASSERT_TRUE(file);
    file->Append(std::vector<std::uint8_t>(content.begin(), content.end()));
  }

  std::string ReadText(const Text& path) {
    auto bytes = os::Files().ReadAll(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // Runs the probe: the member's answer or operation, as its exit code.
  std::uint32_t Probe(const Text& identifier, const Text& operation) {
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"\"" + probe_ + L"\" " + identifier + L" " + operation, true, exitCode, false);
    return exitCode;
  }

  static void Uninstall(const Text& productCode) {
    if (os::Installer().QueryProductState(productCode) != os::kInstallStateDefault) return;
    std::uint32_t exitCode = kNoExitCode;
    RunProcess(L"msiexec.exe /x " + productCode + L" /qn", true, exitCode, false);
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  Text medium_, probe_;
  const bool javaSoftKeyExisted_ = KeyExists(kJavaSoftKey);
  const bool javaKeyExisted_ = KeyExists(java_stand_in::kJavaKey);
  const bool versionKeyExisted_ = KeyExists(java_stand_in::kVersionKey);
  const SavedValue currentVersion_{java_stand_in::kJavaKey, L"CurrentVersion"};
  const SavedValue javaHome_{java_stand_in::kVersionKey, L"JavaHome"};
  const SavedValue jrepath_{kEnvironmentKey, L"JREPATH"};
};

TEST_F(JavaRuntimeOnWindows, TheInstalledRuntimeIsDetectedAndItsHomePublishedAsJrepath) {
  ASSERT_FALSE(KeyExists(java_stand_in::kJavaKey)) << "this prefix already has a Java run-time";
  const Text installer = medium_ + L"\\prerequisites\\JRE1.6\\jre-6u20-windows-x64.exe";
  os::Files().CreateDirectory(medium_ + L"\\prerequisites\\JRE1.6");
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\java_installer_stand_in.exe", installer, false));
  ASSERT_EQ(Probe(L"jre1.6", L"installed"), kNotInstalled);

  ASSERT_EQ(Probe(L"jre1.6", L"install-silently"), 0u) << ReadText(medium_ + L"\\catalogue_probe.txt");

  EXPECT_EQ(ReadText(installer + L".ran"), "\"" + os::sim::ToUtf8(installer) + "\" /s /v");
  EXPECT_EQ(Probe(L"jre1.6", L"installed"), 0u);
  EXPECT_EQ(Probe(L"jre1.7", L"installed"), kNotInstalled);
  auto jrepath = os::Registry().QueryValue(os::Hive::LocalMachine, kEnvironmentKey, L"JREPATH", os::RegView::Default);
  ASSERT_TRUE(jrepath.has_value()) << "JREPATH was written";
  EXPECT_EQ(jrepath->type, os::kRegSz);
  EXPECT_EQ(jrepath->data, TextValue(java_stand_in::kJavaHome).data) << "the home folder with its terminating zero";
}

TEST_F(JavaRuntimeOnWindows, VixIsDetectedByItsProductCodeOnceTheSystemsMsiexecInstalledItsPackage) {
  const Text folder = medium_ + L"\\prerequisites\\VMware-vix-1.8.1-207905";
  os::Files().CreateDirectory(folder);
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\" + java_stand_in::kVixPackage, folder + L"\\VMware_VIX.msi", false));
  ASSERT_EQ(Probe(L"vix", L"installed"), kNotInstalled);

  ASSERT_EQ(Probe(L"vix", L"install-silently"), 0u) << ReadText(medium_ + L"\\catalogue_probe.txt");

  EXPECT_EQ(os::Installer().QueryProductState(java_stand_in::kVixProductCode), os::kInstallStateDefault);
  EXPECT_EQ(Probe(L"vix", L"installed"), 0u);
}

}  // namespace
