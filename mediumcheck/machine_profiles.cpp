#include "machine_profiles.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "medium_text.h"
#include "os/sim/machine.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What a fresh system holds that setup's checks look at.
struct Shipped {
  // Empty leaves the file out of the profile altogether, which differs from a file entered without
  // a version.
  std::string msxml6;        // msxml6.dll's version; empty: MSXML 6 is not part of it
  std::string msi;           // msi.dll's version (the Windows Installer)
  std::string dataAccess;    // Software\Microsoft\DataAccess FullInstallVer
  bool imagingComponent;     // WindowsCodecs.dll
  std::vector<std::pair<std::string, json>> frameworks;  // NDP sub-key -> values
};

// One freshly installed system: where it is listed, what it is, what it ships.
struct FreshSystem {
  const char* id;
  const char* title;
  const char* group;
  json windows;  // the release as setup sees it
  const char* architecture;
  Shipped shipped;
  const std::vector<std::string>& privileges;  // an elevated administrator's token
};

void AddValues(json& registry, bool is64Bit, const std::string& key, const json& values) {
  if (is64Bit) {
    // A 32-bit process on 64-bit Windows reads the 32-bit registry view by default, so the same
    // values go into both views. With one view missing, a check that reads that view would not
    // find the key.
    registry.push_back({{"key", key}, {"view", "64"}, {"values", values}});
    registry.push_back({{"key", key}, {"view", "32"}, {"values", values}});
  } else {
    registry.push_back({{"key", key}, {"values", values}});
  }
}

void AddSystemFile(json& files, const std::string& windows, bool is64Bit, const std::string& name,
                   const std::string& version) {
  json file = version.empty() ? json::object() : json{{"version", version}};
  files[windows + "\\System32\\" + name] = file;
  if (is64Bit) files[windows + "\\SysWOW64\\" + name] = file;
}

// The version the system really is: its release, with the build and service pack a
// record of its own names (Server 2008 R2 SP1). A record that gives the major version is
// what setup is told on a newer system (AsSetupSeesIt), not what the system is.
os::OsVersion RealVersion(const json& windows) {
  if (windows.is_string()) return os::sim::WindowsRelease(windows.get<std::string>());
  os::OsVersion real = os::sim::WindowsRelease(windows.value("release", std::string()));
  if (windows.contains("major")) return real;
  real.build = windows.value("build", real.build);
  real.servicePackMajor = windows.value("servicePackMajor", real.servicePackMajor);
  return real;
}

// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion as Windows keeps it: the version as
// text (Windows 10 and later keep "6.3" there for older programs and give the real
// numbers as DWORDs), the build, and the service pack's name when there is one.
json CurrentVersionValues(const os::OsVersion& real) {
  const std::string build = std::to_string(real.build);
  json values = {{"CurrentBuild", build}, {"CurrentBuildNumber", build}};
  if (real.major >= 10) {
    values["CurrentVersion"] = "6.3";
    values["CurrentMajorVersionNumber"] = real.major;
    values["CurrentMinorVersionNumber"] = real.minor;
  } else {
    values["CurrentVersion"] = std::to_string(real.major) + "." + std::to_string(real.minor);
  }
  if (real.servicePackMajor > 0) values["CSDVersion"] = "Service Pack " + std::to_string(real.servicePackMajor);
  return values;
}

// The release record setup is given: Setup.exe's manifest names no system newer than
// Windows 7, so Windows 8.1 and later tell it 6.2.9200, as Windows 8 does.
json AsSetupSeesIt(const std::string& release) {
  const os::OsVersion real = os::sim::WindowsRelease(release);
  if (real.major < 6 || (real.major == 6 && real.minor <= 2)) return release;
  return {{"release", release}, {"major", 6}, {"minor", 2}, {"build", 9200}};
}

MachineProfile Fresh(const FreshSystem& system) {
  const Shipped& shipped = system.shipped;
  const bool is64Bit = std::string(system.architecture) != "x86";
  const std::string release = system.windows.is_string() ? system.windows.get<std::string>()
                                                          : system.windows.value("release", std::string());
  const bool nt5 = os::sim::WindowsRelease(release).major < 6;
  // XP and Server 2003 install into C:\WINDOWS and keep profiles in "Documents and
  // Settings"; Vista and later use C:\Windows and C:\Users.
  const std::string windows = nt5 ? "C:\\WINDOWS" : "C:\\Windows";
  const std::string temp = nt5 ? "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp\\"
                               : "C:\\Users\\Administrator\\AppData\\Local\\Temp\\";
  json profile = {{"windows", system.windows},
                  {"architecture", system.architecture},
                  {"process", "32-bit"},
                  {"languages", {{"system", 1033}, {"user", 1033}}},
                  {"windowsFolder", windows},
                  {"tempPath", temp},
                  {"privileges", system.privileges}};
  json registry = json::array();
  json files = json::object();
  if (!shipped.msxml6.empty()) AddSystemFile(files, windows, is64Bit, "msxml6.dll", shipped.msxml6);
  AddSystemFile(files, windows, is64Bit, "msi.dll", shipped.msi);
  if (shipped.imagingComponent) AddSystemFile(files, windows, is64Bit, "WindowsCodecs.dll", "");
  AddValues(registry, is64Bit, "HKLM\\SOFTWARE\\Microsoft\\DataAccess", {{"FullInstallVer", shipped.dataAccess}});
  AddValues(registry, is64Bit, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
            CurrentVersionValues(RealVersion(system.windows)));
  for (const auto& [key, values] : shipped.frameworks) {
    AddValues(registry, is64Bit, "HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\" + key, values);
  }
  // Every user has a Run key, where setup registers itself to resume after a restart.
  registry.push_back({{"key", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}});
  profile["registry"] = registry;
  profile["files"] = files;
  return {system.id, system.title, system.group, profile};
}

const json kNet20 = {{"Install", 1}, {"SP", 2}, {"Version", "2.0.50727.4016"}};
const json kNet30 = {{"Install", 1}, {"SP", 2}, {"Version", "3.0.30729.4037"}};
const json kNet35 = {{"Install", 1}, {"SP", 1}, {"Version", "3.5.30729.5420"}};

// .NET Framework 4.5 and later: the v4 keys of the release in the box, and the v4.0 key
// that only says the old layout is gone. 3.5 is a feature that is off: no keys.
std::vector<std::pair<std::string, json>> Net4(int release, const std::string& version) {
  return {{"v4\\Client", {{"Install", 1}, {"Version", version}}},
          {"v4\\Full", {{"Install", 1}, {"Release", release}, {"Version", version}}},
          {"v4.0", {{"", "deprecated"}}}};
}

// The privileges an elevated administrator's token holds by default (Windows' user
// rights of the Administrators group); docs/medium-check.md gives the sources.
const std::vector<std::string> kNt5Administrator = {
    "SeIncreaseQuotaPrivilege",        "SeSecurityPrivilege",          "SeTakeOwnershipPrivilege",
    "SeLoadDriverPrivilege",           "SeSystemProfilePrivilege",     "SeSystemtimePrivilege",
    "SeProfileSingleProcessPrivilege", "SeIncreaseBasePriorityPrivilege", "SeCreatePagefilePrivilege",
    "SeBackupPrivilege",               "SeRestorePrivilege",           "SeShutdownPrivilege",
    "SeDebugPrivilege",                "SeSystemEnvironmentPrivilege", "SeChangeNotifyPrivilege",
    "SeRemoteShutdownPrivilege",       "SeUndockPrivilege",            "SeManageVolumePrivilege",
    "SeImpersonatePrivilege",          "SeCreateGlobalPrivilege"};
std::vector<std::string> With(std::vector<std::string> privileges, const std::vector<std::string>& more) {
  privileges.insert(privileges.end(), more.begin(), more.end());
  return privileges;
}
const std::vector<std::string> kNt6Administrator =
    With(kNt5Administrator, {"SeIncreaseWorkingSetPrivilege", "SeTimeZonePrivilege", "SeCreateSymbolicLinkPrivilege"});
// Windows 10 1709 and Server 2019 added the right to impersonate the session's user.
const std::vector<std::string> kNt10Administrator = With(kNt6Administrator, {"SeDelegateSessionUserImpersonatePrivilege"});

constexpr char kGroupNt5[] = "Windows XP and Server 2003 (5.1, 5.2)";
constexpr char kGroupVista[] = "Windows Vista (6.0)";
constexpr char kGroupSeven[] = "Windows 7 and Server 2008 R2 (6.1)";
constexpr char kGroupLater[] = "Windows 8.1 to 11 and Server 2012 R2 to 2022 (setup is told 6.2)";

}  // namespace

std::vector<MachineProfile> BuiltInMachines() {
  const Shipped xp{"6.20.1099.0", "3.1.4001.5512", "2.81.3959.0", false, {}};
  const Shipped server2003{"", "3.1.4001.5512", "2.82.3959.0", false, {}};
  const Shipped vista{"6.20.5002.0", "4.5.6002.18005", "6.0.6002.18005", true,
                      {{"v2.0.50727", kNet20}, {"v3.0", kNet30}}};
  const Shipped seven{"6.30.7601.17514", "5.0.7601.17514", "6.1.7601.17514", true,
                      {{"v2.0.50727", kNet20}, {"v3.0", kNet30}, {"v3.5", kNet35}}};
  // Server 2008 R2 carries .NET 3.5.1 as a feature that is off after installation.
  const Shipped server2008R2{"6.30.7601.17514", "5.0.7601.17514", "6.1.7601.17514", true, {}};
  // From Windows 8.1 on the data-access components keep the 8.1 value.
  const std::string dac = "6.3.9600.16384";
  const Shipped eightOne{"6.30.9600.16384", "5.0.9600.16384", dac, true, Net4(378675, "4.5.50938")};
  const Shipped ten{"6.30.19041.1", "5.0.19041.1", dac, true, Net4(528372, "4.8.04084")};
  const Shipped eleven{"6.30.22621.1", "5.0.22621.1", dac, true, Net4(533320, "4.8.09032")};
  const Shipped server2016{"6.30.14393.0", "5.0.14393.0", dac, true, Net4(394802, "4.6.01586")};
  const Shipped server2019{"6.30.17763.1", "5.0.17763.1", dac, true, Net4(461814, "4.7.03062")};
  const Shipped server2022{"6.30.20348.1", "5.0.20348.1", dac, true, Net4(528449, "4.8.04161")};
  const json server2008R2Sp1 = {{"release", "2008-r2"}, {"servicePackMajor", 1}, {"build", 7601}};
  const FreshSystem systems[] = {
      {"xp-sp3-x86", "Windows XP SP3 x86", kGroupNt5, "xp-sp3", "x86", xp, kNt5Administrator},
      {"2003-sp2-x64", "Windows Server 2003 SP2 x64", kGroupNt5, "2003-sp2", "x64", server2003, kNt5Administrator},
      {"vista-sp2-x86", "Windows Vista SP2 x86", kGroupVista, "vista-sp2", "x86", vista, kNt6Administrator},
      {"7-sp1-x86", "Windows 7 SP1 x86", kGroupSeven, "7-sp1", "x86", seven, kNt6Administrator},
      {"7-sp1-x64", "Windows 7 SP1 x64", kGroupSeven, "7-sp1", "x64", seven, kNt6Administrator},
      {"2008-r2-x64", "Windows Server 2008 R2 SP1 x64", kGroupSeven, server2008R2Sp1, "x64", server2008R2,
       kNt6Administrator},
      {"8.1-x64", "Windows 8.1 x64", kGroupLater, AsSetupSeesIt("8.1"), "x64", eightOne, kNt6Administrator},
      {"2012-r2-x64", "Windows Server 2012 R2 x64", kGroupLater, AsSetupSeesIt("2012-r2"), "x64", eightOne,
       kNt6Administrator},
      {"10-x64", "Windows 10 22H2 x64", kGroupLater, AsSetupSeesIt("10"), "x64", ten, kNt10Administrator},
      {"11-x64", "Windows 11 23H2 x64", kGroupLater, AsSetupSeesIt("11"), "x64", eleven, kNt10Administrator},
      {"2016-x64", "Windows Server 2016 x64", kGroupLater, AsSetupSeesIt("2016"), "x64", server2016, kNt6Administrator},
      {"2019-x64", "Windows Server 2019 x64", kGroupLater, AsSetupSeesIt("2019"), "x64", server2019, kNt10Administrator},
      {"2022-x64", "Windows Server 2022 x64", kGroupLater, AsSetupSeesIt("2022"), "x64", server2022, kNt10Administrator},
  };
  std::vector<MachineProfile> machines;
  for (const auto& system : systems) machines.push_back(Fresh(system));
  return machines;
}

std::vector<MachineProfile> ChosenMachines(const std::string& ids) {
  const std::vector<MachineProfile> all = BuiltInMachines();
  std::vector<std::string> chosen, known;
  for (const auto& machine : all) known.push_back(machine.id);
  for (std::size_t at = 0; at <= ids.size();) {
    const std::size_t end = std::min(ids.find(',', at), ids.size());
    const std::string id = ids.substr(at, end - at);
    at = end + 1;
    if (std::find(known.begin(), known.end(), id) == known.end()) {
      throw std::runtime_error("unknown machine \"" + id + "\"; the built-in machines are " + Joined(known));
    }
    chosen.push_back(id);
  }
  std::vector<MachineProfile> machines;
  for (const auto& machine : all) {
    if (std::find(chosen.begin(), chosen.end(), machine.id) != chosen.end()) machines.push_back(machine);
  }
  return machines;
}

MachineProfile LoadMachineFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the machine profile " + file.string());
  json profile;
  try {
    profile = json::parse(in, nullptr, true, true);  // comments allowed, as setup allows them
  } catch (const json::exception& e) {
    throw std::runtime_error("the machine profile " + file.string() + " is not valid JSON: " + e.what());
  }
  if (!profile.is_object()) throw std::runtime_error("the machine profile " + file.string() + " is not a JSON object");
  std::string id = file.stem().string();
  std::string title = id;
  if (profile.contains("title")) {
    if (!profile["title"].is_string()) throw std::runtime_error("the machine profile's \"title\" is not a text");
    title = profile["title"].get<std::string>();
    profile.erase("title");
  }
  // Shares' folders are taken from the profile's own folder, as the loader takes them;
  // the profile the runs read lies elsewhere.
  if (profile.contains("shares") && profile["shares"].is_object()) {
    for (auto& [name, share] : profile["shares"].items()) {
      json& folder = share.is_object() ? share["folder"] : share;
      if (folder.is_string()) folder = (fs::absolute(file).parent_path() / folder.get<std::string>()).string();
    }
  }
  return {id, title, kOwnMachinesGroup, profile};
}
