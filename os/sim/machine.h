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
// "xp-x64", "2003", "2003-sp2", "vista", "vista-sp2", "2008", "7", "7-sp1", "2008-r2",
// "8", "2012", "8.1", "2012-r2", "10", "2016", "2019", "2022", "11".
OsVersion WindowsRelease(const std::string& name);

class Machine;

// The variables Windows sets in the environment of a process on `machine` (its version,
// architecture, process kind, Windows, temporary and user folders), "NAME=value" in
// Windows' order (by name, ignoring case).
std::vector<Text> WindowsEnvironment(const Machine& machine);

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
  std::string kind;           // "button" (press `control`) or "select" (`line` of list `control`)
  std::int32_t control = 0;
  std::int32_t line = 0;
};

// The modal dialog on the simulated screen: what a user would see of it.
struct SimDialog {
  std::uint32_t templateId = 0;
  Text title;
  std::map<std::int32_t, Text> texts;        // control -> text
  std::map<std::int32_t, bool> enabled;      // control -> enabled (absent: enabled)
  std::map<std::int32_t, std::vector<Text>> lists;  // list control -> lines
  std::map<std::int32_t, std::int32_t> selected;    // list control -> selected line
  std::int32_t focus = 0;
  std::uintptr_t icon = 0;
  bool ended = false;
  std::int32_t result = 0;
};

// Thrown by the simulated ExitProcess so that the simulated program ends where a real
// one would; its entry point (or the test) catches it.
struct ProcessExit {
  std::uint32_t exitCode = 0;
};

using Effect = std::function<void(Machine&)>;

// What a program does when it is started.
struct Program {
  std::uint32_t exitCode = 0;
  std::uint32_t runMilliseconds = 0;  // simulated time until it ends
  bool startFails = false;
  std::vector<Effect> effects;         // applied when it ends
  std::vector<UiEvent> events;         // delivered one per pumped message while it runs
  // A program (a full path the machine knows) that it starts just before it ends and
  // that runs on after it, as a relaunching installer does; empty: none.
  Text child;
  // The exit codes of its first, second, ... start; the last one stays for every later
  // start. Empty: `exitCode` every time.
  std::vector<std::uint32_t> exitCodes;
  // The errors with which its first, second, ... attempts to start fail (0: that attempt
  // starts); every attempt after the list starts. A process that dies while Windows is
  // still starting it (or that the system lacks the resources for) fails so.
  std::vector<std::uint32_t> startErrors;
};

// A process that runs on by itself (a child that outlived its parent, or a process that
// was already running when the program started): it ends when the clock reaches `endsAt`
// (elapsed milliseconds), with its effects.
struct BackgroundProcess {
  std::uint32_t id = 0;
  Text program;
  std::uint64_t endsAt = 0;
  std::uint32_t exitCode = 0;
  std::vector<Effect> effects;
  std::uint64_t creationTime = 0;  // FILETIME units, as GetProcessTimes gives it
};

// A package that MsiInstallProductW installs.
struct Package {
  std::uint32_t result = 0;
  std::vector<Effect> effects;
};

// A running installation that calls custom actions: its properties (names exact, as
// Windows Installer keeps them), the answers its user gives to user messages in order
// (none left: 0, as an installation without a user interface answers), and the
// messages it received (kind, text of field 0). A property named in `unreadable` fails
// every read (ERROR_FUNCTION_FAILED), as a session in trouble would.
struct InstallerSession {
  std::map<Text, Text> properties;
  std::set<Text> unreadable;
  std::vector<std::int32_t> userAnswers;
  std::vector<std::pair<std::uint32_t, Text>> messages;
};

// One recorded process start, with everything the process was given.
struct StartedProcess {
  ProcessStart start;
  Text program;  // the program the simulation resolved and ran
};

// The network as IsNetworkAlive reports it: up from the clock's tick count `upAt` on
// (never when nullopt), with the kinds of connection in `flags`; while it is down the
// call leaves `errorWhileDown` as the last error.
struct NetworkState {
  std::optional<std::uint32_t> upAt = 0;
  std::uint32_t flags = kNetworkAliveLan;
  std::uint32_t errorWhileDown = 0;
};

// The Service Control Manager as the simulated process meets it. The dispatcher runs the
// service entry on the caller's thread; the controls are delivered to the registered
// handler while the service waits, each once the clock reaches its time.
struct ServiceManager {
  struct Control {
    std::uint32_t at = 0;  // tick count
    std::uint32_t code = 0;
  };
  bool startedThisProcess = false;  // false: the dispatcher cannot connect (1063)
  std::vector<Text> startArguments = {L"Servdock"};  // the first is the service name
  std::uint32_t handlerRegistrationError = 0;  // RegisterServiceCtrlHandlerW fails with it
  bool eventCreationFails = false;
  std::vector<Control> controls;
  ServiceControlHandler handler;  // the registered control handler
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
  IInstallerSession& InstallerSession() override;
  IUserInterface& UserInterface() override;
  IXml& Xml() override;
  IIniReader& Ini() override;
  IAccessTokens& Tokens() override;
  INetworkStatus& Network() override;
  IConsole& Console() override;
  IServices& Services() override;
  IEventLog& EventLog() override;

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
  // A program file at `pathOrName` (a bare file name: in the system folder), created
  // when missing. Only such files start: any other file is no program.
  Machine& WithProgram(const Text& pathOrName, const Program& program);
  Machine& WithMessageBoxAnswers(std::vector<std::int32_t> answers);
  Machine& WithLocalTime(const SystemTime& time);
  Machine& WithEnvironment(const Text& name, const Text& value);
  // Gives the environment the variables Windows sets for the machine as it is now (and
  // makes the folders they name); variables set otherwise keep their values. The
  // version and architecture builders call it, so the environment follows them.
  Machine& WithWindowsEnvironment();
  Machine& WithModulePath(const Text& path);
  Machine& WithStringTable(std::map<std::uint32_t, Text> strings);
  // The access token holds privilege `name` (a name the system then knows).
  Machine& WithPrivilege(const Text& name);
  // The network comes up at tick count `upAt` (never: nullopt) with the kinds `flags`.
  Machine& WithNetwork(std::optional<std::uint32_t> upAt, std::uint32_t flags = kNetworkAliveLan);
  // The Service Control Manager starts this process as service `name`.
  Machine& AsService(const Text& name);
  // The Service Control Manager sends `code` when the clock reaches `at`.
  Machine& WithServiceControl(std::uint32_t at, std::uint32_t code);
  // A process that already runs when the program starts (an installer that an earlier
  // run left behind): it runs on for `behaviour.runMilliseconds` and then ends with its
  // exit code and effects.
  Machine& WithRunningProcess(std::uint32_t id, std::uint64_t creationTime, const Text& program,
                              const Program& behaviour);
  // Starts a simulated installation; its handle for the custom actions.
  InstallerHandle OpenInstallerSession(os::sim::InstallerSession session);

  // Maps a Windows path to the host file it stands for (with WOW64 file-system
  // redirection when it applies); empty when no drive holds it.
  std::filesystem::path HostPath(const Text& windowsPath) const;
  // The full path Windows makes of a path: "/" read as "\", relative to the current
  // folder (a leading "\" to its drive's root), "." and ".." segments resolved (never
  // above the root) and trailing dots and blanks of each name dropped; a trailing
  // backslash stays. Programs and file versions are known by it, in lower case.
  Text FullPath(const Text& windowsPath) const;

  // Effects so far, as JSON objects; also appended as lines to the journal file.
  const std::vector<nlohmann::json>& Journal() const { return journal_; }
  void SetJournalFile(const std::filesystem::path& file) { journalFile_ = file; }
  void Record(nlohmann::json entry);
  // Moves the clock on; background processes whose time has come end.
  void AdvanceClock(std::uint32_t milliseconds);
  // Windows restarts: the clock goes on by `downMilliseconds` while the machine is
  // down, and the tick counts start again from 0.
  void Restart(std::uint32_t downMilliseconds);
  // Starts `program` as a background process (journalled as started by `parent`); its
  // id, or 0 when the machine knows no such program.
  std::uint32_t StartBackground(const Text& program, const Text& parent);
  bool IsRunning(std::uint32_t backgroundId) const;
  // Lets the clock run until the background process has ended, for at most
  // `milliseconds`; whether it still runs.
  bool RunBackgroundFor(std::uint32_t backgroundId, std::uint32_t milliseconds);
  // Ends a background process at once, without its effects.
  void EndBackground(std::uint32_t backgroundId, std::uint32_t exitCode);
  // An id that no process of the machine has (Windows' ids are multiples of 4).
  std::uint32_t NewProcessId();
  // Moves the events that `waits` holds under `key` (once) to the pending messages.
  void QueueUiEvents(std::map<Text, std::vector<UiEvent>>& waits, const Text& key);

  // State, public so that tests and the profile loader can read and shape it.
  OsVersion version;
  std::uint16_t nativeArchitecture = kArchitectureIntel;
  bool process64 = false;
  bool hasIsWow64Process = true;
  bool isWow64ProcessFails = false;
  bool hasGetNativeSystemInfo = true;
  bool hasWow64FsRedirection = true;
  bool wow64FsRedirectionFails = false;
  bool comAvailable = true;  // the component system starts for the thread
  bool xmlAvailable = true;  // the XML component (MSXML 6) can be created
  bool xmlErrorReadable = true;  // a failed load's reason can be read
  bool fsRedirectionDisabled = false;
  std::uint16_t systemLanguage = 1033, userLanguage = 1033;
  SystemTime localTime{2011, 7, 4, 14, 9, 3, 27, 0};
  std::uint32_t ticks = 0;
  // Milliseconds since Windows started (GetTickCount64); `ticks` is its low 32 bits. The
  // machine has no time zone: its local time is also its UTC time.
  std::uint64_t uptime = 0;
  std::uint64_t elapsedMilliseconds = 0;  // the clock's run since the start; never wraps
  std::int64_t performanceFrequency = 10000000;  // 0: no performance counter
  std::map<wchar_t, Drive> drives;               // upper-case letter
  std::map<Text, Drive> shares;                  // lower-case "\\server\share"
  std::map<Text, Text> fileVersions;             // lower-case path -> version
  Text tempPath = L"C:\\Temp\\";
  Text windowsFolder = L"C:\\Windows";
  Text modulePath = L"C:\\Media\\Setup.exe";
  Text currentFolder;  // the process's current folder; empty: the program's folder
  Text userName = L"Administrator";   // the logged-on user, whose profile folder holds its name
  Text computerName = L"RUVUVARA-PC";
  std::uint32_t processors = 2;
  // Whether a 32-bit process reaches the native system folder through Sysnative (Vista
  // and later; XP x64 and Server 2003 only with a hotfix).
  bool hasSysnative = true;
  Text commandLine;
  std::vector<Text> environment;                 // NAME=value entries in order
  std::map<std::pair<Hive, Text>, RegistryKey> registry;  // (hive, lower-case path)
  std::map<Text, Product> products;              // upper-case code
  std::set<Text> deniedPaths;                    // lower-case paths: access denied
  std::set<std::pair<Hive, Text>> readOnlyKeys;  // (hive, lower-case key): not writable
  std::map<Text, Package> packages;              // lower-case path
  std::map<Text, Program> programs;              // lower-case full path
  std::vector<std::int32_t> messageBoxAnswers;
  std::map<InstallerHandle, os::sim::InstallerSession> installerSessions;
  std::map<InstallerHandle, std::vector<Text>> installerRecords;  // fields 0..n
  InstallerHandle nextInstallerHandle = 1;
  std::optional<ButtonRelabel> pendingRelabel;  // applied to the next message box
  std::optional<SimDialog> dialog;              // the open dialog, or the last one shown
  // What the user does in a dialog whenever it waits for input, in order; a dialog that
  // waits with none left is abandoned (DoModal gives -1).
  std::vector<UiEvent> dialogActions;
  // Copies of the program that already run: every shared counter starts from this.
  std::int32_t otherCopiesRunning = 0;
  std::map<std::uint32_t, Text> stringTable;
  std::map<Text, std::int32_t> sharedCounters;
  // Names held by processes of this machine (named kernel objects).
  std::shared_ptr<std::set<Text>> heldNames = std::make_shared<std::set<Text>>();
  // Access tokens: the privileges the token holds, the privilege names the system knows
  // (Windows' own, in the order of their identifiers), and the error of opening the
  // thread's and the process's token (kErrorSuccess: it opens; a thread has no token
  // unless it impersonates).
  std::vector<Text> tokenPrivileges = {L"SeChangeNotifyPrivilege"};
  std::vector<Text> knownPrivileges = WindowsPrivilegeNames();
  std::uint32_t threadTokenError = kErrorNoToken;
  std::uint32_t processTokenError = kErrorSuccess;
  std::vector<StartedProcess> started;
  std::vector<BackgroundProcess> backgroundProcesses;  // in the order they started
  std::map<std::uint32_t, std::uint32_t> endedBackgroundExitCodes;  // id -> exit code
  std::uint32_t nextProcessId = 1000;
  // Named mutexes that other processes hold: name (exact case) -> elapsed milliseconds
  // up to which it exists, for example L"Global\\_MSIExecute" while Windows Installer
  // is busy with another installation.
  std::map<Text, std::uint64_t> mutexesHeldUntil;
  // Setup itself runs in a job that allows no job inside it (Windows before 8 under a
  // deployment agent): a start that asks for a job of its own runs in none.
  bool nestedJobsRefused = false;
  // What the user does while setup waits for one of those mutexes to go: name -> events,
  // queued the first time the mutex is found held and delivered one per pumped message.
  std::map<Text, std::vector<UiEvent>> eventsWhileMutexHeld;
  // What the user does while a file is read through a held handle (a large installer
  // being hashed): lower-case path -> events, queued when the file is held and delivered
  // one per pumped message.
  std::map<Text, std::vector<UiEvent>> eventsWhileFileHeld;
  // What the user does at a moment of the clock, whatever setup is doing then: elapsed
  // milliseconds -> event, pending from that moment until a message is pumped.
  std::multimap<std::uint64_t, UiEvent> eventsAt;
  NetworkState network;
  bool consoleWindow = true;  // the process has a console window
  ServiceManager serviceManager;
  bool eventLogAvailable = true;  // event sources can be registered
  // The profile cannot know what the installers do (a dry run): setup does not check
  // afterwards that an installed prerequisite is there.
  bool installersHaveNoEffects = false;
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
  class SimInstallerSession;
  class SimNetwork;
  class SimConsole;
  class SimServices;
  class SimEventLog;

  std::unique_ptr<SimRegistry> registry_;
  std::unique_ptr<SimFiles> files_;
  std::unique_ptr<SimProcesses> processes_;
  std::unique_ptr<SimSystem> system_;
  std::unique_ptr<SimInstaller> installer_;
  std::unique_ptr<SimUserInterface> userInterface_;
  std::unique_ptr<SimXml> xml_;
  std::unique_ptr<SimIni> ini_;
  std::unique_ptr<SimTokens> tokens_;
  std::unique_ptr<SimInstallerSession> installerSession_;
  std::unique_ptr<SimNetwork> network_;
  std::unique_ptr<SimConsole> console_;
  std::unique_ptr<SimServices> services_;
  std::unique_ptr<SimEventLog> eventLog_;
  std::filesystem::path ownedFolder_;
  std::vector<nlohmann::json> journal_;
  std::filesystem::path journalFile_;
  std::vector<Text> defaultEnvironment_;  // the Windows variables last given

  friend class SimRegistryAccess;
};

// Registry paths inside the simulation: the physical key that a view addresses.
Text PhysicalKeyPath(const Machine& machine, Hive hive, const Text& subKey, RegView view);
std::string HiveName(Hive hive);

}  // namespace os::sim
