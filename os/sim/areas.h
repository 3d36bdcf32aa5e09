// The area objects of the simulated machine; each serves one interface of the port
// from the machine's state. Internal to os/sim.
#pragma once

#include "os/sim/machine.h"

namespace os::sim {

class Machine::SimRegistry : public IRegistry {
 public:
  explicit SimRegistry(Machine& m) : m_(m) {}
  bool KeyExists(Hive hive, const Text& subKey, RegView view) override;
  bool CreateKey(Hive hive, const Text& subKey, RegView view) override;
  std::optional<RegValue> QueryValue(Hive hive, const Text& subKey, const Text& name,
                                     RegView view) override;
  bool SetValue(Hive hive, const Text& subKey, const Text& name, const RegValue& value,
                RegView view) override;
  bool DeleteValue(Hive hive, const Text& subKey, const Text& name, RegView view) override;
  bool DeleteKey(Hive hive, const Text& subKey, RegView view) override;

 private:
  RegistryKey* Find(Hive hive, const Text& subKey, RegView view);
  Machine& m_;
};

class Machine::SimFiles : public IFileSystem {
 public:
  explicit SimFiles(Machine& m) : m_(m) {}
  FileAttributes GetAttributes(const Text& path) override;
  std::vector<FoundFile> Find(const Text& pattern) override;
  std::unique_ptr<IOpenFile> OpenForAppend(const Text& path) override;
  std::unique_ptr<IOpenFile> OpenForReading(const Text& path) override;
  std::unique_ptr<IOpenFile> CreateShared(const Text& path) override;
  std::optional<FileStamp> GetStamp(const Text& path) override;
  std::optional<std::vector<std::uint8_t>> ReadAll(const Text& path) override;
  std::optional<std::array<std::uint8_t, 32>> Sha256(const Text& path) override;
  std::unique_ptr<IHeldFile> HoldForReading(const Text& path) override;
  bool CopyFile(const Text& from, const Text& to, bool failIfExists) override;
  bool MoveFile(const Text& from, const Text& to, bool replaceExisting) override;
  bool DeleteFile(const Text& path) override;
  bool CreateDirectory(const Text& path) override;
  bool RemoveDirectory(const Text& path) override;
  std::pair<Text, std::uint32_t> GetTempPath(std::uint32_t capacity) override;
  Text GetSystemDirectory() override;
  Text GetWindowsDirectory() override;
  Text GetModuleFileName(std::uint32_t capacity) override;
  std::uint32_t GetDriveType(const Text& root) override;
  std::optional<bool> DisableRedirection(std::uintptr_t& token) override;
  void RevertRedirection(std::uintptr_t token) override;

 private:
  Machine& m_;
};

class Machine::SimProcesses : public IProcesses {
 public:
  explicit SimProcesses(Machine& m) : m_(m) {}
  std::unique_ptr<IRunningProcess> Start(const ProcessStart& start) override;
  std::unique_ptr<IRunningProcess> Open(std::uint32_t id) override;
  std::uint32_t LastStartError() override { return lastStartError_; }
  Text ErrorText(std::uint32_t code) override;
  bool MutexExists(const Text& name) override;
  Text GetCommandLine() override;
  std::vector<Text> GetEnvironmentStrings() override;
  std::optional<Text> GetEnvironmentVariable(const Text& name) override;
  bool SetEnvironmentVariable(const Text& name, const std::optional<Text>& value) override;
  [[noreturn]] void ExitProcess(std::uint32_t exitCode) override;

 private:
  std::uint32_t StartError(const ProcessStart& start, const Text& program);

  Machine& m_;
  std::uint32_t lastStartError_ = kErrorSuccess;
  std::map<Text, std::size_t> startAttempts_;  // lower-case program -> attempts so far
  // The started processes by id, as long as a handle to them is open.
  std::map<std::uint32_t, std::weak_ptr<IRunningProcess>> startedById_;
};

class Machine::SimSystem : public ISystem {
 public:
  explicit SimSystem(Machine& m) : m_(m) {}
  Wow64Answer IsWow64Process() override;
  std::optional<std::uint16_t> NativeArchitecture() override;
  std::uint16_t SystemInfoArchitecture() override;
  std::optional<OsVersion> GetVersion() override;
  bool VerifyVersion(const std::vector<VersionTest>& tests) override;
  std::uint16_t GetSystemDefaultLangId() override;
  std::uint16_t GetUserDefaultLangId() override;
  SystemTime GetLocalTime() override;
  std::uint32_t GetTickCount() override;
  std::uint64_t GetTickCount64() override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  std::int64_t QueryPerformanceFrequency() override;
  std::int64_t QueryPerformanceCounter() override;
  void Sleep(std::uint32_t milliseconds) override;
  void OutputDebugString(const Text& text) override;
  bool InstallersHaveNoEffects() override;
  std::optional<std::int32_t> AddToSharedCounter(const Text& name, std::int32_t delta) override;
  std::optional<std::int32_t> ReadSharedCounter(const Text& name) override;
  NameHold HoldName(const Text& name) override;

 private:
  Machine& m_;
};

class Machine::SimInstaller : public IInstaller {
 public:
  explicit SimInstaller(Machine& m) : m_(m) {}
  std::int32_t QueryProductState(const Text& productCode) override;
  std::uint32_t EnumRelatedProducts(const Text& upgradeCode, std::uint32_t index,
                                    Text& productCode) override;
  std::uint32_t GetProductInfo(const Text& productCode, const Text& property, Text& value) override;
  std::uint32_t GetFileVersion(const Text& path, std::uint32_t capacity, Text& version) override;
  std::uint32_t InstallProduct(const Text& packagePath, const Text& commandLine) override;

 private:
  Machine& m_;
};

class Machine::SimUserInterface : public IUserInterface {
 public:
  explicit SimUserInterface(Machine& m) : m_(m) {}
  bool InitCommonControls(std::uint32_t classes) override;
  std::int32_t MessageBox(const Text& text, const Text& caption, std::uint32_t style) override;
  bool InstallButtonRelabelHook(const ButtonRelabel& relabel) override;
  std::int32_t RunModalDialog(std::uint32_t templateId, IDialogHandler& handler) override;
  std::uintptr_t LoadIconFile(const Text& path) override;
  bool PumpOneMessage() override;
  Text LoadString(std::uint32_t id) override;

 private:
  Machine& m_;
};

class Machine::SimXml : public IXml {
 public:
  explicit SimXml(Machine& m) : m_(m) {}
  bool Initialize() override;
  void Uninitialize() override;
  std::unique_ptr<IXmlDocument> CreateDocument() override;

 private:
  Machine& m_;
};

class Machine::SimIni : public IIniReader {
 public:
  explicit SimIni(Machine& m) : m_(m) {}
  Text GetString(const Text& path, const Text& section, const Text& key, const Text& defaultValue,
                 std::uint32_t capacity) override;
  std::vector<Text> GetSection(const Text& path, const Text& section, std::uint32_t capacity) override;

 private:
  Machine& m_;
};

class Machine::SimTokens : public IAccessTokens {
 public:
  explicit SimTokens(Machine& m) : m_(m) {}
  TokenOpening OpenThreadToken(std::uint32_t access) override;
  TokenOpening OpenProcessToken(std::uint32_t access) override;
  PrivilegeLookup LookupPrivilegeValue(const Text& name) override;

 private:
  Machine& m_;
};

class Machine::SimInstallerSession : public IInstallerSession {
 public:
  explicit SimInstallerSession(Machine& m) : m_(m) {}
  std::uint32_t GetProperty(InstallerHandle install, const Text& name, std::uint32_t capacity, Text& value,
                            std::uint32_t& length) override;
  std::uint32_t SetProperty(InstallerHandle install, const Text& name, const Text& value) override;
  InstallerHandle CreateRecord(std::uint32_t fields) override;
  std::uint32_t RecordSetString(InstallerHandle record, std::uint32_t field, const Text& text) override;
  std::int32_t ProcessMessage(InstallerHandle install, std::uint32_t kind, InstallerHandle record) override;
  std::uint32_t CloseHandle(InstallerHandle handle) override;

 private:
  Machine& m_;
};

class Machine::SimNetwork : public INetworkStatus {
 public:
  explicit SimNetwork(Machine& m) : m_(m) {}
  NetworkAnswer IsNetworkAlive() override;

 private:
  Machine& m_;
};

class Machine::SimConsole : public IConsole {
 public:
  explicit SimConsole(Machine& m) : m_(m) {}
  bool HideWindow() override;
  void OutputDebugStringA(const std::string& text) override;
  std::int32_t MessageBoxA(const std::string& text, const std::string& caption, std::uint32_t style) override;
  bool CreateProcessA(const std::string& commandLine, std::uint32_t creationFlags) override;

 private:
  Machine& m_;
};

class Machine::SimServices : public IServices {
 public:
  explicit SimServices(Machine& m) : m_(m) {}
  std::uint32_t StartDispatcher(const Text& serviceName, ServiceEntry entry) override;
  ControlHandlerRegistration RegisterControlHandler(const Text& serviceName, ServiceControlHandler handler) override;
  bool SetStatus(ServiceStatusHandle handle, const ServiceStatus& status) override;
  std::unique_ptr<IEvent> CreateEventObject(bool manualReset, bool initiallySet) override;
  EventOrProcess WaitForEventOrProcess(IEvent& event, IRunningProcess& process) override;

 private:
  Machine& m_;
};

class Machine::SimEventLog : public IEventLog {
 public:
  explicit SimEventLog(Machine& m) : m_(m) {}
  std::unique_ptr<IEventSource> RegisterSource(const Text& sourceName) override;

 private:
  Machine& m_;
};

}  // namespace os::sim
