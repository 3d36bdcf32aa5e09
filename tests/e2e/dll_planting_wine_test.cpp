// Planting-proof start on the real system (Wine on the build machine). Copies of a canary
// DLL named after system libraries lie beside Setup.exe, Linkwait and Servdock and in
// their working folder; each program then makes its normal start with every one of
// those names native-first, which under Wine is what lets a planted copy be mapped at
// all (otherwise Wine takes its built-in library). A canary that is mapped leaves
// "<its path>.ran" behind. No program may leave one, save for the loads Wine makes of
// its own accord: planting_probe.exe, which imports only kernel32 and the C run-time and
// limits its search path first, must set the same canary off with one step of the
// program's and nothing of its code (docs/security.md, "DLL planting"). A positive
// control that imports user32 at load time must set canaries off in the same folder,
// so that broken canaries cannot pass for safe programs.
//
// The names go native-first through Wine's key for the program's file name,
// HKCU\Software\Wine\AppDefaults\<file>\DllOverrides (a service's program too): Wine
// takes WINEDLLOVERRIDES from the Unix environment a process inherits, not from the
// environment block a Windows process hands the program it starts. All names go
// native-first in one run: while a program maps no planted library it takes the same
// path as with one name at a time, and a library that is mapped leaves its marker,
// whatever it breaks after. Measured one name at a time, the names gave the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "os/platform.h"
#include "os/sim/text.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/registry_values.h"

namespace {

using os::Text;

const Text kFixtures = RUVUVARA_FIXTURE_DIR;

// The libraries planted: the usual targets of planting attacks on installers, and every
// library that WINEDEBUG=+loaddll showed Setup.exe (silent run), Linkwait and Servdock
// loading under Wine 8, before and after they delay-loaded their system libraries. Left
// out: ntdll, kernel32 and kernelbase, whose copies cannot run a DllMain (the canary
// needs kernel32 itself; docs/security.md says what Wine does with them), and Wine's
// display driver winex11.drv.
const std::vector<Text> kPlanted = {
    // usual targets
    L"uxtheme", L"version", L"dwmapi", L"msi", L"sensapi", L"comctl32", L"sechost", L"imm32", L"cryptbase",
    // loaded by the programs under Wine
    L"msvcrt", L"ucrtbase", L"advapi32", L"user32", L"gdi32", L"win32u", L"rpcrt4", L"combase", L"ole32", L"oleaut32",
    L"shlwapi", L"shell32", L"shcore", L"msxml6", L"msxml3", L"zlib1", L"cabinet", L"bcrypt", L"crypt32", L"dbghelp",
    L"imagehlp", L"mspatcha", L"odbccp32", L"sxs", L"mpr", L"ws2_32", L"wininet", L"urlmon", L"wintrust"};

// A library Wine maps from the program's folder whatever the program does, and the step
// of planting_probe.exe that shows it.
struct WineOwnLoad {
  Text library;
  Text probeStep;
};
// The C run-time, a load-time import: Wine looks for a program's imports in its folder
// first; Windows maps msvcrt, a KnownDLL, from the system folder only.
const WineOwnLoad kRuntimeAtStart = {L"msvcrt", L"start"};
// Wine's msxml6 forwards DllGetClassObject to msxml3 and maps it by name, in the
// search order of a program that restricted nothing.
const WineOwnLoad kXmlForward = {L"msxml3", L"msxml6"};
// Wine's sechost delay-loads rpcrt4 for the Service Control Manager's calls, likewise.
const WineOwnLoad kServicesDelayLoad = {L"rpcrt4", L"services"};

Text Lower(Text text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::vector<Text> Except(const std::vector<WineOwnLoad>& exceptions) {
  std::vector<Text> names;
  for (const Text& name : kPlanted) {
    bool excepted = false;
    for (const WineOwnLoad& e : exceptions) excepted = excepted || e.library == name;
    if (!excepted) names.push_back(name);
  }
  return names;
}

class DllPlantingOnWindows : public testing::Test {
 protected:
  DllPlantingOnWindows() : use_(platform_) {
    auto [temp, length] = os::Files().GetTempPath(260);
    temp_ = temp;
    folder_ = temp + L"ruvuvara-planting-" + std::to_wstring(os::System().GetTickCount());
    work_ = folder_ + L"\\work";
    record_ = folder_ + L"\\record.txt";
    os::Files().CreateDirectory(folder_);
    Plant(work_);
  }

  ~DllPlantingOnWindows() override {
    if (!service_.empty()) {
      Sc(L"stop " + service_);
      for (int i = 0; i < 100 && ScQuery(service_).find("STOPPED") == std::string::npos; ++i) os::System().Sleep(200);
      Sc(L"delete " + service_);
      os::Registry().DeleteKey(os::Hive::LocalMachine, ServiceParameters(), os::RegView::Default);
    }
    for (const Text& key : appDefaults_) {
      os::Registry().DeleteKey(os::Hive::CurrentUser, key + L"\\DllOverrides", os::RegView::Default);
      os::Registry().DeleteKey(os::Hive::CurrentUser, key, os::RegView::Default);
    }
    DeleteFolderTree(folder_);
    os::Files().RemoveDirectory(folder_);
  }

  // A folder with a canary under every planted name, the positive control and the probe.
  Text Plant(const Text& folder) {
    os::Files().CreateDirectory(folder);
    for (const Text& name : kPlanted) {
      EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\canary.dll", folder + L"\\" + name + L".dll", false));
    }
    for (const wchar_t* helper : {L"planting_control.exe", L"planting_probe.exe"}) {
      EXPECT_TRUE(os::Files().CopyFile(kFixtures + L"\\" + helper, folder + L"\\" + helper, false));
    }
    folders_.push_back(folder);
    return folder;
  }

  // Runs the program file `program` of `folder` with `arguments` in the working folder,
  // `nativeFirst` native-first; its exit code.
  std::uint32_t Run(const Text& folder, const Text& program, const Text& arguments,
                    const std::vector<Text>& nativeFirst) {
    NativeFirstFor(program, nativeFirst);
    return Start(L"\"" + folder + L"\\" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments));
  }

  // `names` native-first for every process of the program file `program`, in place of
  // what the key held before; the key goes with the test.
  void NativeFirstFor(const Text& program, const std::vector<Text>& names) {
    const Text key = L"Software\\Wine\\AppDefaults\\" + program;
    if (std::find(appDefaults_.begin(), appDefaults_.end(), key) == appDefaults_.end()) appDefaults_.push_back(key);
    os::Registry().DeleteKey(os::Hive::CurrentUser, key + L"\\DllOverrides", os::RegView::Default);
    ASSERT_TRUE(os::Registry().CreateKey(os::Hive::CurrentUser, key + L"\\DllOverrides", os::RegView::Default));
    for (const Text& name : names) {
      os::Registry().SetValue(os::Hive::CurrentUser, key + L"\\DllOverrides", name, TextValue(L"native,builtin"),
                              os::RegView::Default);
    }
  }

  // Runs `commandLine` in the working folder to its end; its exit code. The recording
  // program started by a run writes to the record file.
  std::uint32_t Start(const Text& commandLine) {
    os::ProcessStart start;
    start.commandLine = commandLine;
    start.workingFolder = work_;
    start.creationFlags = os::kCreateUnicodeEnvironment;
    start.environment = os::Processes().GetEnvironmentStrings();
    start.environment->push_back(L"RUVUVARA_RECORD_FILE=" + record_);
    auto process = os::Processes().Start(start);
    EXPECT_TRUE(process) << os::sim::ToUtf8(commandLine);
    if (!process) return 99;
    if (process->Wait(60000) != os::WaitResult::Signaled) {
      process->Terminate(98);
      return 98;
    }
    return process->ExitCode().value_or(97);
  }

  // The canaries that ran since the last call, as "<canary path> <- <program>", lower
  // case; their markers are removed.
  std::vector<std::string> TakeFired() {
    std::vector<std::string> fired;
    for (const Text& folder : folders_) {
      for (const auto& found : os::Files().Find(folder + L"\\*.ran")) {
        const Text marker = folder + L"\\" + found.name;
        Text program;
        if (auto bytes = os::Files().ReadAll(marker)) {
          for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
            program += static_cast<wchar_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
        }
        os::Files().DeleteFile(marker);
        fired.push_back(os::sim::ToUtf8(Lower(marker.substr(0, marker.size() - 4) + L" <- " + program)));
      }
    }
    return fired;
  }

  static std::string Canary(const Text& folder, const Text& library) {
    return os::sim::ToUtf8(Lower(folder + L"\\" + library + L".dll"));
  }

  static bool Contains(const std::vector<std::string>& fired, const std::string& canary) {
    for (const std::string& entry : fired) {
      if (entry.rfind(canary + " <- ", 0) == 0) return true;
    }
    return false;
  }

  // The positive control, started from `folder` as the program is: the user32 copy beside
  // it must run.
  void ExpectTheControlSetsCanariesOff(const Text& folder, const std::vector<Text>& nativeFirst) {
    TakeFired();
    Run(folder, L"planting_control.exe", L"", nativeFirst);
    std::vector<std::string> fired = TakeFired();
    EXPECT_TRUE(Contains(fired, Canary(folder, L"user32")))
        << "the positive control set no canary off; fired: " << testing::PrintToString(fired);
  }

  // With only the library of `load` native-first, the program may set off its canary
  // beside it, and then only when the probe, taking the step of `load` from the same
  // folder, sets it off as well.
  void ExpectOnlyWinesOwnLoad(const Text& folder, const Text& program, const Text& arguments, const WineOwnLoad& load) {
    SCOPED_TRACE(os::sim::ToUtf8(load.library));
    TakeFired();
    Run(folder, program, arguments, {load.library});
    std::vector<std::string> fired = TakeFired();
    if (fired.empty()) return;
    EXPECT_EQ(fired.size(), 1u) << testing::PrintToString(fired);
    EXPECT_TRUE(Contains(fired, Canary(folder, load.library))) << testing::PrintToString(fired);
    Run(folder, L"planting_probe.exe", load.probeStep, {load.library});
    EXPECT_TRUE(Contains(TakeFired(), Canary(folder, load.library)))
        << "the probe does not show the load as Wine's own: the program mapped " << testing::PrintToString(fired);
  }

  Text ServiceParameters() const { return L"SYSTEM\\CurrentControlSet\\services\\" + service_ + L"\\Parameters"; }

  // sc.exe of the system folder with `arguments`; its exit code.
  std::uint32_t Sc(const Text& arguments) { return Start(L"\"" + system_ + L"\\sc.exe\" " + arguments); }

  // What "sc query <service>" shows.
  std::string ScQuery(const Text& service) {
    const Text output = folder_ + L"\\query.txt";
    Start(L"\"" + system_ + L"\\cmd.exe\" /c \"\"" + system_ + L"\\sc.exe\" query " + service + L" > \"" + output +
          L"\"\"");
    auto bytes = os::Files().ReadAll(output);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // The first line of the record file, once the recording program has written it.
  std::string Recorded() {
    for (int i = 0; i < 100; ++i) {
      if (auto bytes = os::Files().ReadAll(record_)) {
        std::string text(bytes->begin(), bytes->end());
        if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
      }
      os::System().Sleep(100);
    }
    return "(no record)";
  }

  os::win32::Win32Platform platform_;
  os::ScopedPlatform use_;
  const Text system_ = os::Files().GetSystemDirectory();
  Text temp_, folder_, work_, record_, service_;
  std::vector<Text> folders_, appDefaults_;
};

TEST_F(DllPlantingOnWindows, SetupRunsSilentlyWithoutAPlantedLibrary) {
  // A medium whose prerequisites are present (found through Windows Installer and the
  // registry) and whose product is the recording program.
  const Text medium = Plant(folder_ + L"\\medium");
  const Text setup = L"PlantedSetup.exe";
  ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SETUP_PROGRAM, medium + L"\\" + setup, false));
  os::Files().CreateDirectory(medium + L"\\product");
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", medium + L"\\product\\recorder.exe", false));
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Prerequisites><Product><DisplayName>Planting</DisplayName>"
      "<InstallationPath>product\\recorder.exe</InstallationPath></Product>"
      "<Prerequisite><Name>System library</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>"
      "<FilePath>%SystemRoot%\\System32\\kernel32.dll</FilePath><Version><Major>1</Major></Version></Prerequisite>"
      "<Prerequisite><Name>System key</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
      "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion</Key></RegKey></RegKeys>"
      "</Prerequisite></Prerequisites>\r\n";
  auto file = os::Files().OpenForAppend(medium + L"\\ruvuvara.xml");
  ASSERT_TRUE(file);
  file->Append(std::vector<std::uint8_t>(xml.begin(), xml.end()));
  file.reset();
  const std::vector<WineOwnLoad> wineOwn = {kRuntimeAtStart, kXmlForward};

  ExpectTheControlSetsCanariesOff(medium, Except(wineOwn));
  EXPECT_EQ(Run(medium, setup, L"/s", Except(wineOwn)), 0u);
  EXPECT_EQ(Recorded(), os::sim::ToUtf8(L"commandline=\"" + medium + L"\\product\\recorder.exe\" /quiet"))
      << "the silent run went through to the product";
  EXPECT_EQ(TakeFired(), std::vector<std::string>());
  for (const WineOwnLoad& load : wineOwn) ExpectOnlyWinesOwnLoad(medium, setup, L"/s", load);

  for (const auto& found : os::Files().Find(temp_ + L"PlantedSetup_*.log")) os::Files().DeleteFile(temp_ + found.name);
}

TEST_F(DllPlantingOnWindows, LinkwaitStartsTheProgramWithoutAPlantedLibrary) {
  const Text tools = Plant(folder_ + L"\\tools");
  const Text linkwait = L"PlantedLinkwait.exe";
  ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_LINKWAIT_EXE, tools + L"\\" + linkwait, false));
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", folder_ + L"\\recorder.exe", false));
  const std::vector<WineOwnLoad> wineOwn = {kRuntimeAtStart};
  const Text arguments = L"\"" + folder_ + L"\\recorder.exe\" 0";

  ExpectTheControlSetsCanariesOff(tools, Except(wineOwn));
  EXPECT_EQ(Run(tools, linkwait, arguments, Except(wineOwn)), 0u);
  EXPECT_NE(Recorded().find(os::sim::ToUtf8(folder_ + L"\\recorder.exe")), std::string::npos) << "the program started";
  EXPECT_EQ(TakeFired(), std::vector<std::string>());
  for (const WineOwnLoad& load : wineOwn) ExpectOnlyWinesOwnLoad(tools, linkwait, arguments, load);

  os::Files().DeleteFile(L"C:\\LinkwaitError.log");
}

// Started by hand, Servdock finds no Service Control Manager to serve and reports that to
// the event log (exit code 1).
TEST_F(DllPlantingOnWindows, ServdockStartedByHandRunsNoPlantedLibrary) {
  const Text tools = Plant(folder_ + L"\\tools");
  const Text servdock = L"PlantedDock.exe";
  ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SERVDOCK_EXE, tools + L"\\" + servdock, false));
  const std::vector<WineOwnLoad> wineOwn = {kRuntimeAtStart, kServicesDelayLoad};

  ExpectTheControlSetsCanariesOff(tools, Except(wineOwn));
  EXPECT_EQ(Run(tools, servdock, L"", Except(wineOwn)), 1u);
  EXPECT_EQ(TakeFired(), std::vector<std::string>());
  for (const WineOwnLoad& load : wineOwn) ExpectOnlyWinesOwnLoad(tools, servdock, L"", load);
}

TEST_F(DllPlantingOnWindows, ServdockStartedAsAServiceRunsItsProgramWithoutAPlantedLibrary) {
  const Text tools = Plant(folder_ + L"\\tools");
  const Text servdock = tools + L"\\PlantedDock.exe";
  ASSERT_TRUE(os::Files().CopyFile(RUVUVARA_SERVDOCK_EXE, servdock, false));
  ASSERT_TRUE(os::Files().CopyFile(kFixtures + L"\\recorder.exe", folder_ + L"\\recorder.exe", false));
  // The Service Control Manager starts it; the key for the program's file name holds the
  // native-first names all the same.
  const std::vector<Text> names = Except({kRuntimeAtStart, kServicesDelayLoad});
  ExpectTheControlSetsCanariesOff(tools, names);
  NativeFirstFor(L"PlantedDock.exe", names);

  service_ = L"RuvuvaraPlanted" + std::to_wstring(os::System().GetTickCount());
  ASSERT_EQ(Sc(L"create " + service_ + L" binPath= \"" + servdock + L"\""), 0u);
  ASSERT_TRUE(os::Registry().CreateKey(os::Hive::LocalMachine, ServiceParameters(), os::RegView::Default));
  const std::pair<const wchar_t*, Text> settings[] = {
      {L"Application", folder_ + L"\\recorder.exe"},
      {L"AppDirectory", folder_},
      {L"AppParameters", L"\"" + record_ + L"\" 0 /recorder-sleep:120000"},
  };
  for (const auto& [name, value] : settings) {
    os::Registry().SetValue(os::Hive::LocalMachine, ServiceParameters(), name, TextValue(value), os::RegView::Default);
  }
  EXPECT_EQ(Sc(L"start " + service_), 0u);
  EXPECT_EQ(Recorded().rfind("commandline=", 0), 0u) << "the service started its program";
  EXPECT_EQ(Sc(L"stop " + service_), 0u);
  for (int i = 0; i < 100 && ScQuery(service_).find("STOPPED") == std::string::npos; ++i) os::System().Sleep(200);
  EXPECT_EQ(TakeFired(), std::vector<std::string>());
}

}  // namespace
