// The Windows side of the contract tests: the real port on the running system (Wine on
// the build machine), with the fixture programs and package built beside the tests.
#include <windows.h>

#include "contract_environment.h"
#include "contract_package.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"

namespace {

const os::Text kFixtures = RUVUVARA_FIXTURE_DIR;

class Win32ContractEnvironment : public ContractEnvironment {
 public:
  ~Win32ContractEnvironment() override {
    os::ScopedPlatform use(platform_);
    for (const auto& folder : scratch_) {
      DeleteFolderTree(folder);
      platform_.Files().RemoveDirectory(folder);
    }
  }

  os::IPlatform& Platform() override { return platform_; }

  os::Text NewScratchFolder() override {
    auto [temp, length] = platform_.Files().GetTempPath(260);
    os::Text folder = temp + L"ruvuvara-contract-" + std::to_wstring(platform_.System().GetTickCount()) + L"-" +
                      std::to_wstring(scratch_.size());
    platform_.Files().CreateDirectory(folder);
    scratch_.push_back(folder);
    return folder + L"\\";
  }

  void PlaceRecorder(const os::Text& path, std::uint32_t) override {
    platform_.Files().CopyFile(kFixtures + L"\\recorder.exe", path, false);
  }

  void PlaceRelauncher(const os::Text& path, std::uint32_t, std::uint32_t, const os::Text&) override {
    platform_.Files().CopyFile(kFixtures + L"\\relauncher.exe", path, false);
  }

  // The relauncher's child is the sleeper.
  void PlaceSleeper(const os::Text& path, std::uint32_t, const os::Text&) override {
    platform_.Files().CopyFile(kFixtures + L"\\relauncher.exe", path, false);
  }

  void HoldMutexElsewhere(const os::Text& name, std::uint32_t milliseconds) override {
    const os::Text ready = NewScratchFolder() + L"holding.txt";
    std::uint32_t ignored = 0;
    RunProcess(L"\"" + kFixtures + L"\\mutex_holder.exe\" " + name + L" " + std::to_wstring(milliseconds) + L" \"" +
                   ready + L"\"",
               false, ignored, false);
    for (int waited = 0; waited < 200 && !FileExists(ready); ++waited) platform_.System().Sleep(50);
  }

  RecordedStart Recorded(const os::Text& recordFile) override {
    RecordedStart recorded;
    auto bytes = platform_.Files().ReadAll(recordFile);
    if (!bytes) return recorded;
    os::Text text = os::sim::FromUtf8(std::string(bytes->begin(), bytes->end()));
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(L'\n', start);
      if (end == os::Text::npos) end = text.size();
      os::Text line = text.substr(start, end - start);
      if (line.rfind(L"commandline=", 0) == 0) recorded.commandLine = line.substr(12);
      if (line.rfind(L"cwd=", 0) == 0) recorded.workingFolder = line.substr(4);
      if (line.rfind(L"env=", 0) == 0) recorded.environment.push_back(line.substr(4));
      start = end + 1;
    }
    return recorded;
  }

  os::Text ContractPackage() override { return kFixtures + L"\\contract_package.msi"; }
  os::Text InstalledVersionedDll() override { return L"C:\\Program Files\\RuvuvaraContract\\versioned.dll"; }
  // The recording program is built without a version resource.
  os::Text UnversionedFile() override { return kFixtures + L"\\recorder.exe"; }

  void SetWriteTime(const os::Text& path, std::uint64_t fileTime) override {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
  }

 private:
  os::win32::Win32Platform platform_;
  std::vector<os::Text> scratch_;
};

}  // namespace

std::unique_ptr<ContractEnvironment> MakeContractEnvironment() {
  return std::make_unique<Win32ContractEnvironment>();
}
