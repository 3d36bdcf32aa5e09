// The simulated side of the contract tests: a machine shaped like the Wine prefix the
// Windows side runs in (Windows 7 SP1, x64, a 64-bit test process).
#include <fcntl.h>
#include <sys/stat.h>

#include "contract_environment.h"
#include "contract_package.h"
#include "os/sim/machine.h"
#include "os/sim/text.h"
#include "string_table_data.h"

namespace {

const os::Text kInstalledDll = L"C:\\Program Files\\RuvuvaraContract\\versioned.dll";

class SimContractEnvironment : public ContractEnvironment {
 public:
  SimContractEnvironment() {
    machine_.WithWindows("7-sp1").WithArchitecture(os::kArchitectureAmd64, true);
    machine_.WithStringTable(SetupStringTable());
    machine_.WithFileVersion(machine_.SystemFolder() + L"\\msxml6.dll", L"6.30.7601.17514");
    machine_.WithFile(L"C:\\Tests\\contract_package.msi").WithFile(L"C:\\Tests\\plain.txt", "no version");
    // msiexec installs the contract package, and removes it again by its product code.
    os::sim::Program msiexec;
    msiexec.effects.push_back([](os::sim::Machine& m) {
      if (m.started.back().start.commandLine.find(L"/i ") == os::Text::npos) return;
      m.WithProduct({kContractProductCode, os::kInstallStateDefault, kContractVersion, kContractUpgradeCode,
                     L"Ruvuvara Contract Package"});
      m.WithFileVersion(kInstalledDll, L"1.2.3.4");
    });
    os::sim::Package package;
    package.effects = msiexec.effects;
    msiexec.effects.push_back([](os::sim::Machine& m) {
      const os::Text& line = m.started.back().start.commandLine;
      if (line.find(L"/x ") == os::Text::npos || line.find(kContractProductCode) == os::Text::npos) return;
      m.products.erase(os::sim::Lower(kContractProductCode));
      m.fileVersions.erase(os::sim::Lower(kInstalledDll));
      m.Files().DeleteFile(kInstalledDll);
    });
    machine_.WithProgram(machine_.SystemFolder() + L"\\msiexec.exe", msiexec);
    machine_.WithPackage(L"C:\\Tests\\contract_package.msi", package);
  }

  os::IPlatform& Platform() override { return machine_; }

  os::Text NewScratchFolder() override {
    os::Text folder = machine_.tempPath + L"contract" + std::to_wstring(++folders_);
    machine_.Files().CreateDirectory(folder);
    return folder + L"\\";
  }

  void PlaceRecorder(const os::Text& path, std::uint32_t exitCode) override {
    machine_.WithFile(path, "recorder");
    os::sim::Program recorder;
    recorder.exitCode = exitCode;
    machine_.WithProgram(path, recorder);
  }

  void PlaceRelauncher(const os::Text& path, std::uint32_t exitCode, std::uint32_t childMilliseconds,
                       const os::Text& markerFile) override {
    os::sim::Program parent;
    parent.exitCode = exitCode;
    parent.child = path + L".child.exe";
    os::sim::Program child;
    child.runMilliseconds = childMilliseconds;
    child.effects = {[markerFile](os::sim::Machine& m) { m.WithFile(markerFile, "done"); }};
    machine_.WithProgram(path, parent).WithProgram(parent.child, child);
  }

  void PlaceSleeper(const os::Text& path, std::uint32_t milliseconds, const os::Text& markerFile) override {
    os::sim::Program sleeper;
    sleeper.runMilliseconds = milliseconds;
    sleeper.effects = {[markerFile](os::sim::Machine& m) { m.WithFile(markerFile, "done"); }};
    machine_.WithProgram(path, sleeper);
  }

  void HoldMutexElsewhere(const os::Text& name, std::uint32_t milliseconds) override {
    machine_.mutexesHeldUntil[name] = machine_.elapsedMilliseconds + milliseconds;
  }

  RecordedStart Recorded(const os::Text& recordFile) override {
    for (auto it = machine_.started.rbegin(); it != machine_.started.rend(); ++it) {
      const os::ProcessStart& start = it->start;
      if (start.commandLine.find(recordFile) == os::Text::npos) continue;
      return {start.commandLine, start.workingFolder.value_or(L""),
              start.environment.value_or(machine_.environment)};
    }
    return {};
  }

  os::Text ContractPackage() override { return L"C:\\Tests\\contract_package.msi"; }
  os::Text InstalledVersionedDll() override { return kInstalledDll; }
  os::Text UnversionedFile() override { return L"C:\\Tests\\plain.txt"; }

  void SetWriteTime(const os::Text& path, std::uint64_t fileTime) override {
    constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    const std::uint64_t since1970 = fileTime - kUnixEpochAsFileTime;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(since1970 / 10000000u), static_cast<long>(since1970 % 10000000u * 100u)}};
    ::utimensat(AT_FDCWD, machine_.HostPath(path).c_str(), times, 0);
  }

 private:
  os::sim::Machine machine_;
  int folders_ = 0;
};

}  // namespace

std::unique_ptr<ContractEnvironment> MakeContractEnvironment() {
  return std::make_unique<SimContractEnvironment>();
}
