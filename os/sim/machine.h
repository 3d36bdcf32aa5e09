// The simulated Windows machine: every area of the port served from plain state that
// tests build in C++ (the With... builders) or that the Linux programs load from a JSON
// machine profile (profile.h). Every effect is recorded in a journal.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "os/platform.h"

namespace os::sim {

// A Windows release as the version record reports it: "2000", "xp", "xp-sp2", "xp-sp3",
// "xp-x64", "2003", "2003-sp2", "vista", "vista-sp2", "2008", "7", "7-sp1", "2008-r2".
OsVersion WindowsRelease(const std::string& name);

// The privilege names Windows knows; the first has the identifier 2, the next 3, ...
std::vector<Text> WindowsPrivilegeNames();

struct RegistryKey {
  Text name;  // last component as created
  std::map<Text, std::pair<Text, RegValue>> values;  // lower-case name -> (name, value)
};

struct Drive {
  std::filesystem::path hostFolder;
  std::uint32_t type = kDriveFixed;
};

struct Product {
  Text code;  // "{...}"
  std::int32_t state = kInstallStateDefault;
  Text version;  // VersionString
  Text upgradeCode;
  Text name;
};

// A user-interface event that reaches the caller's message pump while a program runs
// (for example a button of a dialog pressed during an installation).
struct UiEvent {
  std::string kind;
  std::int32_t control = 0;
};

// Thrown by the simulated ExitProcess so that the simulated program ends where a real
// one would; its entry point (or the test) catches it.
struct ProcessExit {
  std::uint32_t exitCode = 0;
};

class Machine;
using Effect = std::function<void(Machine&)>;

// What a program does when it is started.
struct Program {
  std::uint32_t exitCode = 0;
  std::uint32_t runMilliseconds = 0;  // simulated time until it ends
  bool startFails = false;
  std::vector<Effect> effects;         // applied when it ends
  std::vector<UiEvent> events;         // delivered one per pumped message while it runs
};

// A package that MsiInstallProductW installs.
struct Package {
  std::uint32_t result = 0;
  std::vector<Effect> effects;
};

// One recorded process start, with everything the process was given.
struct StartedProcess {
  ProcessStart start;
  Text program;  // the program the simulation resolved and ran
};

class Machine : public IPlatform {
 public:
  // A 32-bit process on Windows 7 SP1 x86 with an empty registry, drive C: mapped to a
  // fresh host folder (removed with the machine), and its temp, system and Windows
  // folders created.
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  IRegistry& Registry() override;
  IFileSystem& Files() override;
  IProcesses& Processes() override;
  ISystem& System() override;
  IInstaller& Installer() override;
  IUserInterface& UserInterface() override;
  IXml& Xml() override;
  IIniReader& Ini() override;
  IAccessTokens& Tokens() override;

  // Builders.
  Machine& WithWindows(const std::string& release);
  Machine& WithVersion(const OsVersion& version);
  Machine& WithArchitecture(std::uint16_t native, bool process64 = false);
  Machine& WithDrive(wchar_t letter, const std::filesystem::path& hostFolder,
                     std::uint32_t type = kDriveFixed);
  Machine& WithShare(const Text& uncRoot, const std::filesystem::path& hostFolder);
  Machine& WithFile(const Text& path, const std::string& content = {});
  Machine& WithFileVersion(const Text& path, const Text& version);
  Machine& WithValue(Hive hive, const Text& key, const Text& name, const RegValue& value,
                     RegView view = RegView::Default);
  Machine& WithKey(Hive hive, const Text& key, RegView view = RegView::Default);
  Machine& WithProduct(const Product& product);
  Machine& WithPackage(const Text& path, const Package& package);
  Machine& WithProgram(const Text& pathOrName, const Program& program);
  Machine& WithMessageBoxAnswers(std::vector<std::int32_t> answers);
  Machine& WithLocalTime(const SystemTime& time);
  Machine& WithEnvironment(const Text& name, const Text& value);
  Machine& WithModulePath(const Text& path);
  Machine& WithStringTable(std::map<std::uint32_t, Text> strings);
  // The access token holds privilege `name` (a name the system then knows).
  Machine& WithPrivilege(const Text& name);

  // Maps a Windows path to the host file it stands for (with WOW64 file-system
  // redirection when it applies); empty when no drive holds it.
  std::filesystem::path HostPath(const Text& windowsPath) const;

  // Effects so far, as JSON objects; also appended as lines to the journal file.
  const std::vector<nlohmann::json>& Journal() const { return journal_; }
  void SetJournalFile(const std::filesystem::path& file) { journalFile_ = file; }
  void Record(nlohmann::json entry);
  void AdvanceClock(std::uint32_t milliseconds);

  // State, public so that tests and the profile loader can read and shape it.
  OsVersion version;
  std::uint16_t nativeArchitecture = kArchitectureIntel;
  bool process64 = false;
  bool hasIsWow64Process = true;
  bool isWow64ProcessFails = false;
  bool hasGetNativeSystemInfo = true;
  bool hasWow64FsRedirection = true;
  bool wow64FsRedirectionFails = false;
  bool xmlAvailable = true;  // the XML component can be created
  bool fsRedirectionDisabled = false;
  std::uint16_t systemLanguage = 1033, userLanguage = 1033;
  SystemTime localTime{2011, 7, 4, 14, 9, 3, 27, 0};
  std::uint32_t ticks = 0;
  std::map<wchar_t, Drive> drives;               // upper-case letter
  std::map<Text, Drive> shares;                  // lower-case "\\server\share"
  std::map<Text, Text> fileVersions;             // lower-case path -> version
  Text tempPath = L"C:\\Temp\\";
  Text windowsFolder = L"C:\\Windows";
  Text modulePath = L"C:\\Media\\Setup.exe";
  Text currentFolder;  // the process's current folder; empty: the program's folder
  Text commandLine;
  std::vector<Text> environment;                 // NAME=value entries in order
  std::map<std::pair<Hive, Text>, RegistryKey> registry;  // (hive, lower-case path)
  std::map<Text, Product> products;              // upper-case code
  std::set<Text> deniedPaths;                    // lower-case paths: access denied
  std::set<std::pair<Hive, Text>> readOnlyKeys;  // (hive, lower-case key): not writable
  std::map<Text, Package> packages;              // lower-case path
  std::map<Text, Program> programs;              // lower-case full path or file name
  std::vector<std::int32_t> messageBoxAnswers;
  std::optional<ButtonRelabel> pendingRelabel;  // applied to the next message box
  // Copies of the program that already run: every shared counter starts from this.
  std::int32_t otherCopiesRunning = 0;
  std::map<std::uint32_t, Text> stringTable;
  std::map<Text, std::int32_t> sharedCounters;
  // Access tokens: the privileges the token holds, the privilege names the system knows
  // (Windows' own, in the order of their identifiers), and the error of opening the
  // thread's and the process's token (kErrorSuccess: it opens; a thread has no token
  // unless it impersonates).
  std::vector<Text> tokenPrivileges = {L"SeChangeNotifyPrivilege"};
  std::vector<Text> knownPrivileges = WindowsPrivilegeNames();
  std::uint32_t threadTokenError = kErrorNoToken;
  std::uint32_t processTokenError = kErrorSuccess;
  std::vector<StartedProcess> started;
  std::function<void(const UiEvent&)> messageHandler;  // the caller's window procedures
  std::vector<UiEvent> pendingEvents;

  bool IsWow64() const;
  Text SystemFolder() const;  // the native System32 folder
  Text CurrentFolder() const;

 private:
  class SimRegistry;
  class SimFiles;
  class SimProcesses;
  class SimSystem;
  class SimInstaller;
  class SimUserInterface;
  class SimXml;
  class SimIni;
  class SimTokens;

  std::unique_ptr<SimRegistry> registry_;
  std::unique_ptr<SimFiles> files_;
  std::unique_ptr<SimProcesses> processes_;
  std::unique_ptr<SimSystem> system_;
  std::unique_ptr<SimInstaller> installer_;
  std::unique_ptr<SimUserInterface> userInterface_;
  std::unique_ptr<SimXml> xml_;
  std::unique_ptr<SimIni> ini_;
  std::unique_ptr<SimTokens> tokens_;
  std::filesystem::path ownedFolder_;
  std::vector<nlohmann::json> journal_;
  std::filesystem::path journalFile_;

  friend class SimRegistryAccess;
};

// Registry paths inside the simulation: the physical key that a view addresses.
Text PhysicalKeyPath(const Machine& machine, Hive hive, const Text& subKey, RegView view);
std::string HiveName(Hive hive);

}  // namespace os::sim
