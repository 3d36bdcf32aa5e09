#include "restart_resume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/run_notes.h"
#include "run_outcome.h"
#include "prereqlib/platform/registry_values.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const Text kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kRestart = "cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0 /f";
// A silent restart logs the question it does not ask.
const Text kUnaskedQuestion =
    L"[07/14/11 09:03:27] INFO: (RestartForResume) The setup program has detected a pending restart request. You "
    L"must restart your computer before installation.\r\n";
const Text kStopped =
    L"[07/14/11 09:03:27] ERROR: (RestartForResume) The run stopped before the remaining prerequisites and the "
    L"product were installed; the resume entry starts setup again at the next logon\r\n";

std::vector<json> Events(const os::sim::Machine& m, const std::string& kind) { return JournalEvents(m, kind); }

// Gives nullopt for a missing value, so that a test can check for presence alone as well as
// compare the text.
std::optional<Text> RunValue(os::sim::Machine& m, os::Hive hive, const Text& name) {
  auto value = m.Registry().QueryValue(hive, kRun, name, os::RegView::Default);
  if (!value) return std::nullopt;
  return TextOf(*value);
}

// Runs RestartForResume; true when it ended the process, with `exitCode` (1641: the
// restart started).
bool EndsProcess(bool silent, std::uint32_t exitCode = 1641) {
  // The outcome is shared by the whole process and decides the exit code, so events noted by an
  // earlier call must not count in this one.
  ResetRunOutcome();
  try {
    RestartForResume(silent);
  } catch (const os::sim::ProcessExit& exit) {
    // A wrong code fails the test but does not stop it, and the result is still true, because the
    // process did end.
    EXPECT_EQ(exit.exitCode, exitCode);
    return true;
  }
  // RestartForResume returned, so the run goes on. The expected exit code plays no part then.
  return false;
}

// Provides what a successful restart needs: the user's Run key, a cmd.exe that ends normally, and
// the wait tool in C:\Media. Tests that need a different starting state build their own machine
// instead.
class RestartForResumeTest : public testing::Test {
 protected:
  RestartForResumeTest() {
    // Without a Run key in either hive no entry could be written and the operation would return
    // early. The restart command runs through cmd.exe, so that program must exist too.
    m.WithKey(os::Hive::CurrentUser, kRun).WithProgram(L"cmd.exe", {});
    m.WithFile(L"C:\\Media\\Linkwait.bin", "tool");
  }
  // Setup at `path` (a file that exists).
  void Place(const Text& path) { m.WithModulePath(path).WithFile(path); }
  TestMachine m;
};

TEST_F(RestartForResumeTest, TheResumeEntryStartsSetupOrTheNetworkWaitToolAgain) {
  struct Case {
    const char* what;
    Text program;
    bool silent;
    std::string entry;
  } cases[] = {
      {"local", L"C:\\Media\\Setup.exe", false, "\"C:\\Media\\Setup.exe\""},
      {"local, silent", L"C:\\Media\\Setup.exe", true, "\"C:\\Media\\Setup.exe\" /s"},
      {"local, upper-case extension", L"C:\\Media\\SETUP.EXE", false, "\"C:\\Media\\SETUP.EXE\""},
      {"local, not an .exe", L"C:\\Media\\Setup.com", true, "cmd.exe /c \"start \"\" \"C:\\Media\\Setup.com\" /s\""},
      {"network drive", L"Z:\\Media\\Setup.exe", false, "\"C:\\Temp\\Linkwait.exe\" \"Z:\\Media\\Setup.exe\" \"5000\""},
      {"network drive, silent", L"Z:\\Media\\Setup.exe", true,
       "\"C:\\Temp\\Linkwait.exe\" \"Z:\\Media\\Setup.exe\" /s \"5000\""},
      {"share several levels deep", L"\\\\server\\share\\a\\b\\Setup.exe", true,
       "\"C:\\Temp\\Linkwait.exe\" \"\\\\server\\share\\a\\b\\Setup.exe\" /s \"5000\""},
      {"share, not an .exe", L"\\\\server\\share\\Setup.cmd", false,
       "cmd.exe /c \"start \"\" \"C:\\Temp\\Linkwait.exe\" \"\\\\server\\share\\Setup.cmd\" \"5000\"\""},
  };
  for (const auto& c : cases) {
    // A new machine for each row keeps an entry or a tool copy from one row out of the next, where
    // an existing entry would be taken for a resumed run.
    TestMachine fresh;
    fresh.WithKey(os::Hive::CurrentUser, kRun).WithProgram(L"cmd.exe", {});
    std::filesystem::path network = fresh.HostPath(L"C:\\") / "network";
    std::filesystem::create_directories(network);
    // The two network forms are recognised differently: the share by its leading backslashes, the
    // mapped drive by its drive type. One host folder serves both.
    fresh.WithDrive(L'Z', network, os::kDriveRemote).WithShare(L"\\\\server\\share", network);
    fresh.WithModulePath(c.program).WithFile(c.program);
    // Keeps the last backslash: Z:\Media\Setup.exe gives Z:\Media\, to which the file names are
    // appended.
    Text folder = c.program.substr(0, c.program.rfind(L'\\') + 1);
    // The tool ships as Linkwait.bin and is copied to the temporary folder as Linkwait.exe. The
    // sleep time becomes the last argument of the network entries, while the local entries do not
    // carry it.
    fresh.WithFile(folder + L"Linkwait.bin", "tool").WithFile(folder + L"ruvuvara.ini", "[Product]\nSleepTime=5000\n");
    // The rows that are not silent do ask the user, but no answer is set here, so they rely on the
    // simulated box agreeing by default.
    EXPECT_TRUE(EndsProcess(c.silent)) << c.what;
    // Wrapping in cmd.exe depends on setup's own extension, even for the network entry: Setup.cmd
    // is wrapped although the program named first is Linkwait.exe.
    EXPECT_EQ(RunValue(fresh, os::Hive::CurrentUser, kResumeValueName), os::sim::FromUtf8(c.entry)) << c.what;
    auto starts = Events(fresh, "processStart");
    ASSERT_EQ(starts.size(), 1u) << c.what;
    EXPECT_EQ(starts[0]["commandLine"], kRestart) << c.what;
    bool networkVariant = c.entry.find("Linkwait") != std::string::npos;
    // The copy in the temporary folder must exist for the network rows and must be absent for the
    // local ones.
    EXPECT_EQ(fresh.Files().GetAttributes(L"C:\\Temp\\Linkwait.exe").attributes.has_value(), networkVariant) << c.what;
  }
}

TEST_F(RestartForResumeTest, TheLocalBoxIsRelabelledAndContinueGoesOnWithoutARestart) {
  Place(L"C:\\Media\\Setup.exe");
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=My Product\n");
  // Cancel is the button relabelled as Continue, so this answer means going on without a restart.
  m.WithMessageBoxAnswers({os::kIdCancel});
  EXPECT_FALSE(EndsProcess(false));
  auto boxes = Events(m, "messageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"],
            "The setup program has detected a pending restart request. You must restart your computer before "
            "installation.");
  EXPECT_EQ(boxes[0]["caption"], "My Product");
  // 0x31 is OK and Cancel (0x01) with the warning icon (0x30). The network variant asks Yes or No
  // with another icon.
  EXPECT_EQ(boxes[0]["style"], 0x31);
  // The first button is moved and widened to hold its longer label; the second one just gets a new
  // label.
  EXPECT_EQ(boxes[0]["buttons"], (json{{{"label", "Restart and Install"}, {"moveLeft", 50}, {"width", 120}},
                                       {{"label", "Continue"}}}));
  EXPECT_FALSE(RunValue(m, os::Hive::CurrentUser, kResumeValueName));
  EXPECT_TRUE(Events(m, "processStart").empty());
}

TEST_F(RestartForResumeTest, TheXmlRestartMessageReplacesTheStandardText) {
  Place(L"C:\\Media\\Setup.exe");
  // With no ini file present, both the message and the caption must come from the xml file.
  m.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><DisplayName>X</DisplayName><RestartDialogMessage>Restart now?"
             "</RestartDialogMessage></Product></Prerequisites>");
  m.WithMessageBoxAnswers({os::kIdOk});
  EXPECT_TRUE(EndsProcess(false));
  EXPECT_EQ(Events(m, "messageBox").at(0)["text"], "Restart now?");
  EXPECT_EQ(Events(m, "messageBox").at(0)["caption"], "X");
}

// The run that the entry started after a restart does not restart again for a reason
// of its start (a restart before the installation, a pending one): no box, no restart.
TEST_F(RestartForResumeTest, TheResumedRunDoesNotRestartAgainForItsStart) {
  for (const Text& program : {Text(L"C:\\Media\\Setup.exe"), Text(L"\\\\server\\share\\Setup.exe")}) {
    TestMachine fresh;
    fresh.WithKey(os::Hive::CurrentUser, kRun);
    fresh.WithShare(L"\\\\server\\share", fresh.HostPath(L"C:\\Media"));
    fresh.WithModulePath(program).WithFile(program).WithFile(L"C:\\Media\\Linkwait.bin", "tool");
    fresh.WithValue(os::Hive::CurrentUser, kRun, kResumeValueName, TextValue(L"\"x\""));
    // Written long before Windows started.
    fresh.WithValue(os::Hive::CurrentUser, L"Software\\Ostra\\Setup Wrapper", L"ResumeWrittenAt", TextValue(L"1"));
    TakeResumeState();
    EXPECT_TRUE(IsResumedRun());
    EXPECT_FALSE(EndsProcess(false));
    EXPECT_TRUE(Events(fresh, "messageBox").empty());
    EXPECT_TRUE(Events(fresh, "processStart").empty());
    ForgetResumeState();
  }
}

// A damaged write time beside the entry (text, or too many digits for a time) is no
// time: the run is not the resumed one, and nothing stops it.
TEST_F(RestartForResumeTest, ADamagedWriteTimeMakesNoResumedRun) {
  for (const wchar_t* damaged : {L"12345678901234567890123456", L"soon", L""}) {
    TestMachine fresh;
    fresh.WithKey(os::Hive::CurrentUser, kRun);
    fresh.WithValue(os::Hive::CurrentUser, kRun, kResumeValueName, TextValue(L"\"x\""));
    fresh.WithValue(os::Hive::CurrentUser, L"Software\\Ostra\\Setup Wrapper", L"ResumeWrittenAt", TextValue(damaged));
    TakeResumeState();
    EXPECT_FALSE(IsResumedRun()) << os::sim::ToUtf8(damaged);
    ForgetResumeState();
  }
}

TEST_F(RestartForResumeTest, TheNetworkVariantNeedsTheToolBesideSetupAndEndsWhenTheUserRefuses) {
  std::filesystem::path network = m.HostPath(L"C:\\") / "network";
  std::filesystem::create_directories(network);
  m.WithShare(L"\\\\server\\share", network);
  Place(L"\\\\server\\share\\Setup.exe");
  // A tool in the working folder (here C:\Media) is never taken: it must ship beside setup.
  EXPECT_FALSE(EndsProcess(false));
  // This is the last debugger line because the path and the kind of drive are written before the
  // tool is looked for. The text says Linkwait.exe although the file looked for is Linkwait.bin.
  EXPECT_EQ(Events(m, "debugOutput").back()["text"], "Linkwait.exe not found");
  EXPECT_FALSE(RunValue(m, os::Hive::CurrentUser, kResumeValueName));

  // The same machine now has the tool, so the second call gets as far as the question.
  m.WithFile(L"\\\\server\\share\\Linkwait.bin", "tool").WithMessageBoxAnswers({os::kIdNo});
  EXPECT_TRUE(EndsProcess(false, 1602)) << "No ends the run at once: the user cancelled";
  // 0x14 is Yes and No (0x04) with the error icon (0x10).
  EXPECT_EQ(Events(m, "messageBox").back()["style"], 0x14);
  // The question comes before the entry is written, so a refusal leaves nothing to clean up in the
  // Run key.
  EXPECT_FALSE(RunValue(m, os::Hive::CurrentUser, kResumeValueName));
  EXPECT_TRUE(Events(m, "processStart").empty());
}

TEST_F(RestartForResumeTest, TheMachineRunKeyServesWhenTheUsersIsMissingAndWithoutEitherNothingHappens) {
  TestMachine fresh;
  fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithProgram(L"cmd.exe", {});
  EXPECT_FALSE(EndsProcess(true));
  EXPECT_TRUE(Events(fresh, "processStart").empty());
  // The user's hive is tried first and still has no Run key, so the entry now goes to the
  // machine's hive.
  fresh.WithKey(os::Hive::LocalMachine, kRun);
  EXPECT_TRUE(EndsProcess(true));
  EXPECT_EQ(RunValue(fresh, os::Hive::LocalMachine, kResumeValueName), L"\"C:\\Media\\Setup.exe\" /s");
}

// shutdown refusing the restart: the run ends before the product, so as a failure; the
// entry stays for the next logon, and the log says why.
TEST_F(RestartForResumeTest, ARestartThatShutdownRefusesIsLoggedAndFailsTheRun) {
  TestMachine fresh;
  fresh.WithKey(os::Hive::CurrentUser, kRun).WithProgram(L"cmd.exe", Exiting(5));
  fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
  SetRunLog(L"C:\\Temp\\Setup.log");
  EXPECT_TRUE(EndsProcess(true, 1603));
  SetRunLog(L"");
  EXPECT_EQ(RunValue(fresh, os::Hive::CurrentUser, kResumeValueName), L"\"C:\\Media\\Setup.exe\" /s");
  EXPECT_EQ(fresh.ReadStepLog(L"C:\\Temp\\Setup.log"),
            kUnaskedQuestion + L"[07/14/11 09:03:27] ERROR: (RestartForResume) The restart command [" +
                os::sim::FromUtf8(kRestart) + L"] ended with exit code 5; Windows does not restart\r\n" + kStopped);
}

// Whether the entry and the flag could be written shows on standard output; the restart
// follows either way.
TEST_F(RestartForResumeTest, WritingTheEntryReportsOnStandardOutput) {
  for (bool writable : {true, false}) {
    TestMachine fresh;
    fresh.WithKey(os::Hive::CurrentUser, kRun).WithProgram(L"cmd.exe", {});
    fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    // The set of read-only keys holds the names in lower case, so the key has to be converted
    // before it is inserted.
    if (!writable) fresh.readOnlyKeys.insert({os::Hive::CurrentUser, os::sim::Lower(kRun)});
    // The outcome is printed through the C library's stdout, and the capture has to begin before
    // the first write.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(EndsProcess(true));
    SetRestartFlag();
    std::string output = testing::internal::GetCapturedStdout();
    const std::string line = writable ? "Success writing to Registry.\n" : "Error writing to Registry.\n";
    // The entry's line must open the output. The next check searches again from the end of that
    // line, past the message about closing the key, and so finds the second one, which
    // SetRestartFlag printed.
    EXPECT_EQ(output.find(line), 0u) << output;
    EXPECT_NE(output.find(line, line.size()), std::string::npos) << "the flag: " << output;
    // The restart is started even when the entry could not be written.
    EXPECT_EQ(Events(fresh, "processStart").size(), 1u);
  }
}

// A restart command that cannot be started is logged with the system's reason; the run
// ends as a failure, and the entry resumes it at the next logon.
TEST_F(RestartForResumeTest, ARestartThatCannotStartIsLoggedAndTheRunEnds) {
  TestMachine fresh;
  fresh.WithKey(os::Hive::CurrentUser, kRun).WithFile(L"C:\\Windows\\system32\\cmd.exe", "no program");
  fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
  SetRunLog(L"C:\\Temp\\Setup.log");
  EXPECT_TRUE(EndsProcess(true, 1603)) << "the run stopped before the product";
  SetRunLog(L"");
  EXPECT_EQ(RunValue(fresh, os::Hive::CurrentUser, kResumeValueName), L"\"C:\\Media\\Setup.exe\" /s");
  EXPECT_EQ(fresh.ReadStepLog(L"C:\\Temp\\Setup.log"),
            kUnaskedQuestion + L"[07/14/11 09:03:27] ERROR: (RestartForResume) The restart command [" +
                os::sim::FromUtf8(kRestart) + L"] could not be started, error 193\r\n" + kStopped);
}

TEST(RestartFlag, IsWrittenOnceAndReadFromTheUsers32BitView) {
  TestMachine m;
  // On a 64-bit system the default and the 32-bit view could differ. The flag is written through
  // the first and read through the second, and both must reach the same value.
  m.WithArchitecture(os::kArchitectureAmd64).WithKey(os::Hive::CurrentUser, kRun);
  EXPECT_FALSE(IsRestartFlagSet());
  SetRestartFlag();
  SetRestartFlag();
  // The second call finds the value and writes nothing, so the journal holds a single write.
  EXPECT_EQ(Events(m, "registrySet").size(), 1u);
  EXPECT_EQ(RunValue(m, os::Hive::CurrentUser, L"RestartFlag"), L"1");
  EXPECT_TRUE(IsRestartFlagSet());
}

TEST(ResumeEntry, RemovalDeletesTheValueAndTheToolCopyAndRunOnceLosesOnlyItsValue) {
  TestMachine m;
  m.WithValue(os::Hive::CurrentUser, kRun, kResumeValueName, TextValue(L"x"));
  // A neighbouring value shows that the removal goes by name and leaves the rest of the key alone.
  m.WithValue(os::Hive::CurrentUser, kRun, L"Other", TextValue(L"y"));
  m.WithValue(os::Hive::LocalMachine, kRunOnce, kRunOnceValueName, TextValue(L"z"));
  m.WithFile(L"C:\\Temp\\Linkwait.exe", "copy");
  RemoveResumeEntry(kResumeValueName);
  EXPECT_FALSE(RunValue(m, os::Hive::CurrentUser, kResumeValueName));
  EXPECT_TRUE(RunValue(m, os::Hive::CurrentUser, L"Other"));
  EXPECT_FALSE(m.Files().GetAttributes(L"C:\\Temp\\Linkwait.exe").attributes);
  DeleteRunOnceValue(kRunOnceValueName);  // the user's RunOnce key is missing: the machine's serves
  EXPECT_FALSE(m.Registry().QueryValue(os::Hive::LocalMachine, kRunOnce, kRunOnceValueName, os::RegView::Default));
  DeleteRunOnceValue(kRunOnceValueName);  // a missing value is no error
}

TEST(RestartSettings, OnlyTheXmlFormsExactTrueCounts) {
  struct Case {
    const char* what;
    std::optional<std::string> xml;
    bool before, skipped;
  } cases[] = {
      {"no xml", std::nullopt, false, false},
      {"both true", "<RestartBeforeInstall>true</RestartBeforeInstall>"
                    "<SkipRestartMachineBeforeInstall>true</SkipRestartMachineBeforeInstall>", true, true},
      {"True", "<RestartBeforeInstall>True</RestartBeforeInstall>", false, false},
      {"skip only", "<SkipRestartMachineBeforeInstall>true</SkipRestartMachineBeforeInstall>", false, true},
  };
  // The row with a capital T expects false for both settings: the comparison is exact, and a
  // missing element counts as not set.
  for (const auto& c : cases) {
    TestMachine m;
    m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    // The ini form never counts, even when it names the settings.
    m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nRestartBeforeInstall=true\nSkipRestartMachineBeforeInstall=true\n");
    if (c.xml) m.WithFile(L"C:\\Media\\ruvuvara.xml", "<Prerequisites><Product>" + *c.xml + "</Product></Prerequisites>");
    EXPECT_EQ(IsRestartBeforeInstallRequested(), c.before) << c.what;
    EXPECT_EQ(IsRestartSkipped(), c.skipped) << c.what;
  }
}

// Builds the raw bytes of a REG_MULTI_SZ value: each character as two bytes, low byte first, a
// zero character after each entry and one more at the end. A single entry "A" gives 41 00 00 00 00
// 00. An empty entry adds just its two zero bytes, which is how a pending delete stores its
// missing destination.
os::RegValue MultiString(std::initializer_list<Text> entries) {
  os::RegValue value{os::kRegMultiSz, {}};
  for (const Text& entry : entries) {
    for (wchar_t c : entry) value.data.insert(value.data.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    value.data.insert(value.data.end(), {0, 0});
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

TEST(PendingRestart, RenamesOutsideConfigMsiNeedARestartAndAreLogged) {
  const Text kSession = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const Text kLine =
      L"[07/14/11 09:03:27] INFO: (IsRebootRequired) The registry value [PendingFileRenameOperations] exists under "
      L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager] and cannot be ignored\r\n";
  struct Case {
    const char* what;
    std::optional<os::RegValue> value;  // nullopt: no value
    int result;
  } cases[] = {
      {"no value", std::nullopt, 0},
      {"empty value", os::RegValue{os::kRegMultiSz, {}}, 0},
      {"only Config.Msi entries", MultiString({L"\\??\\C:\\Config.Msi\\1a.rbf", L"", L"\\??\\C:\\CONFIG.MSI\\x"}), 0},
      {"one unrelated entry", MultiString({L"\\??\\C:\\Config.Msi\\1a.rbf", L"\\??\\C:\\Windows\\x.dll", L""}), 1},
      // A delete (source, empty destination) before a rename: the entries after the
      // empty one still count.
      {"rename after a delete",
       MultiString({L"\\??\\C:\\Config.Msi\\1a.rbf", L"", L"\\??\\C:\\Temp\\old.dll", L"\\??\\C:\\Temp\\new.dll"}), 1},
      {"several deletes under Config.Msi",
       MultiString({L"\\??\\C:\\Config.Msi\\1a.rbf", L"", L"\\??\\C:\\Config.Msi\\2b.rbf", L""}), 0},
      {"text value", TextValue(L"\\??\\C:\\Config.Msi\\1a.rbf"), 1},
  };
  // Matching ignores case, so CONFIG.MSI is exempt too. The exemption applies to multi-string
  // values alone: the row with a plain text value under Config.Msi still gives 1.
  for (const auto& c : cases) {
    TestMachine m;
    m.WithKey(os::Hive::LocalMachine, kSession);
    if (c.value) m.WithValue(os::Hive::LocalMachine, kSession, L"PendingFileRenameOperations", *c.value);
    EXPECT_EQ(IsRebootRequired(L"C:\\Temp\\second.log"), c.result) << c.what;
    // Each row has a new machine, so the log starts out absent, and a result of 0 must leave it
    // without a line.
    EXPECT_EQ(m.ReadUtf16Text(L"C:\\Temp\\second.log"), c.result ? kLine : L"") << c.what;
  }
  // Here the key itself is missing, which gives 0 before any value is read.
  TestMachine withoutKey;
  EXPECT_EQ(IsRebootRequired(L"C:\\Temp\\second.log"), 0);
}

}  // namespace

namespace {

// .NET Framework 4.0's exit code 5100 asks for a restart through setup's own
// operation, as the program installs it at start: the resume entry, the restart, the
// end of the run, and the operation's debugger lines after the member's own.
TEST(RestartFromAPrerequisite, DotNet40Code5100RestartsThroughSetupsOperation) {
  struct Case {
    Text folder;
    std::string entry;
    Text drive;
  } cases[] = {
      {L"C:\\Media\\", "\"C:\\Media\\Setup.exe\" /s", L"Found Local drive"},
      {L"Z:\\Media\\", "\"C:\\Temp\\Linkwait.exe\" \"Z:\\Media\\Setup.exe\" /s \"3000\"",
       L"Found Remote drive or network drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::sim::ToUtf8(c.folder));
    TestMachine m;
    // The prerequisite reaches the restart through this replaceable operation, which is shared by
    // the whole process. The previous one is kept and put back after the run.
    RestartForResumeOperation previous = SetRestartForResumeOperation(RestartForResume);
    std::filesystem::path network = m.HostPath(L"C:\\") / "network";
    std::filesystem::create_directories(network);
    m.WithDrive(L'Z', network, os::kDriveRemote);
    m.WithWindows("7").WithKey(os::Hive::CurrentUser, kRun).WithProgram(L"cmd.exe", {});
    m.WithModulePath(c.folder + L"Setup.exe").WithFile(c.folder + L"Setup.exe").WithFile(c.folder + L"Linkwait.bin");
    m.WithFile(c.folder + L"ruvuvara.ini",
               "[Product]\nDisplayName=My Product\nPrerequisiteRelativePath=prerequisites\\\nSleepTime=3000\n");
    // The path is setup's folder, then the relative path from the ini file, then the
    // prerequisite's own folder and file name.
    const Text installer = c.folder + L"prerequisites\\dotnet40\\dotnetfx40.exe";
    m.WithProgram(installer, Exiting(5100));
    auto dotnet40 = CreatePrerequisite(L"dotnet40");
    ResetRunOutcome();
    bool ended = false;
    try {
      // A silent installation asks for a silent restart, so no box appears and the entry carries
      // /s.
      dotnet40->InstallSilently();
    } catch (const os::sim::ProcessExit& exit) {
      // An exit with any other code leaves this false, so the check below covers the code as well
      // as the end of the run.
      ended = exit.exitCode == 1641;
    }
    SetRestartForResumeOperation(previous);
    EXPECT_TRUE(ended) << "the run ends after the restart command";
    EXPECT_EQ(RunValue(m, os::Hive::CurrentUser, kResumeValueName), os::sim::FromUtf8(c.entry));
    std::vector<Text> starts = StartedCommandLines(m);
    // The installer is the first start and the restart command the second. The ASSERT protects the
    // index below.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], os::sim::FromUtf8(kRestart));
    std::vector<Text> debug;
    for (const auto& entry : JournalEvents(m, "debugOutput")) debug.push_back(os::sim::FromUtf8(entry["text"]));
    // The order matters: the first two lines come from the prerequisite, the last two from the
    // restart operation that its exit code set off.
    EXPECT_EQ(debug, (std::vector<Text>{L"Lang ID is = 1033", L"System doesn't meet the requirement",
                                        c.folder + L"Setup.exe", c.drive}));
  }
}

}  // namespace
