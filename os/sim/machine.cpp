#include "os/sim/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <stdexcept>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {

OsVersion WindowsRelease(const std::string& name) {
  struct Release {
    const char* name;
    std::uint32_t major, minor, build;
    std::uint16_t sp;
    std::uint8_t productType;
  };
  static const Release kReleases[] = {
      {"2000", 5, 0, 2195, 4, kProductWorkstation},
      {"xp", 5, 1, 2600, 0, kProductWorkstation},
      {"xp-sp2", 5, 1, 2600, 2, kProductWorkstation},
      {"xp-sp3", 5, 1, 2600, 3, kProductWorkstation},
      {"xp-x64", 5, 2, 3790, 2, kProductWorkstation},
      {"2003", 5, 2, 3790, 0, kProductServer},
      {"2003-sp2", 5, 2, 3790, 2, kProductServer},
      {"vista", 6, 0, 6000, 0, kProductWorkstation},
      {"vista-sp2", 6, 0, 6002, 2, kProductWorkstation},
      {"2008", 6, 0, 6001, 1, kProductServer},
      {"7", 6, 1, 7600, 0, kProductWorkstation},
      {"7-sp1", 6, 1, 7601, 1, kProductWorkstation},
      {"2008-r2", 6, 1, 7600, 0, kProductServer},
      {"8", 6, 2, 9200, 0, kProductWorkstation},
      {"2012", 6, 2, 9200, 0, kProductServer},
      {"8.1", 6, 3, 9600, 0, kProductWorkstation},
      {"2012-r2", 6, 3, 9600, 0, kProductServer},
      {"10", 10, 0, 19045, 0, kProductWorkstation},  // 22H2
      {"2016", 10, 0, 14393, 0, kProductServer},
      {"2019", 10, 0, 17763, 0, kProductServer},
      {"2022", 10, 0, 20348, 0, kProductServer},
      {"11", 10, 0, 22631, 0, kProductWorkstation},  // 23H2
  };
  for (const auto& r : kReleases) {
    if (name == r.name) {
      OsVersion v;
      v.major = r.major;
      v.minor = r.minor;
      v.build = r.build;
      v.servicePackMajor = r.sp;
      v.productType = r.productType;
      if (r.sp != 0) v.servicePack = L"Service Pack " + std::to_wstring(r.sp);
      return v;
    }
  }
  throw std::invalid_argument("unknown Windows release: " + name);
}

Machine::Machine()
    : registry_(std::make_unique<SimRegistry>(*this)),
      files_(std::make_unique<SimFiles>(*this)),
      processes_(std::make_unique<SimProcesses>(*this)),
      system_(std::make_unique<SimSystem>(*this)),
      installer_(std::make_unique<SimInstaller>(*this)),
      userInterface_(std::make_unique<SimUserInterface>(*this)),
      xml_(std::make_unique<SimXml>(*this)),
      ini_(std::make_unique<SimIni>(*this)),
      tokens_(std::make_unique<SimTokens>(*this)),
      installerSession_(std::make_unique<SimInstallerSession>(*this)),
      network_(std::make_unique<SimNetwork>(*this)),
      console_(std::make_unique<SimConsole>(*this)),
      services_(std::make_unique<SimServices>(*this)),
      eventLog_(std::make_unique<SimEventLog>(*this)) {
  version = WindowsRelease("7-sp1");
  std::string pattern = (std::filesystem::temp_directory_path() / "ruvuvara-sim-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a host folder");
  ownedFolder_ = pattern;
  try {
    WithDrive(L'C', ownedFolder_ / "C");
    for (const char* folder : {"Temp", "Windows/System32", "Windows/SysWOW64", "Media"}) {
      std::filesystem::create_directories(ownedFolder_ / "C" / folder);
    }
  } catch (...) {
    // No destructor runs for a machine that was never made: its folder goes here.
    std::error_code ignored;
    std::filesystem::remove_all(ownedFolder_, ignored);
    throw;
  }
  WithWindowsEnvironment();
  commandLine = L"\"" + modulePath + L"\"";
}

Machine::~Machine() {
  std::error_code ignored;
  if (!ownedFolder_.empty()) std::filesystem::remove_all(ownedFolder_, ignored);
}

IRegistry& Machine::Registry() { return *registry_; }
IFileSystem& Machine::Files() { return *files_; }
IProcesses& Machine::Processes() { return *processes_; }
ISystem& Machine::System() { return *system_; }
IInstaller& Machine::Installer() { return *installer_; }
IInstallerSession& Machine::InstallerSession() { return *installerSession_; }
IUserInterface& Machine::UserInterface() { return *userInterface_; }
IXml& Machine::Xml() { return *xml_; }
IIniReader& Machine::Ini() { return *ini_; }
IAccessTokens& Machine::Tokens() { return *tokens_; }
INetworkStatus& Machine::Network() { return *network_; }
IConsole& Machine::Console() { return *console_; }
IServices& Machine::Services() { return *services_; }
IEventLog& Machine::EventLog() { return *eventLog_; }

InstallerHandle Machine::OpenInstallerSession(os::sim::InstallerSession session) {
  const InstallerHandle handle = nextInstallerHandle++;
  installerSessions[handle] = std::move(session);
  return handle;
}

bool Machine::IsWow64() const {
  return !process64 && (nativeArchitecture == kArchitectureAmd64 || nativeArchitecture == kArchitectureIa64);
}

Text Machine::SystemFolder() const { return windowsFolder + L"\\system32"; }

Machine& Machine::WithWindows(const std::string& release) { return WithVersion(WindowsRelease(release)); }

Machine& Machine::WithVersion(const OsVersion& v) {
  version = v;
  // Windows 2000 and XP before SP2 lack these entry points.
  bool before2000Sp = v.major == 5 && v.minor == 0;
  bool beforeXpSp2 = v.major == 5 && v.minor == 1 && v.servicePackMajor < 2;
  hasIsWow64Process = !(before2000Sp || beforeXpSp2);
  hasGetNativeSystemInfo = !before2000Sp;
  hasSysnative = v.major >= 6;
  return WithWindowsEnvironment();
}

Machine& Machine::WithArchitecture(std::uint16_t native, bool is64BitProcess) {
  nativeArchitecture = native;
  process64 = is64BitProcess;
  return WithWindowsEnvironment();
}

Machine& Machine::WithDrive(wchar_t letter, const std::filesystem::path& hostFolder, std::uint32_t type) {
  std::filesystem::create_directories(hostFolder);
  drives[static_cast<wchar_t>(std::towupper(letter))] = Drive{hostFolder, type};
  return *this;
}

Machine& Machine::WithShare(const Text& uncRoot, const std::filesystem::path& hostFolder) {
  std::filesystem::create_directories(hostFolder);
  shares[Lower(uncRoot)] = Drive{hostFolder, kDriveRemote};
  return *this;
}

Machine& Machine::WithFile(const Text& path, const std::string& content) {
  auto host = HostPath(path);
  if (host.empty()) throw std::invalid_argument("no drive holds " + ToUtf8(path));
  std::error_code error;
  std::filesystem::create_directories(host.parent_path(), error);
  if (error) throw std::runtime_error("cannot create the folder of " + ToUtf8(path) + ": " + error.message());
  errno = 0;
  std::ofstream out(host, std::ios::binary);
  out << content;
  out.close();
  if (!out) {
    const int reason = errno != 0 ? errno : EIO;
    throw std::runtime_error("cannot write " + ToUtf8(path) + ": " + std::generic_category().message(reason));
  }
  return *this;
}

Machine& Machine::WithFileVersion(const Text& path, const Text& fileVersion) {
  std::error_code error;
  if (!std::filesystem::exists(HostPath(path), error)) WithFile(path);
  fileVersions[Lower(FullPath(path))] = fileVersion;
  return *this;
}

Machine& Machine::WithValue(Hive hive, const Text& key, const Text& name, const RegValue& value,
                            RegView view) {
  registry_->CreateKey(hive, key, view);
  registry_->SetValue(hive, key, name, value, view);
  return *this;
}

Machine& Machine::WithKey(Hive hive, const Text& key, RegView view) {
  registry_->CreateKey(hive, key, view);
  return *this;
}

Machine& Machine::WithProduct(const Product& product) {
  products[Lower(product.code)] = product;
  return *this;
}

Machine& Machine::WithPackage(const Text& path, const Package& package) {
  packages[Lower(path)] = package;
  return *this;
}

Machine& Machine::WithProgram(const Text& pathOrName, const Program& program) {
  bool systemTool = pathOrName.find_first_of(L"\\/:") == Text::npos;
  Text path = systemTool ? SystemFolder() + L"\\" + pathOrName : pathOrName;
  auto place = [this](const Text& file) {
    std::error_code error;
    if (!std::filesystem::exists(HostPath(file), error)) WithFile(file, "program");
  };
  if (systemTool) {
    // A system tool ships in the native system folder and, on 64-bit Windows, in the
    // 32-bit one that WOW64 redirects to.
    bool redirectionDisabled = fsRedirectionDisabled;
    fsRedirectionDisabled = true;
    place(path);
    if (nativeArchitecture != kArchitectureIntel) place(windowsFolder + L"\\SysWOW64\\" + pathOrName);
    fsRedirectionDisabled = redirectionDisabled;
  } else {
    place(path);
  }
  programs[Lower(FullPath(path))] = program;
  return *this;
}

Machine& Machine::WithMessageBoxAnswers(std::vector<std::int32_t> answers) {
  messageBoxAnswers = std::move(answers);
  return *this;
}

Machine& Machine::WithLocalTime(const SystemTime& time) {
  localTime = time;
  return *this;
}

Machine& Machine::WithEnvironment(const Text& name, const Text& value) {
  processes_->SetEnvironmentVariable(name, value);
  return *this;
}

Machine& Machine::WithModulePath(const Text& path) {
  modulePath = path;
  commandLine = L"\"" + path + L"\"";
  return *this;
}

Machine& Machine::WithNetwork(std::optional<std::uint32_t> upAt, std::uint32_t flags) {
  network.upAt = upAt;
  network.flags = flags;
  return *this;
}

Machine& Machine::AsService(const Text& name) {
  serviceManager.startedThisProcess = true;
  serviceManager.startArguments = {name};
  return *this;
}

Machine& Machine::WithServiceControl(std::uint32_t at, std::uint32_t code) {
  serviceManager.controls.push_back({at, code});
  return *this;
}

Machine& Machine::WithStringTable(std::map<std::uint32_t, Text> strings) {
  stringTable = std::move(strings);
  return *this;
}

namespace {

// Finds `name` in `folder` the way Windows does: case does not matter.
std::filesystem::path ResolveComponent(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path exact = folder / name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  Text wanted = Lower(FromUtf8(name));
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (Lower(FromUtf8(entry.path().filename().string())) == wanted) return entry.path();
  }
  return exact;
}

}  // namespace

Text Machine::CurrentFolder() const {
  if (!currentFolder.empty()) return currentFolder;
  return modulePath.substr(0, modulePath.rfind(L'\\') == Text::npos ? 0 : modulePath.rfind(L'\\'));
}

Text Machine::FullPath(const Text& windowsPath) const {
  Text path = windowsPath;
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.empty()) return path;
  bool absolute = (path.size() >= 2 && path[1] == L':') || path.rfind(L"\\\\", 0) == 0;
  if (!absolute) {
    // Relative to the current folder; a leading backslash names its drive's root.
    Text folder = CurrentFolder();
    path = path[0] == L'\\' ? folder.substr(0, 2) + path : folder + L"\\" + path;
  }
  // The root ("C:" or "\\server\share") stays; the names after it are resolved.
  std::size_t rootEnd = 2;
  if (path.rfind(L"\\\\", 0) == 0) {
    std::size_t server = path.find(L'\\', 2);
    rootEnd = server == Text::npos ? path.size() : path.find(L'\\', server + 1);
    if (rootEnd == Text::npos) rootEnd = path.size();
  }
  std::vector<Text> names;
  for (std::size_t start = rootEnd; start < path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == Text::npos) end = path.size();
    Text name = path.substr(start, end - start);
    start = end + 1;
    std::size_t kept = name.find_last_not_of(L". ");
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      // A name of dots and blanks alone, other than "." and "..", stays as it is.
      names.push_back(kept == Text::npos ? name : name.substr(0, kept + 1));
    }
  }
  Text full = path.substr(0, rootEnd);
  for (const Text& name : names) full += L"\\" + name;
  if (path.size() > rootEnd && path.back() == L'\\' && !names.empty()) full += L'\\';
  if (names.empty()) full += L'\\';
  return full;
}

std::filesystem::path Machine::HostPath(const Text& windowsPath) const {
  Text path = FullPath(windowsPath);
  if (IsWow64() && !fsRedirectionDisabled) {
    // A 32-bit process sees SysWOW64 where it names System32, and reaches the real
    // System32 through the Sysnative alias where the system has it.
    for (auto [from, to] : {std::pair<Text, Text>{L"\\System32", L"\\SysWOW64"},
                            std::pair<Text, Text>{L"\\Sysnative", L"\\System32"}}) {
      if (from == L"\\Sysnative" && !hasSysnative) continue;
      Text prefix = windowsFolder + from;
      if (StartsWithIgnoreCase(path, prefix) && (path.size() == prefix.size() || path[prefix.size()] == L'\\')) {
        path = windowsFolder + to + path.substr(prefix.size());
        break;
      }
    }
  }
  std::filesystem::path host;
  Text rest;
  if (path.size() >= 2 && path[1] == L':') {
    auto drive = drives.find(static_cast<wchar_t>(std::towupper(path[0])));
    if (drive == drives.end()) return {};
    host = drive->second.hostFolder;
    rest = path.substr(2);
  } else if (path.rfind(L"\\\\", 0) == 0) {
    std::size_t server = path.find(L'\\', 2);
    if (server == Text::npos) return {};
    std::size_t share = path.find(L'\\', server + 1);
    Text root = path.substr(0, share);
    auto found = shares.find(Lower(root));
    if (found == shares.end()) return {};
    host = found->second.hostFolder;
    rest = share == Text::npos ? Text() : path.substr(share);
  } else {
    return {};
  }
  // FullPath has resolved "." and "..": each name maps to its host file.
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(L'\\', start);
    if (end == Text::npos) end = rest.size();
    Text component = rest.substr(start, end - start);
    if (!component.empty()) host = ResolveComponent(host, ToUtf8(component));
    start = end + 1;
  }
  return host;
}

void Machine::Record(nlohmann::json entry) {
  if (!journalFile_.empty()) {
    std::ofstream(journalFile_, std::ios::app) << entry.dump() << '\n';
  }
  journal_.push_back(std::move(entry));
}

void Machine::Restart(std::uint32_t downMilliseconds) {
  AdvanceClock(downMilliseconds);
  uptime = 0;
  ticks = 0;
}

std::uint32_t Machine::StartBackground(const Text& program, const Text& parent) {
  auto known = programs.find(Lower(FullPath(program)));
  if (known == programs.end()) return 0;
  BackgroundProcess process{NewProcessId(), program, elapsedMilliseconds + known->second.runMilliseconds,
                            known->second.exitCode, known->second.effects, System().GetSystemTimeAsFileTime()};
  Record({{"event", "processStart"}, {"commandLine", ToUtf8(program)}, {"startedBy", ToUtf8(parent)},
          {"started", true}});
  for (const auto& event : known->second.events) pendingEvents.push_back(event);
  backgroundProcesses.push_back(std::move(process));
  return backgroundProcesses.back().id;
}

void Machine::QueueUiEvents(std::map<Text, std::vector<UiEvent>>& waits, const Text& key) {
  auto found = waits.find(key);
  if (found == waits.end()) return;
  pendingEvents.insert(pendingEvents.end(), found->second.begin(), found->second.end());
  waits.erase(found);
}

bool Machine::IsRunning(std::uint32_t backgroundId) const {
  return std::any_of(backgroundProcesses.begin(), backgroundProcesses.end(),
                     [&](const BackgroundProcess& p) { return p.id == backgroundId; });
}

Machine& Machine::WithRunningProcess(std::uint32_t id, std::uint64_t creationTime, const Text& program,
                                     const Program& behaviour) {
  backgroundProcesses.push_back({id, program, elapsedMilliseconds + behaviour.runMilliseconds, behaviour.exitCode,
                                 behaviour.effects, creationTime});
  return *this;
}

bool Machine::RunBackgroundFor(std::uint32_t backgroundId, std::uint32_t milliseconds) {
  for (const auto& running : backgroundProcesses) {
    if (running.id != backgroundId) continue;
    AdvanceClock(static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, running.endsAt - elapsedMilliseconds)));
    break;
  }
  return IsRunning(backgroundId);
}

std::uint32_t Machine::NewProcessId() {
  while (IsRunning(nextProcessId)) nextProcessId += 4;
  const std::uint32_t id = nextProcessId;
  nextProcessId += 4;
  return id;
}

void Machine::EndBackground(std::uint32_t backgroundId, std::uint32_t exitCode) {
  auto found = std::find_if(backgroundProcesses.begin(), backgroundProcesses.end(),
                            [&](const BackgroundProcess& p) { return p.id == backgroundId; });
  if (found == backgroundProcesses.end()) return;
  BackgroundProcess ended = std::move(*found);
  backgroundProcesses.erase(found);
  endedBackgroundExitCodes[ended.id] = exitCode;
  Record({{"event", "processEnd"}, {"program", ToUtf8(ended.program)}, {"exitCode", exitCode}});
}

void Machine::AdvanceClock(std::uint32_t milliseconds) {
  ticks += milliseconds;
  uptime += milliseconds;
  elapsedMilliseconds += milliseconds;
  for (auto due = eventsAt.begin(); due != eventsAt.end() && due->first <= elapsedMilliseconds;) {
    pendingEvents.push_back(due->second);
    due = eventsAt.erase(due);
  }
  for (auto due = backgroundProcesses.begin(); due != backgroundProcesses.end();) {
    if (due->endsAt > elapsedMilliseconds) {
      ++due;
      continue;
    }
    BackgroundProcess ended = std::move(*due);
    due = backgroundProcesses.erase(due);
    endedBackgroundExitCodes[ended.id] = ended.exitCode;
    for (const auto& effect : ended.effects) effect(*this);
    Record({{"event", "processEnd"}, {"program", ToUtf8(ended.program)}, {"exitCode", ended.exitCode}});
  }
  std::uint32_t total = localTime.milliseconds + milliseconds;
  localTime.milliseconds = static_cast<std::uint16_t>(total % 1000);
  std::uint32_t seconds = localTime.second + total / 1000;
  localTime.second = static_cast<std::uint16_t>(seconds % 60);
  std::uint32_t minutes = localTime.minute + seconds / 60;
  localTime.minute = static_cast<std::uint16_t>(minutes % 60);
  std::uint32_t hours = localTime.hour + minutes / 60;
  localTime.hour = static_cast<std::uint16_t>(hours % 24);
  for (std::uint32_t days = hours / 24; days > 0; --days) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = localTime.year;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int inMonth = kDays[(localTime.month + 11) % 12] + (localTime.month == 2 && leap ? 1 : 0);
    localTime.dayOfWeek = static_cast<std::uint16_t>((localTime.dayOfWeek + 1) % 7);
    if (++localTime.day > inMonth) {
      localTime.day = 1;
      if (++localTime.month > 12) {
        localTime.month = 1;
        ++localTime.year;
      }
    }
  }
}

}  // namespace os::sim
