#include "os/sim/profile.h"

#include <cstdlib>
#include <fstream>

#include "os/sim/text.h"

namespace os::sim {
namespace {

using nlohmann::json;

Text W(const json& value) { return FromUtf8(value.get<std::string>()); }

// A member of the profile, or an empty one; a reference, so that loops over it never
// iterate a temporary.
const json& Section(const json& owner, const char* name, const json& empty) {
  auto found = owner.find(name);
  return found == owner.end() ? empty : *found;
}
const json kNoObject = json::object();
const json kNoArray = json::array();

Hive ParseHive(const std::string& name) {
  if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") return Hive::LocalMachine;
  if (name == "HKCU" || name == "HKEY_CURRENT_USER") return Hive::CurrentUser;
  if (name == "HKCR" || name == "HKEY_CLASSES_ROOT") return Hive::ClassesRoot;
  if (name == "HKU" || name == "HKEY_USERS") return Hive::Users;
  if (name == "HKPD" || name == "HKEY_PERFORMANCE_DATA") return Hive::PerformanceData;
  if (name == "HKPT" || name == "HKEY_PERFORMANCE_TEXT") return Hive::PerformanceText;
  if (name == "HKPN" || name == "HKEY_PERFORMANCE_NLSTEXT") return Hive::PerformanceNlsText;
  if (name == "HKCC" || name == "HKEY_CURRENT_CONFIG") return Hive::CurrentConfig;
  if (name == "HKDD" || name == "HKEY_DYN_DATA") return Hive::DynData;
  if (name == "HKCULS" || name == "HKEY_CURRENT_USER_LOCAL_SETTINGS") return Hive::CurrentUserLocalSettings;
  throw ProfileError("unknown registry hive: " + name);
}

RegView ParseView(const json& entry) {
  std::string view = entry.value("view", "default");
  if (view == "32") return RegView::Key32;
  if (view == "64") return RegView::Key64;
  if (view == "default") return RegView::Default;
  throw ProfileError("unknown registry view: " + view);
}

// "HKLM\\SOFTWARE\\x" -> (hive, "SOFTWARE\\x")
std::pair<Hive, Text> SplitKey(const std::string& key) {
  std::size_t slash = key.find('\\');
  return {ParseHive(key.substr(0, slash)), slash == std::string::npos ? Text() : FromUtf8(key.substr(slash + 1))};
}

void AppendUtf16(std::vector<std::uint8_t>& bytes, const Text& text) {
  for (wchar_t c : text) {
    std::uint32_t u = static_cast<std::uint32_t>(c);
    auto put = [&](std::uint32_t unit) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    if (u >= 0x10000) {
      u -= 0x10000;
      put(0xD800 + (u >> 10));
      put(0xDC00 + (u & 0x3FF));
    } else {
      put(u);
    }
  }
  bytes.push_back(0);
  bytes.push_back(0);
}

RegValue ParseValue(json value) {
  if (value.is_number_integer()) value = json{{"type", "dword"}, {"data", value}};
  if (value.is_string()) value = json{{"type", "sz"}, {"data", value}};
  std::string type = value.at("type");
  const json& data = value.at("data");
  RegValue out;
  if (type == "dword" || type == "qword") {
    out.type = type == "dword" ? kRegDword : kRegQword;
    auto number = data.get<std::uint64_t>();
    for (int i = 0; i < (type == "dword" ? 4 : 8); ++i) out.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
  } else if (type == "sz" || type == "expand_sz") {
    out.type = type == "sz" ? kRegSz : kRegExpandSz;
    AppendUtf16(out.data, W(data));
  } else if (type == "multi_sz") {
    out.type = kRegMultiSz;
    for (const auto& item : data) AppendUtf16(out.data, W(item));
    AppendUtf16(out.data, Text());
  } else if (type == "binary") {
    out.type = kRegBinary;
    out.data = data.get<std::vector<std::uint8_t>>();
  } else {
    throw ProfileError("unknown registry value type: " + type);
  }
  return out;
}

Product ParseProduct(const json& p) {
  Product product;
  product.code = W(p.at("code"));
  product.state = p.value("state", static_cast<int>(kInstallStateDefault));
  product.version = FromUtf8(p.value("version", ""));
  product.upgradeCode = FromUtf8(p.value("upgradeCode", ""));
  product.name = FromUtf8(p.value("name", ""));
  return product;
}

Effect ParseEffect(const json& e) {
  if (e.contains("installProduct")) {
    Product product = ParseProduct(e["installProduct"]);
    return [product](Machine& m) { m.WithProduct(product); };
  }
  if (e.contains("setValue")) {
    const json& v = e["setValue"];
    auto [hive, key] = SplitKey(v.at("key"));
    Text name = FromUtf8(v.value("name", ""));
    RegValue value = ParseValue(v.at("value"));
    RegView view = ParseView(v);
    return [=](Machine& m) {
      m.Registry().CreateKey(hive, key, view);
      m.Registry().SetValue(hive, key, name, value, view);
    };
  }
  if (e.contains("createFile")) {
    Text path = W(e["createFile"]);
    return [path](Machine& m) { m.WithFile(path); };
  }
  if (e.contains("setFileVersion")) {
    Text path = W(e["setFileVersion"].at("path"));
    Text version = W(e["setFileVersion"].at("version"));
    return [path, version](Machine& m) { m.WithFileVersion(path, version); };
  }
  if (e.contains("deleteFile")) {
    Text path = W(e["deleteFile"]);
    return [path](Machine& m) { m.Files().DeleteFile(path); };
  }
  throw ProfileError("unknown effect: " + e.dump());
}

std::vector<Effect> ParseEffects(const json& owner) {
  std::vector<Effect> effects;
  for (const auto& e : Section(owner, "effects", kNoArray)) effects.push_back(ParseEffect(e));
  return effects;
}

std::uint16_t ParseArchitecture(const std::string& name) {
  if (name == "x86") return kArchitectureIntel;
  if (name == "x64") return kArchitectureAmd64;
  if (name == "ia64") return kArchitectureIa64;
  throw ProfileError("unknown architecture: " + name);
}

std::uint32_t ParseDriveType(const std::string& name) {
  if (name == "fixed") return kDriveFixed;
  if (name == "remote") return kDriveRemote;
  if (name == "cdrom") return kDriveCdRom;
  if (name == "removable") return kDriveRemovable;
  if (name == "ramdisk") return kDriveRamDisk;
  throw ProfileError("unknown drive type: " + name);
}

SystemTime ParseTime(const std::string& text) {
  SystemTime t;
  int y, mo, d, h, mi, s;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    throw ProfileError("localTime must read YYYY-MM-DDTHH:MM:SS: " + text);
  }
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  t.second = static_cast<std::uint16_t>(s);
  return t;
}

void ApplyWindows(Machine& m, const json& windows) {
  if (windows.is_string()) {
    m.WithWindows(windows.get<std::string>());
    return;
  }
  OsVersion v = windows.contains("release") ? WindowsRelease(windows["release"]) : m.version;
  v.major = windows.value("major", v.major);
  v.minor = windows.value("minor", v.minor);
  v.build = windows.value("build", v.build);
  v.servicePackMajor = windows.value("servicePackMajor", v.servicePackMajor);
  v.servicePackMinor = windows.value("servicePackMinor", v.servicePackMinor);
  v.productType = windows.value("productType", v.productType);
  if (windows.contains("servicePack")) v.servicePack = W(windows["servicePack"]);
  m.WithVersion(v);
}

}  // namespace

std::unique_ptr<Machine> MachineFromJson(const json& p, const std::filesystem::path& base) {
  auto m = std::make_unique<Machine>();
  try {
    if (p.contains("windows")) ApplyWindows(*m, p["windows"]);
    if (p.contains("architecture")) {
      m->WithArchitecture(ParseArchitecture(p["architecture"]), p.value("process", "32-bit") == "64-bit");
    }
    m->hasIsWow64Process = p.value("hasIsWow64Process", m->hasIsWow64Process);
    m->hasGetNativeSystemInfo = p.value("hasGetNativeSystemInfo", m->hasGetNativeSystemInfo);
    if (p.contains("languages")) {
      m->systemLanguage = p["languages"].value("system", m->systemLanguage);
      m->userLanguage = p["languages"].value("user", m->userLanguage);
    }
    if (p.contains("localTime")) m->localTime = ParseTime(p["localTime"]);
    for (const auto& [letter, drive] : Section(p, "drives", kNoObject).items()) {
      std::filesystem::path folder = drive.is_string() ? drive.get<std::string>() : drive.at("folder").get<std::string>();
      std::uint32_t type = drive.is_object() ? ParseDriveType(drive.value("type", "fixed")) : kDriveFixed;
      m->WithDrive(static_cast<wchar_t>(letter.at(0)), folder.is_absolute() ? folder : base / folder, type);
    }
    for (const auto& [root, folder] : Section(p, "shares", kNoObject).items()) {
      std::filesystem::path host = folder.get<std::string>();
      m->WithShare(FromUtf8(root), host.is_absolute() ? host : base / host);
    }
    if (p.contains("tempPath")) m->tempPath = W(p["tempPath"]);
    if (p.contains("windowsFolder")) m->windowsFolder = W(p["windowsFolder"]);
    if (p.contains("modulePath")) m->WithModulePath(W(p["modulePath"]));
    if (p.contains("currentFolder")) m->currentFolder = W(p["currentFolder"]);
    m->otherCopiesRunning = p.value("otherCopiesRunning", 0);
    if (p.contains("privileges")) {
      m->tokenPrivileges.clear();
      for (const auto& name : p["privileges"]) m->WithPrivilege(W(name));
    }
    for (const auto& [name, value] : Section(p, "environment", kNoObject).items()) {
      m->WithEnvironment(FromUtf8(name), W(value));
    }
    for (const auto& key : Section(p, "registry", kNoArray)) {
      auto [hive, path] = SplitKey(key.at("key"));
      RegView view = ParseView(key);
      m->WithKey(hive, path, view);
      for (const auto& [name, value] : Section(key, "values", kNoObject).items()) {
        m->WithValue(hive, path, FromUtf8(name), ParseValue(value), view);
      }
    }
    for (const auto& [path, file] : Section(p, "files", kNoObject).items()) {
      if (!m->HostPath(FromUtf8(path)).empty() && !std::filesystem::exists(m->HostPath(FromUtf8(path)))) {
        m->WithFile(FromUtf8(path), file.value("content", ""));
      }
      if (file.contains("version")) m->WithFileVersion(FromUtf8(path), W(file["version"]));
    }
    for (const auto& product : Section(p, "products", kNoArray)) m->WithProduct(ParseProduct(product));
    for (const auto& [path, package] : Section(p, "packages", kNoObject).items()) {
      m->WithPackage(FromUtf8(path), Package{package.value("result", 0u), ParseEffects(package)});
    }
    for (const auto& [match, program] : Section(p, "programs", kNoObject).items()) {
      Program sim;
      sim.exitCode = program.value("exitCode", 0u);
      sim.runMilliseconds = program.value("runMilliseconds", 0u);
      sim.startFails = program.value("startFails", false);
      sim.effects = ParseEffects(program);
      for (const auto& event : Section(program, "events", kNoArray)) {
        sim.events.push_back({event.at("kind"), event.value("control", 0)});
      }
      m->WithProgram(FromUtf8(match), sim);
    }
    m->messageBoxAnswers = p.value("messageBoxAnswers", std::vector<std::int32_t>{});
    for (const auto& [name, value] : Section(p, "sharedCounters", kNoObject).items()) {
      m->sharedCounters[FromUtf8(name)] = value.get<std::int32_t>();
    }
  } catch (const json::exception& e) {
    throw ProfileError(std::string("malformed machine profile: ") + e.what());
  } catch (const std::invalid_argument& e) {
    throw ProfileError(e.what());
  }
  return m;
}

std::unique_ptr<Machine> LoadProfile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ProfileError("cannot read machine profile " + file.string());
  json profile;
  try {
    profile = json::parse(in, nullptr, true, true);  // comments allowed
  } catch (const json::exception& e) {
    throw ProfileError("machine profile " + file.string() + ": " + e.what());
  }
  return MachineFromJson(profile, std::filesystem::absolute(file).parent_path());
}

std::unique_ptr<Machine> MachineFromEnvironment(int argc, char** argv) {
  const char* profile = std::getenv("RUVUVARA_MACHINE");
  auto machine = profile != nullptr && *profile != '\0' ? LoadProfile(profile) : std::make_unique<Machine>();
  if (const char* journal = std::getenv("RUVUVARA_JOURNAL"); journal != nullptr && *journal != '\0') {
    machine->SetJournalFile(journal);
  }
  // The command line Windows would give: the program's path, then the arguments,
  // quoted where they hold blanks.
  Text line = L"\"" + machine->modulePath + L"\"";
  for (int i = 1; i < argc; ++i) {
    Text arg = FromUtf8(argv[i]);
    line += arg.find_first_of(L" \t") == Text::npos && !arg.empty() ? L" " + arg : L" \"" + arg + L"\"";
  }
  machine->commandLine = line;
  return machine;
}

}  // namespace os::sim
