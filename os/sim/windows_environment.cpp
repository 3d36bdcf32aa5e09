// The environment Windows gives a process: the system's variables and the logged-on
// user's, by version (the profile folders moved from "Documents and Settings" to
// "Users" and "ProgramData" with Vista), architecture and process kind (a 32-bit process
// under WOW64 sees the 32-bit program folders). docs/machine-profile.md gives the
// sources.
#include <algorithm>

#include "os/sim/machine.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

Text NameOf(const Text& entry) { return entry.substr(0, entry.find(L'=')); }

bool Names(const std::vector<Text>& entries, const Text& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const Text& e) { return EqualsIgnoreCase(NameOf(e), name); });
}

Text ArchitectureName(std::uint16_t architecture) {
  if (architecture == kArchitectureAmd64) return L"AMD64";
  if (architecture == kArchitectureIa64) return L"IA64";
  return L"x86";
}

// The variables that name folders, which a fresh Windows has.
const Text kFolderVariables[] = {L"ALLUSERSPROFILE", L"APPDATA",  L"CommonProgramFiles", L"CommonProgramFiles(x86)",
                                 L"CommonProgramW6432", L"LOCALAPPDATA", L"ProgramData", L"ProgramFiles",
                                 L"ProgramFiles(x86)", L"ProgramW6432", L"PUBLIC", L"TEMP", L"USERPROFILE"};

using Variables = std::vector<std::pair<Text, Text>>;

bool SevenOrLater(const OsVersion& v) { return v.major > 6 || (v.major == 6 && v.minor >= 1); }

// The user's and all users' folders: under "Documents and Settings" before Vista, under
// "Users" and "ProgramData" from Vista on.
void AddProfileFolders(Variables& variables, const Machine& m, const Text& drive) {
  const bool vistaOrLater = m.version.major >= 6;
  const Text profiles = drive + (vistaOrLater ? L"\\Users" : L"\\Documents and Settings");
  const Text profile = profiles + L"\\" + m.userName;
  variables.insert(variables.end(), {{L"HOMEDRIVE", drive}, {L"HOMEPATH", profile.substr(2)}, {L"USERPROFILE", profile}});
  if (vistaOrLater) {
    variables.insert(variables.end(), {{L"ALLUSERSPROFILE", drive + L"\\ProgramData"},
                                       {L"APPDATA", profile + L"\\AppData\\Roaming"},
                                       {L"LOCALAPPDATA", profile + L"\\AppData\\Local"},
                                       {L"ProgramData", drive + L"\\ProgramData"},
                                       {L"PUBLIC", profiles + L"\\Public"}});
  } else {
    variables.insert(variables.end(), {{L"ALLUSERSPROFILE", profiles + L"\\All Users"},
                                       {L"APPDATA", profile + L"\\Application Data"}});
  }
}

// The program folders as the process sees them: a 32-bit process under WOW64 is given
// the 32-bit ones. Windows 7 and Server 2008 R2 added the names of the 64-bit folders
// to every process.
void AddProgramFolders(Variables& variables, const Machine& m, const Text& drive) {
  const bool is64BitSystem = m.nativeArchitecture != kArchitectureIntel;
  const Text programFiles = drive + L"\\Program Files";
  const Text programFilesX86 = drive + L"\\Program Files (x86)";
  const Text seen = m.IsWow64() ? programFilesX86 : programFiles;
  variables.insert(variables.end(), {{L"CommonProgramFiles", seen + L"\\Common Files"}, {L"ProgramFiles", seen}});
  if (is64BitSystem) {
    variables.insert(variables.end(), {{L"CommonProgramFiles(x86)", programFilesX86 + L"\\Common Files"},
                                       {L"ProgramFiles(x86)", programFilesX86}});
  }
  if (is64BitSystem && SevenOrLater(m.version)) {
    variables.insert(variables.end(), {{L"CommonProgramW6432", programFiles + L"\\Common Files"},
                                       {L"ProgramW6432", programFiles}});
  }
}

}  // namespace

std::vector<Text> WindowsEnvironment(const Machine& m) {
  const Text windows = m.windowsFolder;
  const Text drive = windows.substr(0, 2);
  const bool is64BitSystem = m.nativeArchitecture != kArchitectureIntel;
  Text temp = m.tempPath;
  if (temp.size() > 3 && temp.back() == L'\\') temp.pop_back();
  Text path = windows + L"\\system32;" + windows + L";" + windows + L"\\System32\\Wbem";
  if (SevenOrLater(m.version)) path += L";" + windows + L"\\System32\\WindowsPowerShell\\v1.0\\";

  Variables variables = {
      {L"ComSpec", windows + L"\\system32\\cmd.exe"},
      {L"COMPUTERNAME", m.computerName},
      {L"NUMBER_OF_PROCESSORS", std::to_wstring(m.processors)},
      {L"OS", L"Windows_NT"},
      {L"Path", path},
      {L"PATHEXT", m.version.major >= 6 ? L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"
                                        : L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH"},
      {L"PROCESSOR_ARCHITECTURE", m.IsWow64() || !is64BitSystem ? L"x86" : ArchitectureName(m.nativeArchitecture)},
      {L"SystemDrive", drive},
      {L"SystemRoot", windows},
      {L"TEMP", temp},
      {L"TMP", temp},
      {L"USERNAME", m.userName},
      {L"windir", windows},
  };
  AddProfileFolders(variables, m, drive);
  AddProgramFolders(variables, m, drive);
  if (m.IsWow64()) variables.push_back({L"PROCESSOR_ARCHITEW6432", ArchitectureName(m.nativeArchitecture)});

  std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  std::vector<Text> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + L"=" + value);
  return entries;
}

Machine& Machine::WithWindowsEnvironment() {
  const std::vector<Text> fresh = WindowsEnvironment(*this);
  // What still holds the last Windows value gives way to the new one; what the machine's
  // builder or the program set stays.
  std::vector<Text> kept;
  for (const Text& entry : environment) {
    if (std::find(defaultEnvironment_.begin(), defaultEnvironment_.end(), entry) == defaultEnvironment_.end()) {
      kept.push_back(entry);
    }
  }
  std::vector<Text> result;
  for (const Text& entry : fresh) {
    if (!Names(kept, NameOf(entry))) result.push_back(entry);
  }
  result.insert(result.end(), kept.begin(), kept.end());
  environment = std::move(result);
  defaultEnvironment_ = fresh;
  for (const Text& entry : fresh) {
    const Text name = NameOf(entry);
    if (std::none_of(std::begin(kFolderVariables), std::end(kFolderVariables),
                     [&](const Text& folder) { return EqualsIgnoreCase(folder, name); })) {
      continue;
    }
    const std::filesystem::path host = HostPath(entry.substr(name.size() + 1));
    std::error_code ignored;
    if (!host.empty()) std::filesystem::create_directories(host, ignored);
  }
  return *this;
}

}  // namespace os::sim
