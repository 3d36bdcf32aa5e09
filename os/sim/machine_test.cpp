/*
 * Exercises the simulated Windows machine through the interfaces a program would use: registry,
 * files, environment, processes, clock and user interface. A test builds a fresh Machine with the
 * chained With... calls, or from a JSON profile, sets a few public fields directly, then asks
 * Registry(), Files(), Processes() or System() what a program would see. Order matters in the
 * setup, because the architecture, the process kind and the redirection switch in force when a
 * value or file is added decide where it is stored. Time is simulated too: waiting on a process
 * moves the machine's own clock, so no test sleeps. Tables of cases hold the differences between
 * Windows releases, and failure messages name the case.
 */
#include "os/sim/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "os/sim/profile.h"
#include "os/sim/text.h"

namespace {

using os::Hive;
using os::RegView;
using os::Text;
using os::sim::Machine;

// Builds a four-byte little-endian registry value, but only the lowest byte comes from v, so
// arguments must stay within 0 to 255. Dword(7) gives the bytes 7, 0, 0, 0.
os::RegValue Dword(std::uint32_t v) { return {os::kRegDword, {std::uint8_t(v), 0, 0, 0}}; }

// Each case writes to the logical key SOFTWARE\Vendor as one kind of process and then looks for
// the value at the physical key where it should have landed. A 32-bit process on AMD64 with the
// default view lands in SOFTWARE\Wow6432Node\Vendor, while the same process asking for Key64 lands
// in SOFTWARE\Vendor.
TEST(SimRegistry, ThirtyTwoBitProcessesOnSixtyFourBitWindowsSeeWow6432Node) {
  struct Case {
    std::uint16_t native;
    bool process64;
    RegView view;
    const wchar_t* physical;
  } cases[] = {
      {os::kArchitectureAmd64, false, RegView::Default, L"SOFTWARE\\Wow6432Node\\Vendor"},
      {os::kArchitectureAmd64, false, RegView::Key64, L"SOFTWARE\\Vendor"},
      {os::kArchitectureAmd64, true, RegView::Default, L"SOFTWARE\\Vendor"},
      {os::kArchitectureAmd64, true, RegView::Key32, L"SOFTWARE\\Wow6432Node\\Vendor"},
      {os::kArchitectureIa64, false, RegView::Default, L"SOFTWARE\\Wow6432Node\\Vendor"},
      {os::kArchitectureIntel, false, RegView::Key64, L"SOFTWARE\\Vendor"},  // ignored on 32-bit Windows
      {os::kArchitectureIntel, false, RegView::Key32, L"SOFTWARE\\Vendor"},
  };
  for (const auto& c : cases) {
    Machine m;
    // The architecture has to be set before the value is added, since the key is mapped at the
    // moment of writing, using the process kind and the view passed here.
    m.WithArchitecture(c.native, c.process64).WithValue(Hive::LocalMachine, L"SOFTWARE\\Vendor", L"V", Dword(7), c.view);
    m.WithArchitecture(os::kArchitectureAmd64, true);  // read back through the explicit 64-bit view
    // Changing the architecture does not move what is already stored. A 64-bit reader with Key64
    // has no mapping applied, so a path containing Wow6432Node is taken literally and shows the
    // real location.
    EXPECT_TRUE(m.Registry().QueryValue(Hive::LocalMachine, c.physical, L"V", RegView::Key64))
        << os::sim::ToUtf8(c.physical) << " native " << c.native;
  }
  Machine m;
  // With no second argument the process is a 32-bit one, so finding the key through the 64-bit
  // view proves that this hive is not split. The different spelling of the key also checks that
  // names ignore case.
  m.WithArchitecture(os::kArchitectureAmd64).WithValue(Hive::CurrentUser, L"Software\\Vendor", L"V", Dword(1));
  EXPECT_TRUE(m.Registry().KeyExists(Hive::CurrentUser, L"SOFTWARE\\VENDOR", RegView::Key64)) << "HKCU is shared";
}

TEST(SimFiles, PathsIgnoreCaseAndTheSystemFolderIsRedirectedForWow64UntilSwitchedOff) {
  Machine m;
  m.WithArchitecture(os::kArchitectureAmd64);
  m.WithFile(L"C:\\Windows\\SysWOW64\\only32.dll");
  // Adding a file obeys redirection as well. Without this switch only64.dll would be stored in
  // SysWOW64, and the checks below could not tell the two folders apart.
  m.fsRedirectionDisabled = true;
  m.WithFile(L"C:\\Windows\\System32\\only64.dll");
  m.fsRedirectionDisabled = false;
  auto exists = [&](const wchar_t* path) { return m.Files().GetAttributes(path).attributes.has_value(); };
  // The 32-bit process names system32 but reaches SysWOW64, where only32.dll was put; the changed
  // case must not matter.
  EXPECT_TRUE(exists(L"c:\\windows\\system32\\ONLY32.DLL"));
  EXPECT_FALSE(exists(L"C:\\Windows\\System32\\only64.dll"));
  EXPECT_TRUE(exists(L"C:\\Windows\\Sysnative\\only64.dll"));
  std::uintptr_t token = 0;
  // The result has three states: true for success, false for failure, and no value when the system
  // lacks the function. The token filled in here is what RevertRedirection needs to restore the
  // former state.
  ASSERT_EQ(m.Files().DisableRedirection(token), std::optional<bool>(true));
  EXPECT_TRUE(exists(L"C:\\Windows\\System32\\only64.dll"));
  m.Files().RevertRedirection(token);
  EXPECT_FALSE(exists(L"C:\\Windows\\System32\\only64.dll"));

  m.WithWindows("2000");
  // With the ability switched off the answer must be nullopt rather than false, so that a caller
  // can tell a missing function from a failed call.
  m.hasWow64FsRedirection = false;
  EXPECT_EQ(m.Files().DisableRedirection(token), std::nullopt);
}

TEST(SimFiles, SysnativeReachesTheNativeSystemFolderFromVistaOn) {
  struct Case {
    const char* release;
    bool reached;
  } cases[] = {{"xp-x64", false}, {"2003-sp2", false}, {"vista-sp2", true}, {"7-sp1", true}, {"2022", true}};
  for (const auto& c : cases) {
    Machine m;
    m.WithWindows(c.release).WithArchitecture(os::kArchitectureAmd64);
    // Redirection is off only while the file is stored, which puts it in the native System32. Once
    // it is on again, Sysnative is the alias under test, and on releases before Vista that name
    // leads nowhere.
    m.fsRedirectionDisabled = true;
    m.WithFile(L"C:\\Windows\\System32\\only64.dll");
    m.fsRedirectionDisabled = false;
    EXPECT_EQ(m.Files().GetAttributes(L"C:\\Windows\\Sysnative\\only64.dll").attributes.has_value(), c.reached)
        << c.release;
  }
}

// The variables of the environment, as a map of name to value.
std::map<Text, Text> Variables(const Machine& m) {
  std::map<Text, Text> variables;
  // Splits at the first equals sign, so a value may itself contain more of them. If a name occurs
  // twice the later entry wins, which hides duplicates from callers. An entry without the sign
  // would become both name and value, because npos + 1 wraps to 0. Names are compared exactly,
  // including case.
  for (const Text& entry : m.environment) variables[entry.substr(0, entry.find(L'='))] = entry.substr(entry.find(L'=') + 1);
  return variables;
}

// Each case lists just the variables that matter for it; others may be present unchecked. A 32-bit
// process on 64-bit Windows sees x86 in PROCESSOR_ARCHITECTURE and the real processor in
// PROCESSOR_ARCHITEW6432. ProgramW6432 is expected on 7-sp1 but not on 2003-sp2 or vista-sp2.
TEST(SimEnvironment, WindowsSetsTheFoldersOfItsVersionArchitectureAndProcessKind) {
  struct Case {
    const char* release;
    std::uint16_t native;
    bool process64;
    std::map<Text, Text> expected;  // an empty value: the variable is not set
  } cases[] = {
      {"xp-sp3", os::kArchitectureIntel, false,
       {{L"ALLUSERSPROFILE", L"C:\\Documents and Settings\\All Users"},
        {L"APPDATA", L"C:\\Documents and Settings\\Administrator\\Application Data"},
        {L"USERPROFILE", L"C:\\Documents and Settings\\Administrator"},
        {L"HOMEPATH", L"\\Documents and Settings\\Administrator"}, {L"LOCALAPPDATA", L""}, {L"ProgramData", L""},
        {L"PUBLIC", L""}, {L"ProgramFiles", L"C:\\Program Files"}, {L"ProgramFiles(x86)", L""},
        {L"PROCESSOR_ARCHITECTURE", L"x86"}, {L"PROCESSOR_ARCHITEW6432", L""},
        {L"PATHEXT", L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH"}}},
      {"2003-sp2", os::kArchitectureAmd64, false,
       {{L"ProgramFiles", L"C:\\Program Files (x86)"}, {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
        {L"CommonProgramFiles", L"C:\\Program Files (x86)\\Common Files"}, {L"ProgramW6432", L""},
        {L"CommonProgramW6432", L""}, {L"PROCESSOR_ARCHITECTURE", L"x86"}, {L"PROCESSOR_ARCHITEW6432", L"AMD64"}}},
      {"vista-sp2", os::kArchitectureAmd64, true,
       {{L"ProgramFiles", L"C:\\Program Files"}, {L"ProgramW6432", L""}, {L"PROCESSOR_ARCHITECTURE", L"AMD64"},
        {L"PROCESSOR_ARCHITEW6432", L""}, {L"ALLUSERSPROFILE", L"C:\\ProgramData"}}},
      {"7-sp1", os::kArchitectureAmd64, false,
       {{L"ProgramFiles", L"C:\\Program Files (x86)"}, {L"ProgramW6432", L"C:\\Program Files"},
        {L"CommonProgramW6432", L"C:\\Program Files\\Common Files"},
        {L"CommonProgramFiles(x86)", L"C:\\Program Files (x86)\\Common Files"},
        {L"APPDATA", L"C:\\Users\\Administrator\\AppData\\Roaming"},
        {L"LOCALAPPDATA", L"C:\\Users\\Administrator\\AppData\\Local"}, {L"PUBLIC", L"C:\\Users\\Public"},
        {L"PATHEXT", L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"}}},
      {"7-sp1", os::kArchitectureIa64, false, {{L"PROCESSOR_ARCHITEW6432", L"IA64"}}},
      {"7-sp1", os::kArchitectureIntel, false, {{L"ProgramFiles(x86)", L""}, {L"ProgramW6432", L""}}},
  };
  for (const auto& c : cases) {
    Machine m;
    m.WithWindows(c.release).WithArchitecture(c.native, c.process64);
    const auto variables = Variables(m);
    for (const auto& [name, value] : c.expected) {
      auto found = variables.find(name);
      // A missing variable is compared as empty text, which is how the table expresses absence. A
      // variable that is present but empty would therefore pass as well.
      EXPECT_EQ(found == variables.end() ? Text() : found->second, value)
          << c.release << " " << c.native << " " << os::sim::ToUtf8(name);
    }
  }
}

TEST(SimEnvironment, FollowsTheMachinesFoldersMakesThemAndKeepsWhatWasSetOtherwise) {
  Machine m;
  // Both variables are set before the release is chosen, so the test shows that filling in the
  // standard environment later does not replace them.
  m.WithEnvironment(L"windir", L"D:\\Elsewhere").WithEnvironment(L"SampleDir", L"C:\\Sample");
  // The folders are plain fields, assigned before the builder calls below, which derive the
  // variables from them. The trailing backslash is kept in tempPath but must be gone from TEMP and
  // TMP.
  m.tempPath = L"C:\\Users\\Administrator\\AppData\\Local\\Temp\\";
  m.windowsFolder = L"C:\\WINDOWS";
  m.WithWindows("xp-sp3").WithArchitecture(os::kArchitectureAmd64);
  auto variables = Variables(m);
  EXPECT_EQ(variables[L"TEMP"], L"C:\\Users\\Administrator\\AppData\\Local\\Temp");
  EXPECT_EQ(variables[L"TMP"], variables[L"TEMP"]);
  EXPECT_EQ(variables[L"SystemRoot"], L"C:\\WINDOWS");
  EXPECT_EQ(variables[L"ComSpec"], L"C:\\WINDOWS\\system32\\cmd.exe");
  EXPECT_EQ(variables[L"windir"], L"D:\\Elsewhere") << "set by the builder";
  EXPECT_EQ(variables[L"SampleDir"], L"C:\\Sample");
  // Counted in the raw list because Variables() would merge two windir entries into one and hide
  // the duplicate.
  EXPECT_EQ(std::count_if(m.environment.begin(), m.environment.end(),
                          [](const Text& e) { return os::sim::StartsWithIgnoreCase(e, L"windir="); }),
            1);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "CommonProgramFiles(x86)", "USERPROFILE", "APPDATA",
                           "ALLUSERSPROFILE", "TEMP"}) {
    // A variable that names a folder is useful to a program only if the folder exists, so the
    // machine must have created these as directories.
    Text folder = variables[os::sim::FromUtf8(name)];
    auto attributes = m.Files().GetAttributes(folder).attributes;
    EXPECT_TRUE(attributes && (*attributes & os::kAttributeDirectory)) << name;
  }
  // Switching to 32-bit Windows must rebuild the derived variables: those for the 64-bit system
  // vanish, and ProgramFiles goes from the (x86) folder back to the plain one.
  m.WithArchitecture(os::kArchitectureIntel);
  variables = Variables(m);
  // Uses count on a freshly built map, since operator[] would insert an empty entry and could not
  // show that the name is absent.
  EXPECT_EQ(variables.count(L"ProgramFiles(x86)"), 0u) << "gone with the 64-bit system";
  EXPECT_EQ(variables[L"ProgramFiles"], L"C:\\Program Files");
}

// The profile sets tempPath and also its own TMP. TEMP must follow tempPath without its trailing
// backslash, while TMP keeps the profile's value, so the profile's variables are applied after the
// derived ones.
TEST(SimEnvironment, AProfilesOwnVariablesOverrideWindowsOnesAfterItsFoldersAreTaken) {
  auto m = os::sim::MachineFromJson(
      {{"windows", "xp-sp3"}, {"tempPath", "C:\\Work\\Temp\\"}, {"windowsFolder", "C:\\WINDOWS"},
       {"environment", {{"USERNAME", "tester"}, {"TMP", "C:\\Other"}}}},
      ".");
  auto variables = Variables(*m);
  EXPECT_EQ(variables[L"TEMP"], L"C:\\Work\\Temp");
  EXPECT_EQ(variables[L"TMP"], L"C:\\Other");
  EXPECT_EQ(variables[L"USERNAME"], L"tester");
  EXPECT_EQ(variables[L"windir"], L"C:\\WINDOWS");
  EXPECT_EQ(variables[L"APPDATA"], L"C:\\Documents and Settings\\Administrator\\Application Data");
  EXPECT_FALSE(m->hasSysnative);
}

TEST(SimProcesses, ProgramsRunForTheirTimeDeliverTheirEventsAndApplyTheirEffects) {
  Machine m;
  os::sim::Program installer;
  installer.exitCode = 3010;
  installer.runMilliseconds = 25;
  installer.events = {{"button", 2}};
  // Effects are functions that change the machine on behalf of the program; this one leaves an
  // installed product behind, as a real installer would.
  installer.effects = {[](Machine& machine) { machine.WithProduct({L"{P}", os::kInstallStateDefault, L"1.0", L"", L""}); }};
  m.WithProgram(L"C:\\Media\\Setup.exe", installer);
  std::vector<int> pressed;
  m.messageHandler = [&](const os::sim::UiEvent& e) { pressed.push_back(e.control); };

  // No application name is given, so the program is found from the quoted first part of the
  // command line and /q is left as its argument.
  auto process = m.Processes().Start({std::nullopt, L"\"C:\\Media\\Setup.exe\" /q"});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->Wait(10), os::WaitResult::Timeout);
  EXPECT_EQ(process->ExitCode(), 259u) << "still active";
  // An event of the running program waits until messages are pumped. One call delivers one event
  // to messageHandler and returns true; the next finds nothing and returns false.
  EXPECT_TRUE(m.UserInterface().PumpOneMessage());
  EXPECT_FALSE(m.UserInterface().PumpOneMessage());
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_EQ(process->Wait(10), os::WaitResult::Timeout);
  EXPECT_EQ(process->Wait(10), os::WaitResult::Signaled);
  EXPECT_EQ(process->ExitCode(), 3010u);
  // The waits add 10, 10 and then only the 5 milliseconds the program still needed, so the last
  // one ends early with Signaled. Pumping messages costs no simulated time.
  EXPECT_EQ(m.ticks, 25u);
  // Registered as {P} and found as {p}: product codes ignore case.
  EXPECT_EQ(m.products.count(L"{p}"), 1u);

}

// Only the file at exactly the named path starts, and only when it is a program; the
// reasons are the ones CreateProcessW gives.
TEST(SimProcesses, OnlyAProgramAtTheExactPathStarts) {
  Machine m;
  // WithProgram makes a file that can start, while WithFile makes one that merely exists. That is
  // why tool.exe in C:\Other is refused as a bad executable although a program of the same name is
  // registered elsewhere.
  m.WithProgram(L"C:\\Tools\\tool.exe", {}).WithProgram(L"cmd.exe", {});
  m.WithFile(L"C:\\Other\\tool.exe").WithFile(L"C:\\Tools\\package.msi").WithFile(L"C:\\Tools\\notes.txt");
  // The expected error separates a missing file in an existing folder from a missing folder, and
  // the last case pairs a valid program with a bad working folder so that only the folder can be
  // the cause.
  struct Case {
    std::optional<Text> applicationName;
    Text commandLine;
    std::optional<Text> workingFolder;
    std::uint32_t error;
  } cases[] = {
      {L"C:\\Tools\\tool.exe", L"tool /q", std::nullopt, os::kErrorSuccess},
      {std::nullopt, L"\"C:\\TOOLS\\Tool.exe\" /q", std::nullopt, os::kErrorSuccess},
      {std::nullopt, L"C:\\Tools\\tool /q", std::nullopt, os::kErrorSuccess},  // ".exe" added
      {std::nullopt, L"cmd /c exit", std::nullopt, os::kErrorSuccess},           // the system folder's
      {L"C:\\Tools\\tool", L"tool", std::nullopt, os::kErrorFileNotFound},     // nothing added
      {L"C:\\Other\\tool.exe", L"x", std::nullopt, os::kErrorBadExeFormat},    // the same name elsewhere
      {L"C:\\Tools\\package.msi", L"x", std::nullopt, os::kErrorBadExeFormat},
      {L"C:\\Tools\\notes.txt", L"x", std::nullopt, os::kErrorBadExeFormat},
      {L"C:\\Tools\\missing.exe", L"x", std::nullopt, os::kErrorFileNotFound},
      {L"C:\\Nowhere\\x.exe", L"x", std::nullopt, os::kErrorPathNotFound},
      {L"C:\\Tools\\tool.exe", L"x", L"C:\\Nowhere", os::kErrorDirectory},
  };
  for (const auto& c : cases) {
    os::ProcessStart start{c.applicationName, c.commandLine};
    start.workingFolder = c.workingFolder;
    auto process = m.Processes().Start(start);
    EXPECT_EQ(process != nullptr, c.error == os::kErrorSuccess) << os::sim::ToUtf8(c.commandLine);
    if (!process) {
      // The error is read only after a refused start; nothing is assumed about its value after a
      // success.
      EXPECT_EQ(m.Processes().LastStartError(), c.error) << os::sim::ToUtf8(c.commandLine);
    }
  }
}

TEST(SimClock, RollsOverDaysMonthsAndYears) {
  Machine m;
  // The fields follow SYSTEMTIME, so the third is the day of the week and the fourth the day of
  // the month. Adding 600 to 500 milliseconds leaves 100 and carries one second, which ripples
  // through minute, hour, day and month into the new year.
  m.WithLocalTime({2011, 12, 6, 31, 23, 59, 59, 500});
  m.AdvanceClock(600);
  auto t = m.localTime;
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}),
            std::vector<int>({2012, 1, 1, 0, 0, 0, 100}));
  m.WithLocalTime({2012, 2, 2, 28, 12, 0, 0, 0});
  m.AdvanceClock(24u * 3600 * 1000);
  EXPECT_EQ(m.localTime.day, 29) << "2012 is a leap year";
}

// The system time counts from 1601 as FILETIME does; a restart starts the tick counts
// again while the clock goes on.
TEST(SimClock, SystemTimeAndUptimeTellWhenWindowsStarted) {
  Machine m;
  m.WithLocalTime({1970, 1, 4, 1, 0, 0, 0, 0});
  // The start of 1970 expressed in units of 100 nanoseconds since 1601. The local time is
  // converted as it stands, with no time zone offset.
  EXPECT_EQ(m.System().GetSystemTimeAsFileTime(), 116444736000000000u);
  m.WithLocalTime({2012, 3, 4, 1, 0, 0, 1, 5});
  // The first of March 2012 is 15400 days after the start of 1970, counting that year's leap day.
  // With 1.005 seconds added this makes 13305600010050000 units on top of the 1970 value; missing
  // the leap day would leave it one day short.
  EXPECT_EQ(m.System().GetSystemTimeAsFileTime(), 129750336010050000u) << "after the leap day of 2012";
  // Larger than 32 bits can hold, so the 64-bit count must carry on without wrapping.
  m.uptime = 5000000000u;
  m.AdvanceClock(1000);
  EXPECT_EQ(m.System().GetTickCount64(), 5000001000u);
  // The argument is the time the restart takes. The clock stood at 00:00:02.005, so 60000
  // milliseconds later it reads 00:01:02.005, while both tick counts start again from zero.
  m.Restart(60000);
  EXPECT_EQ(m.System().GetTickCount64(), 0u);
  EXPECT_EQ(m.System().GetTickCount(), 0u);
  EXPECT_EQ(m.localTime.minute, 1) << "the clock went on while the machine was down";
}

TEST(SimProfile, TheDocumentedExampleLoadsAndJournalLinesAreWritten) {
  auto example = std::filesystem::path(RUVUVARA_SOURCE_DIR) / "docs" / "machine-profile.example.json";
  auto folder = std::filesystem::temp_directory_path() / "sim-profile-test";
  std::filesystem::create_directories(folder);
  // Overwriting lets the test run again after a failed ASSERT has returned early and left the
  // folder behind.
  std::filesystem::copy_file(example, folder / "profile.json", std::filesystem::copy_options::overwrite_existing);
  auto m = os::sim::LoadProfile(folder / "profile.json");
  EXPECT_TRUE(m->IsWow64());
  EXPECT_EQ(m->version.build, 7601u);
  EXPECT_EQ(m->userLanguage, 1031);
  EXPECT_EQ(m->Files().GetDriveType(L"N:\\"), os::kDriveRemote);
  std::uint32_t ignored = 0;
  (void)ignored;
  // The profile describes a 32-bit process on 64-bit Windows, so the 64-bit view must be named;
  // the default view would look under Wow6432Node.
  auto value = m->Registry().QueryValue(Hive::LocalMachine, L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5",
                                        L"Install", RegView::Key64);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, Dword(1).data);
  os::Text version;
  EXPECT_EQ(m->Installer().GetFileVersion(L"C:\\Windows\\system32\\msxml6.dll", 64, version), 0u) << "redirected";
  EXPECT_EQ(m->Installer().QueryProductState(L"{D0C1697D-D7C5-4EFF-864A-1CBCDEF229E6}"), 5);
  EXPECT_EQ(m->CurrentFolder(), L"C:\\Users\\tester");
  EXPECT_EQ(m->otherCopiesRunning, 0);
  ASSERT_EQ(m->dialogActions.size(), 2u);
  EXPECT_EQ(m->dialogActions[0].line, 1);
  EXPECT_EQ(m->tokenPrivileges, (std::vector<os::Text>{L"SeChangeNotifyPrivilege", L"SeDebugPrivilege"}));
  auto renames = m->Registry().QueryValue(Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                          L"PendingFileRenameOperations", RegView::Default);
  ASSERT_TRUE(renames);
  EXPECT_EQ(renames->type, os::kRegMultiSz);
  auto left = m->Processes().Open(4242);
  ASSERT_TRUE(left) << "a running process";
  EXPECT_EQ(left->CreationTime(), 129551818800000000u);
  // A wait of zero only polls, so Timeout here means that the process has not ended.
  EXPECT_EQ(left->Wait(0), os::WaitResult::Timeout);

  // The journal is attached just before the two message boxes, so its first two lines belong to
  // them.
  m->SetJournalFile(folder / "journal.jsonl");
  m->UserInterface().MessageBox(L"Go on?", L"Caption", os::kMbYesNo);
  m->UserInterface().MessageBox(L"Sure?", L"Caption", os::kMbYesNo);
  // The file is read while the machine still exists, so each line must have reached the disk by
  // the time MessageBox returns.
  std::ifstream journal(folder / "journal.jsonl");
  std::string first, second;
  std::getline(journal, first);
  std::getline(journal, second);
  // For a Yes/No box, 6 is the Yes button and 7 the No button, so the two boxes get different
  // answers.
  EXPECT_EQ(nlohmann::json::parse(first)["answer"], 6);
  EXPECT_EQ(nlohmann::json::parse(second)["text"], "Sure?");
  EXPECT_EQ(nlohmann::json::parse(second)["answer"], 7);
  std::filesystem::remove_all(folder);
}

// The texts are valid JSON, so the error must come from interpreting them. In the last case a
// value of the wrong type must also surface as a ProfileError and not as the JSON library's own
// exception, which this handler would not catch.
TEST(SimProfile, MistakesAreReportedWithTheirReason) {
  struct Case {
    const char* profile;
    const char* reason;
  } cases[] = {
      {R"({"windows": "95"})", "unknown Windows release"},
      {R"({"architecture": "arm"})", "unknown architecture"},
      {R"({"registry": [{"key": "HKXX\\a"}]})", "unknown registry hive"},
      {R"({"programs": {"a.exe": {"effects": [{"reboot": 1}]}}})", "unknown effect"},
      {R"({"localTime": "yesterday"})", "localTime must read"},
      {R"({"drives": {"C": 5}})", "malformed machine profile"},
  };
  for (const auto& c : cases) {
    try {
      os::sim::MachineFromJson(nlohmann::json::parse(c.profile), std::filesystem::temp_directory_path());
      // Reached only when the profile was accepted, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << c.profile;
    } catch (const os::sim::ProfileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(SimProfile, TheConsoleToolsSettingsLoad) {
  auto m = os::sim::MachineFromJson(nlohmann::json::parse(R"({
    "network": {"upAt": null, "flags": 2, "errorWhileDown": 5},
    "consoleWindow": false, "eventLog": false,
    "service": {"arguments": ["Dock", "x"], "controls": [{"at": 500, "control": 1}], "handlerRegistrationError": 1060}
  })"), std::filesystem::temp_directory_path());
  // An explicit null leaves upAt without a value, which differs from omitting the setting: the
  // empty profile below gets 0.
  EXPECT_FALSE(m->network.upAt);
  EXPECT_EQ(m->network.flags, 2u);
  EXPECT_EQ(m->network.errorWhileDown, 5u);
  EXPECT_FALSE(m->consoleWindow);
  EXPECT_FALSE(m->eventLogAvailable);
  // No setting says this directly; the presence of the service section is what marks the process
  // as started by the service manager. The empty profile below leaves it false.
  EXPECT_TRUE(m->serviceManager.startedThisProcess);
  EXPECT_EQ(m->serviceManager.startArguments, (std::vector<os::Text>{L"Dock", L"x"}));
  ASSERT_EQ(m->serviceManager.controls.size(), 1u);
  EXPECT_EQ(m->serviceManager.controls[0].at, 500u);
  EXPECT_EQ(m->serviceManager.handlerRegistrationError, 1060u);
  auto plain = os::sim::MachineFromJson(nlohmann::json::object(), std::filesystem::temp_directory_path());
  EXPECT_EQ(plain->network.upAt, std::optional<std::uint32_t>(0)) << "the network is up from the start";
  EXPECT_FALSE(plain->serviceManager.startedThisProcess);
}

}  // namespace
