/*
 * Turns a JSON description into a simulated Windows machine and runs a program against it. Control
 * goes from RunOnSimulatedMachine through MachineFromEnvironment and LoadProfile to
 * MachineFromJson, which fills a fresh Machine section by section with the help of the small
 * parsers above it. The order of sections matters: drives and shares come before the files that
 * live on them, and the folders before the environment variables derived from them. JSON errors
 * and the builders' exceptions met while filling leave as ProfileError, which
 * RunOnSimulatedMachine prints. Effects are parsed at load time into closures, which later act on
 * whatever Machine they are handed.
 */
#include "os/sim/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <system_error>

#include "os/platform.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

using nlohmann::json;

// A value that is not a JSON string throws a json::exception here, which MachineFromJson turns
// into a "malformed machine profile" error.
Text W(const json& value) { return FromUtf8(value.get<std::string>()); }

// A member of the profile, or an empty one; a reference, so that loops over it never
// iterate a temporary. A member of another kind than `empty` is a mistake.
const json& Section(const json& owner, const char* name, const json& empty) {
  auto found = owner.find(name);
  if (found == owner.end()) return empty;
  // The kind of `empty` doubles as the expected kind, so an explicit null is refused too; only a
  // member left out counts as empty.
  if (found->type() != empty.type()) {
    throw ProfileError(std::string(name) + " must be a JSON " + (empty.is_object() ? "object" : "array"));
  }
  return *found;
}
// These live as long as the program, so the reference Section returns for a missing member stays
// valid throughout a loop.
const json kNoObject = json::object();
const json kNoArray = json::array();

// Names match exactly, upper case included; "hklm" is an unknown hive.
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

// The view is a string in the profile: "32" is accepted, while the number 32 is a JSON type error.
RegView ParseView(const json& entry) {
  std::string view = entry.value("view", "default");
  if (view == "32") return RegView::Key32;
  if (view == "64") return RegView::Key64;
  if (view == "default") return RegView::Default;
  throw ProfileError("unknown registry view: " + view);
}

// "HKLM\\SOFTWARE\\x" -> (hive, "SOFTWARE\\x")
std::pair<Hive, Text> SplitKey(const std::string& key) {
  // Without a backslash `slash` is npos, so substr takes the whole string as the hive and the key
  // path stays empty: "HKCU" names the hive's root.
  std::size_t slash = key.find('\\');
  return {ParseHive(key.substr(0, slash)), slash == std::string::npos ? Text() : FromUtf8(key.substr(slash + 1))};
}

// Appends text the way the registry stores it: UTF-16, low byte first, with a closing zero unit.
// wchar_t has 32 bits on Linux, so a character above 0xFFFF must be split into two surrogates.
// U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give
// 0xDE00, and the bytes are 3D D8 00 DE.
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
  // The terminator is written even for empty text, and ParseValue relies on that to close a
  // multi_sz list.
  bytes.push_back(0);
  bytes.push_back(0);
}

// Takes its argument by value because the two short forms are rewritten in place into the full
// {"type", "data"} form. A bare 5 becomes a dword and a bare "x" an sz, so the code below handles
// one shape only. `data` refers into this local copy and must not outlive it.
RegValue ParseValue(json value) {
  if (value.is_number_integer()) value = json{{"type", "dword"}, {"data", value}};
  if (value.is_string()) value = json{{"type", "sz"}, {"data", value}};
  std::string type = value.at("type");
  const json& data = value.at("data");
  RegValue out;
  if (type == "dword" || type == "qword") {
    out.type = type == "dword" ? kRegDword : kRegQword;
    auto number = data.get<std::uint64_t>();
    // Lowest byte first: the dword 0x12345678 is stored as 78 56 34 12. A dword keeps just the low
    // four bytes of the number.
    for (int i = 0; i < (type == "dword" ? 4 : 8); ++i) out.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
  } else if (type == "sz" || type == "expand_sz") {
    out.type = type == "sz" ? kRegSz : kRegExpandSz;
    AppendUtf16(out.data, W(data));
  } else if (type == "multi_sz") {
    out.type = kRegMultiSz;
    for (const auto& item : data) AppendUtf16(out.data, W(item));
    // Each item brings its own terminator, and the empty text adds the one that ends the list:
    // ["a", "b"] gives 61 00 00 00 62 00 00 00 00 00. An empty list is two zero bytes.
    AppendUtf16(out.data, Text());
  } else if (type == "binary") {
    out.type = kRegBinary;
    // Binary data is a JSON array of byte numbers; a string of hex digits is a type error.
    out.data = data.get<std::vector<std::uint8_t>>();
  } else {
    throw ProfileError("unknown registry value type: " + type);
  }
  return out;
}

// Only the code is required. The state falls back to kInstallStateDefault and the texts to empty
// ones.
Product ParseProduct(const json& p) {
  Product product;
  product.code = W(p.at("code"));
  product.state = p.value("state", static_cast<int>(kInstallStateDefault));
  product.version = FromUtf8(p.value("version", ""));
  product.upgradeCode = FromUtf8(p.value("upgradeCode", ""));
  product.name = FromUtf8(p.value("name", ""));
  return product;
}

// Reads one effect now and returns a closure that carries it out later, so a mistake in the
// profile shows while loading and not in the middle of a run. The members are tried in the order
// below and the first one found decides, so an object holds one effect. An entry that is not an
// object matches none of them and ends in the error at the bottom.
Effect ParseEffect(const json& e) {
  if (e.contains("installProduct")) {
    Product product = ParseProduct(e["installProduct"]);
    return [product](Machine& m) { m.WithProduct(product); };
  }
  if (e.contains("setValue")) {
    const json& v = e["setValue"];
    // Plain names, not structured bindings: a lambda may not capture those in C++17.
    const std::pair<Hive, Text> split = SplitKey(v.at("key"));
    const Hive hive = split.first;
    const Text key = split.second;
    Text name = FromUtf8(v.value("name", ""));
    RegValue value = ParseValue(v.at("value"));
    RegView view = ParseView(v);
    // The captures are copies, since the JSON may be gone when the effect runs. The key is created
    // first so that the effect does not depend on the profile having listed it.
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
    // This goes through the simulated file area and its rules: a missing or open file is left
    // alone without an error, and a successful deletion is recorded in the journal.
    return [path](Machine& m) { m.Files().DeleteFile(path); };
  }
  throw ProfileError("unknown effect: " + e.dump());
}

// An owner without an "effects" member gets an empty list; a member that is not an array is
// refused by Section.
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
  // The six numbers are uninitialised until sscanf stores them, so they may be read only after all
  // six conversions have succeeded. Leading zeros are optional: 2024-1-2T3:4:5 is read as well.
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

wchar_t DriveLetter(const std::string& name) {
  // The size is checked first, so name[0] exists when it is looked at. The step through unsigned
  // char keeps a byte above 0x7F from turning into a huge wide-character value through sign
  // extension.
  if (name.size() != 1 || !std::iswalpha(static_cast<wint_t>(static_cast<unsigned char>(name[0])))) {
    throw ProfileError("a drive letter is one letter A to Z, not \"" + name + "\"");
  }
  // Letters are stored in upper case, the form in which GetDriveType looks drives up; "c" and "C"
  // name the same drive.
  return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(name[0])));
}

// The host folder of a drive or share, created when missing; relative folders are taken
// from the profile's own folder.
std::filesystem::path HostFolder(const std::filesystem::path& base, const std::string& folder,
                                 const std::string& owner) {
  std::filesystem::path host = folder;
  if (!host.is_absolute()) host = base / host;
  std::error_code error;
  if (std::filesystem::exists(host, error) && !std::filesystem::is_directory(host, error)) {
    throw ProfileError(owner + " maps to " + host.string() + ", which is not a folder");
  }
  // create_directories returns false for a folder that is already there, so the error code decides
  // and not the result.
  std::filesystem::create_directories(host, error);
  if (error) throw ProfileError(owner + " maps to " + host.string() + ", which cannot be created: " + error.message());
  return host;
}

// A plain string names a release. An object starts from its "release", or from the machine's
// present version without one, and then replaces single fields, so {"build": 9600} changes the
// build number and nothing else.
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

// What the console tools meet: the network, the console window, the Service Control
// Manager that starts the program as a service, the event log.
void ApplyToolSettings(Machine& m, const json& p) {
  if (p.contains("network")) {
    const json& network = p["network"];
    // Missing and null differ: a missing "upAt" means 0, while null leaves the optional without a
    // value. The conditional yields a temporary, whose life the reference extends to the end of
    // the block.
    const json& upAt = network.contains("upAt") ? network["upAt"] : json(0);
    m.network.upAt = upAt.is_null() ? std::nullopt : std::optional<std::uint32_t>(upAt.get<std::uint32_t>());
    m.network.flags = network.value("flags", m.network.flags);
    m.network.errorWhileDown = network.value("errorWhileDown", m.network.errorWhileDown);
  }
  // The fallback is the field's present value, so a member left out keeps the machine's own
  // default. The same pattern is used for the other settings here.
  m.consoleWindow = p.value("consoleWindow", m.consoleWindow);
  m.eventLogAvailable = p.value("eventLog", m.eventLogAvailable);
  m.installersHaveNoEffects = p.value("installersHaveNoEffects", m.installersHaveNoEffects);
  if (p.contains("service")) {
    const json& service = p["service"];
    // The mere presence of "service" is enough; an empty object already marks the process as
    // started by the service manager.
    m.serviceManager.startedThisProcess = true;
    if (service.contains("arguments")) {
      // A given list replaces the default arguments, and an empty array leaves none. Without the
      // member the defaults stay, which is why the clearing sits inside the check.
      m.serviceManager.startArguments.clear();
      for (const auto& argument : Section(service, "arguments", kNoArray)) m.serviceManager.startArguments.push_back(W(argument));
    }
    for (const auto& control : Section(service, "controls", kNoArray)) {
      m.WithServiceControl(control.at("at").get<std::uint32_t>(), control.at("control").get<std::uint32_t>());
    }
    m.serviceManager.handlerRegistrationError =
        service.value("handlerRegistrationError", m.serviceManager.handlerRegistrationError);
    m.serviceManager.eventCreationFails = service.value("eventCreationFails", m.serviceManager.eventCreationFails);
  }
}

}  // namespace

std::unique_ptr<Machine> MachineFromJson(const json& p, const std::filesystem::path& base) {
  if (!p.is_object()) throw ProfileError("a machine profile is a JSON object");
  // Whatever goes wrong below, `m` is destroyed on the way out, and its host folder with it.
  auto m = std::make_unique<Machine>();
  try {
    if (p.contains("windows")) ApplyWindows(*m, p["windows"]);
    if (p.contains("architecture")) {
      // "process" is read only beside an "architecture", and the flag is true for exactly
      // "64-bit".
      m->WithArchitecture(ParseArchitecture(p["architecture"]), p.value("process", "32-bit") == "64-bit");
    }
    m->hasIsWow64Process = p.value("hasIsWow64Process", m->hasIsWow64Process);
    m->hasGetNativeSystemInfo = p.value("hasGetNativeSystemInfo", m->hasGetNativeSystemInfo);
    m->hasSysnative = p.value("sysnative", m->hasSysnative);
    if (p.contains("languages")) {
      m->systemLanguage = p["languages"].value("system", m->systemLanguage);
      m->userLanguage = p["languages"].value("user", m->userLanguage);
    }
    if (p.contains("localTime")) m->localTime = ParseTime(p["localTime"]);
    if (p.contains("uptime")) {
      m->uptime = p["uptime"].get<std::uint64_t>();
      // The tick count holds the low 32 bits of the uptime and so wraps: an uptime of 4294967301
      // gives 5 ticks.
      m->ticks = static_cast<std::uint32_t>(m->uptime);
    }
    for (const auto& [letter, drive] : Section(p, "drives", kNoObject).items()) {
      const wchar_t name = DriveLetter(letter);
      // A drive is either the folder itself, as a string, or an object with "folder" and an
      // optional "type". The short form is a fixed drive.
      std::string folder = drive.is_string() ? drive.get<std::string>() : drive.at("folder").get<std::string>();
      std::uint32_t type = drive.is_object() ? ParseDriveType(drive.value("type", "fixed")) : kDriveFixed;
      m->WithDrive(name, HostFolder(base, folder, "drive " + letter + ":"), type);
    }
    for (const auto& [root, folder] : Section(p, "shares", kNoObject).items()) {
      // The shortest valid name, \\a\b, has five characters. The search starts at index 2 to skip
      // the leading pair and find the backslash between server and share.
      if (root.size() < 5 || root.compare(0, 2, "\\\\") != 0 || root.find('\\', 2) == std::string::npos) {
        throw ProfileError("a share is named \\\\server\\share, not \"" + root + "\"");
      }
      m->WithShare(FromUtf8(root), HostFolder(base, folder.get<std::string>(), "share " + root));
    }
    if (p.contains("tempPath")) m->tempPath = W(p["tempPath"]);
    if (p.contains("windowsFolder")) m->windowsFolder = W(p["windowsFolder"]);
    if (p.contains("modulePath")) m->WithModulePath(W(p["modulePath"]));
    if (p.contains("currentFolder")) m->currentFolder = W(p["currentFolder"]);
    // The Windows variables follow the folders just named; the profile's own come after.
    m->WithWindowsEnvironment();
    m->otherCopiesRunning = p.value("otherCopiesRunning", 0);
    if (p.contains("privileges")) {
      // The list replaces the default privileges, so an empty array leaves the process with none.
      m->tokenPrivileges.clear();
      for (const auto& name : p["privileges"]) m->WithPrivilege(W(name));
    }
    for (const auto& [name, value] : Section(p, "environment", kNoObject).items()) {
      m->WithEnvironment(FromUtf8(name), W(value));
    }
    for (const auto& key : Section(p, "registry", kNoArray)) {
      auto [hive, path] = SplitKey(key.at("key"));
      RegView view = ParseView(key);
      // The key is created before its values are looked at, so an entry without "values" still
      // gives an existing, empty key.
      m->WithKey(hive, path, view);
      for (const auto& [name, value] : Section(key, "values", kNoObject).items()) {
        m->WithValue(hive, path, FromUtf8(name), ParseValue(value), view);
      }
    }
    for (const auto& [path, file] : Section(p, "files", kNoObject).items()) {
      // Needs the drives and shares set above, as they decide where a simulated path lands on the
      // host.
      const std::filesystem::path host = m->HostPath(FromUtf8(path));
      std::error_code error;
      // Content is written only where the host has no such file yet, so a file already lying in a
      // mapped folder is kept as it is. Its version can still be set below.
      if (!host.empty() && !std::filesystem::exists(host, error)) m->WithFile(FromUtf8(path), file.value("content", ""));
      if (file.contains("version")) m->WithFileVersion(FromUtf8(path), W(file["version"]));
    }
    for (const auto& product : Section(p, "products", kNoArray)) m->WithProduct(ParseProduct(product));
    for (const auto& [path, package] : Section(p, "packages", kNoObject).items()) {
      m->WithPackage(FromUtf8(path), Package{package.value("result", 0u), ParseEffects(package)});
    }
    for (const auto& [match, program] : Section(p, "programs", kNoObject).items()) {
      Program sim;
      // The type of the fallback picks the type that is read, so 0u asks for an unsigned number
      // where a plain 0 would ask for an int.
      sim.exitCode = program.value("exitCode", 0u);
      sim.runMilliseconds = program.value("runMilliseconds", 0u);
      sim.startFails = program.value("startFails", false);
      sim.exitCodes = program.value("exitCodes", std::vector<std::uint32_t>{});
      sim.startErrors = program.value("startErrors", std::vector<std::uint32_t>{});
      sim.child = FromUtf8(program.value("child", ""));
      sim.effects = ParseEffects(program);
      for (const auto& event : Section(program, "events", kNoArray)) {
        sim.events.push_back({event.at("kind"), event.value("control", 0), event.value("line", 0)});
      }
      m->WithProgram(FromUtf8(match), sim);
    }
    for (const auto& running : Section(p, "runningProcesses", kNoArray)) {
      Program behaviour;
      behaviour.exitCode = running.value("exitCode", 0u);
      behaviour.runMilliseconds = running.value("runMilliseconds", 0u);
      behaviour.effects = ParseEffects(running);
      // The fallback is spelled out as 64 bits wide because a plain 0 would read the creation time
      // as an int and cut a large one short.
      m->WithRunningProcess(running.at("id").get<std::uint32_t>(), running.value("creationTime", std::uint64_t{0}),
                            W(running.at("program")), behaviour);
    }
    m->messageBoxAnswers = p.value("messageBoxAnswers", std::vector<std::int32_t>{});
    for (const auto& action : Section(p, "dialogActions", kNoArray)) {
      m->dialogActions.push_back({action.at("kind"), action.value("control", 0), action.value("line", 0)});
    }
    m->nestedJobsRefused = p.value("nestedJobsRefused", m->nestedJobsRefused);
    for (const auto& [name, until] : Section(p, "mutexesHeldUntil", kNoObject).items()) {
      m->mutexesHeldUntil[FromUtf8(name)] = until.get<std::uint64_t>();
    }
    for (const auto& [name, value] : Section(p, "sharedCounters", kNoObject).items()) {
      m->sharedCounters[FromUtf8(name)] = value.get<std::int32_t>();
    }
    ApplyToolSettings(*m, p);
  } catch (const ProfileError&) {
    // A ProfileError is a std::exception too, so it has to be caught first to keep its message
    // unchanged. For the same reason json::exception stands before the general handler, which
    // would drop the "malformed" prefix.
    throw;
  } catch (const json::exception& e) {
    throw ProfileError(std::string("malformed machine profile: ") + e.what());
  } catch (const std::exception& e) {
    // The builders' own checks: unknown releases, files the host cannot hold.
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
  // The path is made absolute before its parent is taken: a bare "machine.json" has an empty
  // parent path, while relative host folders need a real one.
  return MachineFromJson(profile, std::filesystem::absolute(file).parent_path());
}

std::unique_ptr<Machine> MachineFromEnvironment(int argc, char** argv) {
  const char* profile = std::getenv("RUVUVARA_MACHINE");
  std::unique_ptr<Machine> machine;
  try {
    // An empty variable counts as unset. The default machine is made inside the try as well, so a
    // failure to set it up is also reported as a ProfileError.
    machine = profile != nullptr && *profile != '\0' ? LoadProfile(profile) : std::make_unique<Machine>();
  } catch (const ProfileError&) {
    throw;
  } catch (const std::exception& e) {
    throw ProfileError(std::string("cannot set up the simulated machine: ") + e.what());
  }
  if (const char* journal = std::getenv("RUVUVARA_JOURNAL"); journal != nullptr && *journal != '\0') {
    machine->SetJournalFile(journal);
  }
  // The command line Windows would give: the program's path, then the arguments, each
  // written so that the usual splitting gives it back.
  Text line = L"\"" + machine->modulePath + L"\"";
  // argv[0] is left out because the machine's module path, which the profile may set, already
  // stands at the front.
  for (int i = 1; i < argc; ++i) line += L" " + QuotedArgument(FromUtf8(argv[i]));
  machine->commandLine = line;
  return machine;
}

Text QuotedArgument(const Text& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == Text::npos) return argument;
  // Backslashes are doubled only before a quote (an inner one, escaped, or the closing
  // one); elsewhere they stand for themselves.
  Text quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      // Backslashes are counted and held back, since the character after the run decides how many
      // must be written.
      ++backslashes;
      continue;
    }
    // One backslash before an inner quote becomes 2 * 1 + 1 = 3: two stand for the backslash and
    // the third escapes the quote. Before another character the run is written as it was.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  // A run at the end meets the closing quote. "My App2\" is written with two backslashes there, as
  // a single one would escape that quote and the argument would run on.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

int RunOnSimulatedMachine(const char* program, int argc, char** argv, const std::function<int(Machine&)>& run) {
  std::unique_ptr<Machine> machine;
  try {
    machine = MachineFromEnvironment(argc, argv);
  } catch (const ProfileError& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 2;
  }
  // Declared after `machine`, so it is destroyed before it: the platform is uninstalled while the
  // machine it refers to still exists.
  os::ScopedPlatform installed(*machine);
  try {
    int exitCode = run(*machine);
    // Recorded here only when `run` returns normally; the handlers below return without adding
    // this entry.
    machine->Record({{"event", "programEnd"}, {"exitCode", exitCode}});
    return exitCode;
  } catch (const ProcessExit& exit) {
    return static_cast<int>(exit.exitCode);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  } catch (...) {
    // Nothing may escape from here. With an uncaught exception C++ does not promise to unwind the
    // stack, and the machine's destructor, which removes the host folder, might not run.
    std::fprintf(stderr, "%s: an unknown exception ended the run\n", program);
  }
  return 3;
}

}  // namespace os::sim
