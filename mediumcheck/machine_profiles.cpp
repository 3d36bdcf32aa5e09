/*
 * Produces the simulated machines for the dry runs as JSON profiles. The built-in ones start as
 * short Shipped records, which Fresh turns into registry and file entries through AddValues and
 * AddSystemFile, so that a 64-bit system gets both its native and its 32-bit side. A user's
 * profile is instead parsed from disk, loses its title and has its share folders made absolute.
 * Both ways end in a MachineProfile, so the caller can put them in one list.
 */
#include "machine_profiles.h"

#include <fstream>
#include <stdexcept>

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

void AddSystemFile(json& files, bool is64Bit, const std::string& name, const std::string& version) {
  // An empty version still enters the file, as an empty object: it exists but states no version.
  // WindowsCodecs.dll is entered this way.
  json file = version.empty() ? json::object() : json{{"version", version}};
  files["C:\\Windows\\System32\\" + name] = file;
  // On 64-bit Windows SysWOW64 holds the 32-bit system files, so a 64-bit machine gets the file in
  // both folders.
  if (is64Bit) files["C:\\Windows\\SysWOW64\\" + name] = file;
}

// The windows argument is JSON because it takes two forms: a short name such as "xp-sp3", or an
// object with release, service pack and build, as for Server 2008 R2.
MachineProfile Fresh(const std::string& id, const std::string& title, const json& windows,
                     const std::string& architecture, const Shipped& shipped) {
  // Whatever is not exactly "x86" counts as 64-bit.
  const bool is64Bit = architecture != "x86";
  json profile = {{"windows", windows}, {"architecture", architecture}, {"process", "32-bit"},
                  {"languages", {{"system", 1033}, {"user", 1033}}}};
  json registry = json::array();
  json files = json::object();
  if (!shipped.msxml6.empty()) AddSystemFile(files, is64Bit, "msxml6.dll", shipped.msxml6);
  AddSystemFile(files, is64Bit, "msi.dll", shipped.msi);
  if (shipped.imagingComponent) AddSystemFile(files, is64Bit, "WindowsCodecs.dll", "");
  AddValues(registry, is64Bit, "HKLM\\SOFTWARE\\Microsoft\\DataAccess", {{"FullInstallVer", shipped.dataAccess}});
  for (const auto& [key, values] : shipped.frameworks) {
    AddValues(registry, is64Bit, "HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\" + key, values);
  }
  profile["registry"] = registry;
  profile["files"] = files;
  return {id, title, profile};
}

const json kNet20 = {{"Install", 1}, {"SP", 2}, {"Version", "2.0.50727.4016"}};
const json kNet30 = {{"Install", 1}, {"SP", 2}, {"Version", "3.0.30729.4037"}};
const json kNet35 = {{"Install", 1}, {"SP", 1}, {"Version", "3.5.30729.5420"}};

}  // namespace

std::vector<MachineProfile> BuiltInMachines() {
  const Shipped xp{"6.20.1099.0", "3.1.4001.5512", "2.81.3959.0", false, {}};
  // The empty first text means that this system has no msxml6.dll entry.
  const Shipped server2003{"", "3.1.4001.5512", "2.82.3959.0", false, {}};
  const Shipped vista{"6.20.5002.0", "4.5.6002.18005", "6.0.6002.18005", true,
                      {{"v2.0.50727", kNet20}, {"v3.0", kNet30}}};
  // Used for both the x86 and the x64 machine; the doubled entries of the latter come from Fresh.
  const Shipped seven{"6.30.7601.17514", "5.0.7601.17514", "6.1.7601.17514", true,
                      {{"v2.0.50727", kNet20}, {"v3.0", kNet30}, {"v3.5", kNet35}}};
  // Server 2008 R2 carries .NET 3.5.1 as a feature that is off after installation.
  const Shipped server2008R2{"6.30.7601.17514", "5.0.7601.17514", "6.1.7601.17514", true, {}};
  return {
      Fresh("xp-sp3-x86", "Windows XP SP3 x86", "xp-sp3", "x86", xp),
      Fresh("2003-sp2-x64", "Windows Server 2003 SP2 x64", "2003-sp2", "x64", server2003),
      Fresh("vista-sp2-x86", "Windows Vista SP2 x86", "vista-sp2", "x86", vista),
      Fresh("7-sp1-x86", "Windows 7 SP1 x86", "7-sp1", "x86", seven),
      Fresh("7-sp1-x64", "Windows 7 SP1 x64", "7-sp1", "x64", seven),
      Fresh("2008-r2-x64", "Windows Server 2008 R2 SP1 x64",
            {{"release", "2008-r2"}, {"servicePackMajor", 1}, {"build", 7601}}, "x64", server2008R2),
  };
}

MachineProfile LoadMachineFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the machine profile " + file.string());
  json profile;
  try {
    // The third argument keeps exceptions on, so a syntax error reaches the handler below and is
    // reported with the file's name.
    profile = json::parse(in, nullptr, true, true);  // comments allowed, as setup allows them
  } catch (const json::exception& e) {
    throw std::runtime_error("the machine profile " + file.string() + " is not valid JSON: " + e.what());
  }
  if (!profile.is_object()) throw std::runtime_error("the machine profile " + file.string() + " is not a JSON object");
  // The name without folder and last extension: "lab/kiosk.json" gives the id "kiosk", which is
  // the title too unless the profile has one.
  std::string id = file.stem().string();
  std::string title = id;
  if (profile.contains("title")) {
    if (!profile["title"].is_string()) throw std::runtime_error("the machine profile's \"title\" is not a text");
    title = profile["title"].get<std::string>();
    // The title now lives in the MachineProfile, so it is taken out of the JSON that is passed on.
    profile.erase("title");
  }
  // Shares' folders are taken from the profile's own folder, as the loader takes them;
  // the profile the runs read lies elsewhere.
  if (profile.contains("shares") && profile["shares"].is_object()) {
    for (auto& [name, share] : profile["shares"].items()) {
      // A share is either an object with a "folder" member or the folder text itself. The
      // reference lets the next line change either form in place.
      json& folder = share.is_object() ? share["folder"] : share;
      // In /data/pc.json the folder "files" becomes /data/files. An absolute folder stays as it
      // is, because the path operator / drops the left side then.
      if (folder.is_string()) folder = (fs::absolute(file).parent_path() / folder.get<std::string>()).string();
    }
  }
  return {id, title, profile};
}
