/*
 * Builds simulated Windows machines as JSON profiles, runs the setup program on one through the
 * shell and turns the files it leaves behind into a SetupRun. Machine gives the base profile, and
 * WithInstaller and WithXml change it in place before RunSetup writes it to disk. RunSetup reads
 * everything back before it deletes its scratch folder, so later checks work from memory alone.
 * AfterRun and Later return a changed copy of a profile, so a test can chain runs, as in
 * RunSetup(Later(AfterRun(profile, run), 1, true), arguments).
 */
#include "whole_run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "os/sim/text.h"

namespace whole_run {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Lower(std::string text) {
  // Taking the character as unsigned char keeps bytes above 0x7F from reaching tolower as negative
  // values, which is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The UTF-16LE log (after its byte-order mark) as lines without their time stamps.
std::vector<std::string> LogLines(const fs::path& file) {
  std::ifstream log(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(log), {}};
  std::wstring text;
  // Starting at 2 skips the byte-order mark, and an odd byte at the end is ignored. An empty or
  // missing log gives no text and so no lines.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c != L'\r') text += c;
  }
  std::string all = os::sim::ToUtf8(text);
  std::vector<std::string> lines;
  // "[date time] " opens every entry; a message may hold line breaks of its own.
  for (std::size_t at = all.find("] "); at != std::string::npos;) {
    std::size_t next = all.find("\n[", at);
    // For "[t] INFO: a\n[t] INFO: b\n", at is 2 and next is 11, so 7 characters from position 4
    // give "INFO: a". The last entry has no next one; size() - 1 then cuts off the closing line
    // break.
    std::string line = all.substr(at + 2, (next == std::string::npos ? all.size() - 1 : next) - at - 2);
    if (line.rfind("INFO: (RunStory) ", 0) != 0) lines.push_back(line);
    at = next == std::string::npos ? next : all.find("] ", next);
  }
  return lines;
}

// The event may have further members that the pattern doesn't name; an empty pattern fits every
// event.
bool Holds(const json& event, const json& pattern) {
  for (const auto& [name, value] : pattern.items()) {
    if (!event.contains(name) || event[name] != value) return false;
  }
  return true;
}

// Finds the key without regard to case, or appends an empty one. The reference points into the
// registry array, so use it before another key is added.
json& RegistryKey(json& profile, const std::string& key) {
  for (json& entry : profile["registry"]) {
    if (Lower(entry.at("key")) == Lower(key)) return entry;
  }
  profile["registry"].push_back({{"key", key}, {"values", json::object()}});
  return profile["registry"].back();
}

}  // namespace

int SetupRun::Boxes() const {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(),
                                        [](const json& e) { return e.value("event", "") == "messageBox"; }));
}

bool SetupRun::Journaled(const json& pattern) const {
  return std::any_of(journal.begin(), journal.end(), [&](const json& e) { return Holds(e, pattern); });
}

void SetupRun::Print() const {
  for (const std::string& line : log) std::cout << "  log: " << line << "\n";
  for (const json& event : journal) std::cout << "  journal: " << event.dump() << "\n";
}

json Machine(const std::string& windows) {
  json profile = {{"windows", windows}};
  profile["drives"] = {{"C", "C"}};
  profile["localTime"] = "2011-07-14T09:03:27";
  profile["tempPath"] = "C:\\Temp\\";
  profile["modulePath"] = "C:\\Media\\Setup.exe";
  profile["files"]["C:\\Media\\Setup.exe"] = json::object();
  profile["files"]["C:\\Media\\product.msi"] = json::object();
  if (windows != "xp-sp3") profile["files"]["C:\\Windows\\system32\\msxml6.dll"] = {{"version", "6.20.1099.0"}};
  profile["programs"]["msiexec.exe"] = {{"exitCode", 0}};
  profile["programs"]["cmd.exe"] = json::object();
  profile["registry"] = json::array({{{"key", kRunKey}}});
  return profile;
}

// Both arguments go in as raw XML, `product` inside the Product element and `prerequisites` after
// it, so they must be well formed.
std::string Medium(const std::string& product, const std::string& prerequisites) {
  return "<Prerequisites><Product><DisplayName>My Product</DisplayName><InstallationPath>product.msi"
         "</InstallationPath>" + product + "</Product>" + prerequisites + "</Prerequisites>";
}

std::string RequiredPrerequisite(const std::string& name) {
  return "<Prerequisite><Name>" + name + "</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
         "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\" + name + "</Key><ValueName>Installed</ValueName>"
         "<Type>REG_DWORD</Type></RegKey></RegKeys><Installers><Installer><Path>" + name + ".exe</Path></Installer>"
         "</Installers></Prerequisite>";
}

// Use the same `name` as in RequiredPrerequisite: the effect sets the very value its registry
// check looks for. After a non-zero code nothing is set, so the prerequisite still counts as
// missing.
void WithInstaller(json& profile, const std::string& name, int exitCode) {
  json program = {{"exitCode", exitCode}};
  if (exitCode == 0) {
    program["effects"] = {{{"setValue", {{"key", "HKLM\\SOFTWARE\\" + name}, {"name", "Installed"}, {"value", 1}}}}};
  }
  profile["programs"]["C:\\Media\\" + name + ".exe"] = program;
}

void WithXml(json& profile, const std::string& xml) {
  if (!xml.empty()) profile["files"]["C:\\Media\\ruvuvara.xml"] = {{"content", xml}};
}

SetupRun RunSetup(const json& profile, const std::string& arguments) {
  // The process id keeps test processes that run side by side apart; runs within one process reuse
  // the folder one after another.
  fs::path dir = fs::temp_directory_path() / ("whole-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* section : {"drives", "shares"}) {
    // The profile is const, and operator[] on a const json must not be given a missing key.
    if (!profile.contains(section)) continue;
    for (const auto& [name, folder] : profile[section].items()) {
      fs::create_directories(dir / (folder.is_string() ? folder.get<std::string>() : folder.at("folder").get<std::string>()));
    }
  }
  // The log is looked for here afterwards, and directory_iterator throws if the folder doesn't
  // exist.
  fs::create_directories(dir / "C" / "Temp");
  // The temporary stream closes at the end of this statement, so the profile is fully written
  // before setup starts.
  std::ofstream(dir / "machine.json") << profile.dump();
  // The paths are quoted for the shell, but `arguments` is not: the shell splits it, so callers
  // quote it themselves where needed.
  std::string command = "RUVUVARA_MACHINE='" + (dir / "machine.json").string() + "' RUVUVARA_JOURNAL='" +
                        (dir / "journal.jsonl").string() + "' '" RUVUVARA_SETUP_PROGRAM "' " + arguments +
                        " >/dev/null 2>&1";
  std::system(command.c_str());

  SetupRun run;
  std::ifstream journal(dir / "journal.jsonl");
  for (std::string line; std::getline(journal, line);) run.journal.push_back(json::parse(line));
  // Without a journal the code stays -1. A code such as 3010 would come back as 194 from the
  // process itself.
  if (!run.journal.empty()) run.exitCode = run.journal.back().value("exitCode", -1);
  for (const auto& entry : fs::directory_iterator(dir / "C" / "Temp")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Setup_", 0) != 0) continue;
    if (entry.path().extension() == ".log") run.log = LogLines(entry.path());
    // With exceptions turned off, a malformed record becomes a discarded json value and doesn't
    // end the test here.
    if (entry.path().extension() == ".json") run.record = json::parse(std::ifstream(entry.path()), nullptr, false);
  }
  fs::remove_all(dir);
  return run;
}

json AfterRun(json profile, const SetupRun& run) {
  for (const json& e : run.journal) {
    std::string event = e.value("event", "");
    if (event != "registrySet" && event != "registryDeleteValue") continue;
    json& key = RegistryKey(profile, e.at("hive").get<std::string>() + "\\" + e.at("key").get<std::string>());
    // The Run key from Machine starts without "values".
    if (!key.contains("values")) key["values"] = json::object();
    // Value names are compared without regard to case, as the registry does.
    for (auto it = key["values"].begin(); it != key["values"].end(); ++it) {
      if (Lower(it.key()) == Lower(e.at("name"))) {
        // A set removes the old spelling first, so one value never stands under two names. The
        // erase invalidates the iterator, hence the break.
        key["values"].erase(it);
        break;
      }
    }
    if (event == "registrySet") key["values"][e.at("name").get<std::string>()] = e.at("value");
  }
  return profile;
}

json Later(json profile, int hours, bool restarted) {
  std::string time = profile.at("localTime");
  // Characters 11 and 12 of the time are the hour: 09 plus 2 gives 11. The date isn't carried
  // over, so the sum must stay below 24.
  int hour = std::stoi(time.substr(11, 2)) + hours;
  time.replace(11, 2, (hour < 10 ? "0" : "") + std::to_string(hour));
  profile["localTime"] = time;
  // Both are in milliseconds: one minute and ten days.
  constexpr std::uint64_t kMinute = 60000, kDays = 10ull * 24 * 3600 * 1000;
  profile["uptime"] = restarted ? kMinute : kDays;
  return profile;
}

}  // namespace whole_run
