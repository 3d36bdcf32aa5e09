/*
 * Runs the .NET Framework and imaging component prerequisites against simulated machines and
 * checks what they detect, which command lines they start, and how exit codes become messages.
 * Most tests loop over a table: each row gets a fresh TestMachine, Prepare gives it a Windows
 * release and a medium, installers and exit codes are added, and Outcome or Installed creates the
 * member by its identifier. The results are then read back from the machine's journal, as process
 * starts, message boxes and debugger lines in the order they happened. Prepare has to come first,
 * because the later paths and settings build on its architecture and release.
 */
#include "prereqlib/catalogue/dotnet_framework.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "prereqlib/catalogue/catalogue_test_support.h"
#include "prereqlib/platform/restart_request.h"

namespace {

using namespace catalogue_test;

// Ends in a backslash so that a version such as v3.5 can be appended directly to form the key
// path.
const Text kNdp = L"Software\\Microsoft\\NET Framework Setup\\NDP\\";
// Starts with two blanks and keeps two between the switches. The command lines are compared
// character for character, so this has to match the spacing of the feature command exactly.
const Text kFeatureSwitches = L"  /Online  /Enable-Feature  /FeatureName:NetFx3  /norestart";
// The whole text of the box that an interactive 4.0 installation shows on older systems, spelled
// out here so that a change to the string resource makes a test fail.
const Text kWicNeeded =
    L"When installed on Windows XP or Windows Server 2003, .NET 4.0 also requires WIC on the target machine. Copy the "
    L"'wic_x64_enu.exe' and 'wic_x86_enu.exe' files to the '..\\prerequisites\\dotnet40\\' folder. When the files are "
    L"present, the installer will continue installing WIC and then .NET 4.0 Framework.";

// The debugger output, line by line.
std::vector<Text> DebugOutput(const TestMachine& m) {
  // The lines keep the order of the journal, so the tests can check the sequence of the messages
  // as well as their presence.
  std::vector<Text> lines;
  for (const auto& entry : Entries(m, "debugOutput")) lines.push_back(os::sim::FromUtf8(entry.value("text", "")));
  return lines;
}

// Setup's restart-and-resume operation, replaced for a test by one that records its
// silent flags and returns, as the operation does when no restart happens.
class RestartRecorder {
 public:
  // Puts Record in place and keeps the operation that was there before. The list is static and
  // outlives each recorder, so it is emptied here; otherwise the requests of an earlier loop pass
  // or test would be counted again.
  RestartRecorder() : previous_(SetRestartForResumeOperation(Record)) { Requests().clear(); }
  // Puts the earlier operation back even when an assertion leaves the test early, so that later
  // tests do not run with the recorder still in place.
  ~RestartRecorder() { SetRestartForResumeOperation(previous_); }
  // A copy would restore the earlier operation a second time, possibly while another recorder is
  // in use, so copying is ruled out.
  RestartRecorder(const RestartRecorder&) = delete;
  RestartRecorder& operator=(const RestartRecorder&) = delete;

  // The list is a function-local static because Record is a static member and has no object in
  // which to store its calls. All recorders therefore share it, and two of them should not be
  // alive at once.
  static std::vector<bool>& Requests() {
    static std::vector<bool> requests;
    return requests;
  }

 private:
  // Returns without ending the process, so InstallDotNet40 runs on to its own return and the test
  // can look at the result.
  static void Record(bool silent) { Requests().push_back(silent); }
  RestartForResumeOperation previous_;
};

// --- Detection ---

TEST(DotNetDetection, EachVersionIsFoundByItsKeyInThe64BitView) {
  // The 3.5 SP1 members are left out because their key alone is not enough: they also need an SP
  // value, which has a test of its own below.
  struct Case {
    const wchar_t* identifier;
    const wchar_t* version;
  } members[] = {
      {L"dotnet11", L"v1.1.4322"},    {L"dotnet20", L"v2.0.50727"},
      {L"dotnet20downloadlink", L"v2.0.50727"}, {L"dotnet35", L"v3.5"},
      {L"dotnet35_detect_only", L"v3.5"}, {L"dotnet40", L"v4.0"},
      {L"dotnet40_detect_only", L"v4.0"},
  };
  // The view decides the result on 64-bit Windows. For a 32-bit process the default view is the
  // 32-bit one, so a key placed there on 7 x64 is not found, while the same key under Key64 is.
  // For a 64-bit process the default view is already the 64-bit one, so the key counts.
  struct Where {
    Os system;
    std::optional<os::RegView> view;  // none: no key
    bool installed;
    const char* note;
  } places[] = {
      {kXpSp3, std::nullopt, false, "XP without the key"},
      {kXpSp3, os::RegView::Default, true, "XP with the key"},
      {kWin7X64, os::RegView::Key64, true, "7 x64 with the key in the 64-bit view"},
      {kWin7X64, os::RegView::Default, false, "7 x64 with the key in the 32-bit view only"},
      {k2003X64Native, os::RegView::Default, true, "2003 x64, 64-bit process"},
  };
  for (const auto& member : members) {
    for (const auto& place : places) {
      // A new machine for each of the 35 combinations, so that no key from an earlier one can be
      // found.
      TestMachine m;
      Prepare(m, place.system);
      if (place.view) m.WithKey(os::Hive::LocalMachine, kNdp + member.version, *place.view);
      EXPECT_EQ(Installed(member.identifier), place.installed)
          << os::sim::ToUtf8(member.identifier) << ": " << place.note;
    }
  }
}

// The key name has to match as a whole: v4 does not stand for v4.0, and v3.0 does not stand for
// v3.5. The SP1 member fails as well, since there is no v3.5 key from which to read an SP value.
TEST(DotNetDetection, AnotherVersionsKeyDoesNotCount) {
  TestMachine m;
  Prepare(m, kXpSp3);
  m.WithKey(os::Hive::LocalMachine, kNdp + L"v3.0");
  m.WithKey(os::Hive::LocalMachine, kNdp + L"v4");
  for (const wchar_t* identifier : {L"dotnet11", L"dotnet20", L"dotnet35", L"dotnet35_sp1", L"dotnet40"}) {
    EXPECT_FALSE(Installed(identifier)) << os::sim::ToUtf8(identifier);
  }
}

TEST(DotNetDetection, ServicePack1NeedsAReadableSpValueOtherThanZero) {
  struct Case {
    Os system;
    bool keyExists;
    // An empty optional leaves the value unset, which is a different case from a stored 0,
    // although both mean not installed. The text "1" is refused because the value is read as a
    // DWORD, and a value of another type does not count as read.
    std::optional<os::RegValue> sp;
    os::RegView view;
    bool installed;
    const char* note;
  } cases[] = {
      {kXpSp3, false, std::nullopt, os::RegView::Default, false, "no key"},
      {kXpSp3, true, std::nullopt, os::RegView::Default, false, "no SP value"},
      {kXpSp3, true, Dword(0), os::RegView::Default, false, "SP = 0"},
      {kXpSp3, true, Dword(1), os::RegView::Default, true, "SP = 1"},
      {kXpSp3, true, Dword(2), os::RegView::Default, true, "SP = 2"},
      {kXpSp3, true, Sz(L"1"), os::RegView::Default, false, "SP as text"},
      {kWin7X64, true, Dword(1), os::RegView::Key64, true, "SP = 1 in the 64-bit view"},
      {kWin7X64, true, Dword(1), os::RegView::Default, false, "SP = 1 in the 32-bit view only"},
  };
  // Both identifiers answer through the same helper, so one table serves the installing and the
  // detect-only variant.
  for (const wchar_t* identifier : {L"dotnet35_sp1", L"dotnet35_sp1_detect_only"}) {
    for (const auto& c : cases) {
      TestMachine m;
      Prepare(m, c.system);
      if (c.keyExists) m.WithKey(os::Hive::LocalMachine, kNdp + L"v3.5", c.view);
      // Written to the same view as the key. On 7 x64 an SP of 1 in the 32-bit view stays unseen,
      // just as the key alone does for the other versions.
      if (c.sp) m.WithValue(os::Hive::LocalMachine, kNdp + L"v3.5", L"SP", *c.sp, c.view);
      EXPECT_EQ(Installed(identifier), c.installed) << os::sim::ToUtf8(identifier) << ": " << c.note;
    }
  }
}

TEST(DotNetDetection, ImagingComponentIsTheCodecLibraryInTheSystem32FolderAsTheProcessSeesIt) {
  // On 64-bit Windows a 32-bit process that asks for System32 is sent to SysWOW64. The library
  // therefore counts when it is placed through System32, but not when it lies in the native folder
  // reached through Sysnative. The name is compared without regard to case, and it has to be the
  // whole name: WindowsCodecsExt.dll does not count.
  struct Case {
    Os system;
    const wchar_t* file;  // nullptr: none
    bool installed;
  } cases[] = {
      {kXpSp2, nullptr, false},
      {kXpSp2, L"C:\\Windows\\System32\\WindowsCodecs.dll", true},
      {kXpSp2, L"C:\\Windows\\System32\\windowscodecs.dll", true},
      {kXpSp2, L"C:\\Windows\\System32\\WindowsCodecsExt.dll", false},
      {kXpX64, L"C:\\Windows\\System32\\WindowsCodecs.dll", true},     // lands in SysWOW64
      {kXpX64, L"C:\\Windows\\Sysnative\\WindowsCodecs.dll", false},   // the native folder only
      {k2003X64Native, L"C:\\Windows\\System32\\WindowsCodecs.dll", true},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    if (c.file) m.WithInstaller(c.file);  // no version resource: any file counts
    EXPECT_EQ(Installed(L"wicinstaller"), c.installed)
        << Describe(c.system) << " " << (c.file ? os::sim::ToUtf8(c.file) : "");
  }
}

// --- Installers and command lines ---

TEST(DotNetCommands, EachMemberRunsItsInstallerWithItsArguments) {
  const Text p = kPrerequisites;
  // The expected lines show two ways of quoting. Lines built with QuotedCommand have quotes around
  // the path in any case, while PathCommand adds them when the path holds a blank, which
  // kPrerequisites and kCommon do not. So 2.0 is quoted with /passive and bare with /q:a, whereas
  // 3.5 SP1 is quoted in both modes.
  struct Case {
    const wchar_t* identifier;
    Os system;
    Text installer;  // placed on the medium
    Text interactive, silent;
  } cases[] = {
      {L"dotnet20", kXpSp3, p + L"dotnet20\\dotnetfx.exe", L"\"" + p + L"dotnet20\\dotnetfx.exe\" /passive",
       p + L"dotnet20\\dotnetfx.exe /q:a /c:\"install /q\""},
      {L"dotnet20", kWin7X64, p + L"dotnet20\\NetFx64.exe", L"\"" + p + L"dotnet20\\NetFx64.exe\" /passive",
       p + L"dotnet20\\NetFx64.exe /q:a /c:\"install /q\""},
      // A 64-bit process is no WOW64 process: the package follows the process.
      {L"dotnet20", k2003X64Native, p + L"dotnet20\\dotnetfx.exe", L"\"" + p + L"dotnet20\\dotnetfx.exe\" /passive",
       p + L"dotnet20\\dotnetfx.exe /q:a /c:\"install /q\""},
      {L"dotnet20", kWin7X64, kCommon + L"dotnet20\\NetFx64.exe", L"\"" + kCommon + L"dotnet20\\NetFx64.exe\" /passive",
       kCommon + L"dotnet20\\NetFx64.exe /q:a /c:\"install /q\""},
      {L"dotnet35", kXpSp3, p + L"dotnet35\\dotnetfx35.exe", L"\"" + p + L"dotnet35\\dotnetfx35.exe\" /passive",
       p + L"dotnet35\\dotnetfx35.exe /q:a /c:\"setup.exe /q /norestart\" /norestart"},
      {L"dotnet35_sp1", kVista, p + L"dotnet35_sp1\\dotnetfx35_sp1.exe",
       L"\"" + p + L"dotnet35_sp1\\dotnetfx35_sp1.exe\" /passive",
       L"\"" + p + L"dotnet35_sp1\\dotnetfx35_sp1.exe\" /quiet"},
      {L"dotnet35_sp1", kXpX64, p + L"dotnet35_sp1\\dotnetfx35_sp1.exe",
       L"\"" + p + L"dotnet35_sp1\\dotnetfx35_sp1.exe\" /passive",
       L"\"" + p + L"dotnet35_sp1\\dotnetfx35_sp1.exe\" /quiet"},
      {L"dotnet40", kWin7, p + L"dotnet40\\dotnetfx40.exe",
       L"\"" + p + L"dotnet40\\dotnetfx40.exe\" /norestart /passive",
       p + L"dotnet40\\dotnetfx40.exe /q /norestart /c:\"install /q\""},
      {L"wicinstaller", kXpSp2, p + L"dotnet40\\wic_x86_enu.exe", p + L"dotnet40\\wic_x86_enu.exe",
       p + L"dotnet40\\wic_x86_enu.exe /q /norestart"},
      {L"wicinstaller", kXpX64, p + L"dotnet40\\wic_x64_enu.exe", p + L"dotnet40\\wic_x64_enu.exe",
       p + L"dotnet40\\wic_x64_enu.exe /q /norestart"},
      {L"wicinstaller", k2003, kCommon + L"dotnet40\\wic_x86_enu.exe", kCommon + L"dotnet40\\wic_x86_enu.exe",
       kCommon + L"dotnet40\\wic_x86_enu.exe /q /norestart"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // The installer lies in one place only. In the rows that use kCommon it is absent from the
    // prerequisites folder, so the expected command line also proves the fallback to the common
    // folder.
    m.WithInstaller(c.installer);
    std::string what = os::sim::ToUtf8(c.identifier) + " on " + Describe(c.system);
    // Both modes run on the same machine, one after the other, so the journal must hold exactly
    // two starts, the interactive one first. The 4.0 row uses Windows 7, where no imaging
    // component installation adds a third.
    EXPECT_EQ(Outcome(c.identifier, Mode::Interactive), L"") << what;
    EXPECT_EQ(Outcome(c.identifier, Mode::Silent), L"") << what;
    EXPECT_EQ(Starts(m), (std::vector<Text>{c.interactive, c.silent})) << what;
  }
}

TEST(DotNetCommands, AMediaFolderWithABlankIsQuotedWhereThePathStandsAlone) {
  const Text& p = kSpacedPrerequisites;
  // Only silent lines are listed, because there the quotes depend on the path. The interactive
  // lines of the three framework members are quoted whatever the folder is called.
  struct Case {
    const wchar_t* identifier;
    Text installer;
    Text silent;
  } cases[] = {
      {L"dotnet20", p + L"dotnet20\\dotnetfx.exe", L"\"" + p + L"dotnet20\\dotnetfx.exe\" /q:a /c:\"install /q\""},
      {L"dotnet35", p + L"dotnet35\\dotnetfx35.exe",
       L"\"" + p + L"dotnet35\\dotnetfx35.exe\" /q:a /c:\"setup.exe /q /norestart\" /norestart"},
      {L"dotnet40", p + L"dotnet40\\dotnetfx40.exe",
       L"\"" + p + L"dotnet40\\dotnetfx40.exe\" /q /norestart /c:\"install /q\""},
      {L"wicinstaller", p + L"dotnet40\\wic_x86_enu.exe", L"\"" + p + L"dotnet40\\wic_x86_enu.exe\" /q /norestart"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    // XP SP3 is new enough for 4.0 to skip the imaging component. On XP SP2 its installer would
    // start first and the list of starts would hold more than the one expected line.
    Prepare(m, kXpSp3, kSpacedMedia);
    m.WithInstaller(c.installer);
    EXPECT_EQ(Outcome(c.identifier, Mode::Silent), L"") << os::sim::ToUtf8(c.identifier);
    EXPECT_EQ(Starts(m), std::vector<Text>{c.silent}) << os::sim::ToUtf8(c.identifier);
  }
}

TEST(DotNetCommands, Framework11InstallsItsPackageInProcessOrThroughQuietMsiexec) {
  const Text package = kCommon + L"dotnet11\\netfx.msi";
  // One success and one failure are enough to show that both routes, in-process and through
  // msiexec, turn the result into the same text.
  for (std::uint32_t result : {0u, 1603u}) {
    TestMachine m;
    Prepare(m, kXpSp2);
    // The result is set twice because the modes take different routes: the package's result
    // answers the in-process installation, and the program's exit code answers the silent msiexec
    // run.
    m.WithInstaller(package).WithPackage(package, {result, {}}).WithProgram(L"msiexec.exe", Exiting(result));
    EXPECT_EQ(Outcome(L"dotnet11", Mode::Interactive), result == 0 ? L"" : Unable(package));
    // Has to be checked before the silent run, which adds an msiexec start to the same journal.
    EXPECT_TRUE(Starts(m).empty());
    auto installs = Entries(m, "msiInstallProduct");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].value("package", ""), os::sim::ToUtf8(package));
    // The fallback is "?" and not an empty text, so an entry that lacks the field fails here and
    // does not pass as an empty command line.
    EXPECT_EQ(installs[0].value("commandLine", "?"), "") << "property settings only, no msiexec switch";

    EXPECT_EQ(Outcome(L"dotnet11", Mode::Silent), result == 0 ? L"" : Unable(package));
    EXPECT_EQ(Starts(m), std::vector<Text>{L"msiexec.exe /i \"" + package + L"\" /quiet /norestart"});
  }
}

// With no copy on the medium, the command names the common folder, the last place searched. The
// start is still attempted and fails, and the message quotes the line with its arguments, whereas
// a bad exit code is reported with the path alone for these members.
TEST(DotNetCommands, AnInstallerMissingEverywhereIsReportedWithTheWholeCommandLine) {
  struct Case {
    const wchar_t* identifier;
    Mode mode;
    Text commandLine;
  } cases[] = {
      {L"dotnet20", Mode::Silent, kCommon + L"dotnet20\\dotnetfx.exe /q:a /c:\"install /q\""},
      {L"dotnet35", Mode::Interactive, L"\"" + kCommon + L"dotnet35\\dotnetfx35.exe\" /passive"},
      {L"wicinstaller", Mode::Interactive, kCommon + L"dotnet40\\wic_x86_enu.exe"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp3);
    EXPECT_EQ(Outcome(c.identifier, c.mode), Unable(c.commandLine)) << Name(c.identifier, c.mode);
    // The failed attempt is in the journal too, so the line that was tried can be compared with
    // the one in the message.
    EXPECT_EQ(Starts(m), std::vector<Text>{c.commandLine}) << Name(c.identifier, c.mode);
  }
}

TEST(DotNetCommands, Framework20AsksForAManualInstallationWhenTheProcessTypeIsUnknown) {
  for (Mode mode : {Mode::Interactive, Mode::Silent}) {
    TestMachine m;
    Prepare(m, kWin7X64);
    // Makes the WOW64 query fail, so IsWow64 throws and DotNet20Installer answers with the text
    // about a manual installation.
    m.isWow64ProcessFails = true;
    // Both packages are present, so picking either one as a guess would show up as a start.
    m.WithInstaller(kPrerequisites + L"dotnet20\\NetFx64.exe").WithInstaller(kPrerequisites + L"dotnet20\\dotnetfx.exe");
    EXPECT_EQ(Outcome(L"dotnet20", mode),
              L"You must manually install the version of .Net Framework 2.0 that matches your operating system type "
              L"and version and then run the My Product Setup program again.")
        << Name(L"dotnet20", mode);
    EXPECT_TRUE(Starts(m).empty());
  }
}

TEST(DotNetCommands, TheDownloadLinkVariantOnlyAsksForTheDownload) {
  for (Mode mode : {Mode::Interactive, Mode::Silent}) {
    TestMachine m;
    Prepare(m, kXpSp3);
    // An installer is within reach on purpose: the empty list of starts then shows that this
    // variant does not run one even when it could.
    m.WithInstaller(kPrerequisites + L"dotnet20\\dotnetfx.exe");
    EXPECT_EQ(Outcome(L"dotnet20downloadlink", mode),
              L"The installation requires NET 2 Framework to be installed first. Download it from the URL below and "
              L"then run the installation again.");
    EXPECT_TRUE(Starts(m).empty());
    // The text travels in the exception; the member itself opens no box. That sets it apart from
    // the detect-only members, which show their own box and then throw.
    EXPECT_TRUE(Entries(m, "messageBox").empty());
  }
}

TEST(DotNetCommands, DetectOnlyMembersShowTheirBoxInEveryModeAndEndTheRunQuietly) {
  // The box text is opening, piece and closing joined without anything between them, so the piece
  // has to bring its own line breaks at the end.
  const Text opening = L"The following prerequisite software must be installed before you can continue ";
  const Text closing = L"For more information, refer to the Installation Guide.";
  struct Case {
    const wchar_t* identifier;
    Text piece;
  } cases[] = {
      {L"dotnet35_detect_only", L"with your installation: Microsoft .NET Framework 3.5.\n\n"},
      {L"dotnet35_sp1_detect_only", L"with your installation: Microsoft .NET Framework 3.5 SP1.\n\n"},
      {L"dotnet40_detect_only", L"with your installation: Microsoft .NET Framework 4.0.\n\n"},
  };
  for (const auto& c : cases) {
    for (Mode mode : {Mode::Interactive, Mode::Silent}) {
      TestMachine m;
      Prepare(m, kWin7);
      // Calls the member directly because the type of the exception matters here, and Outcome
      // reports only a text. CUserException ends the run without a further message, since the box
      // has already told the user what to install.
      auto prerequisite = CreatePrerequisite(c.identifier);
      if (mode == Mode::Interactive) {
        EXPECT_THROW(prerequisite->Install(), CUserException) << Name(c.identifier, mode);
      } else {
        EXPECT_THROW(prerequisite->InstallSilently(), CUserException) << Name(c.identifier, mode);
      }
      auto boxes = Entries(m, "messageBox");
      // An assertion that stops the test, because the following lines read the first box and would
      // go out of range without one.
      ASSERT_EQ(boxes.size(), 1u) << Name(c.identifier, mode);
      EXPECT_EQ(os::sim::FromUtf8(boxes[0].value("text", "")), opening + c.piece + closing);
      EXPECT_EQ(boxes[0].value("caption", ""), "My Product");
      // The fallback of 99 makes an entry without a style fail instead of passing as a plain OK
      // box.
      EXPECT_EQ(boxes[0].value("style", 99u), os::kMbOk);
      EXPECT_TRUE(Starts(m).empty());
    }
  }
}

// --- .NET 3.5 SP1 as a Windows feature ---

// The feature command is the same in both modes; the installer's arguments differ.
TEST(DotNet35Sp1Feature, Windows61AndLaterEnableTheFeatureWithDismByItsFullPath) {
  const Text installer = kPrerequisites + L"dotnet35_sp1\\dotnetfx35_sp1.exe";
  const Text system32 = L"C:\\Windows\\System32\\dism.exe" + kFeatureSwitches;
  const Text sysNative = L"C:\\Windows\\SysNative\\dism.exe" + kFeatureSwitches;
  // 260 characters, in folder names that a file system can hold.
  Text longFolder = L"C:";
  while (longFolder.size() < 250) longFolder += L"\\" + Text(9, L'x');
  // Fills up to exactly 260: at 252 characters, 260 - 252 - 1 leaves seven letters, and the
  // backslash makes eight. This is the longest windir that is accepted; one more character brings
  // the fallback to the system's own Windows folder.
  longFolder += L"\\" + Text(260 - longFolder.size() - 1, L'y');
  os::OsVersion windows62 = os::sim::WindowsRelease("7");
  windows62.minor = 2;
  // Version 10.0 passes the test of the major version but fails that of the minor one, because 0
  // is less than 1. It therefore runs the installer, while 6.2 passes both and uses the feature.
  os::OsVersion windows100 = os::sim::WindowsRelease("7");
  windows100.major = 10;
  windows100.minor = 0;
  struct Case {
    Os system;
    std::optional<os::OsVersion> version;  // instead of the release
    std::optional<Text> windir;            // none: the variable is not set
    Text command;                          // empty: the installer runs
    const char* note;
  } cases[] = {
      {kWin7X64, {}, L"C:\\Windows", sysNative, "7 x64 under WOW64"},
      {k2008R2, {}, L"C:\\Windows", sysNative, "2008 R2 under WOW64"},
      {kWin7, {}, L"C:\\Windows", system32, "7 x86"},
      {{"7-sp1", os::kArchitectureAmd64, true}, {}, L"C:\\Windows", system32, "7 x64, 64-bit process"},
      {kWin7, windows62, L"C:\\Windows", system32, "6.2"},
      {kWin7, {}, L"C:\\WINNT", L"C:\\WINNT\\System32\\dism.exe" + kFeatureSwitches, "windir names the folder"},
      {kWin7, {}, std::nullopt, system32, "no windir: the system's Windows folder"},
      {kWin7, {}, L"", system32, "an empty windir"},
      {kWin7, {}, longFolder + L"x", system32, "a windir of 261 characters"},
      {kWin7, {}, longFolder, longFolder + L"\\System32\\dism.exe" + kFeatureSwitches, "a windir of 260 characters"},
      {kWin7X64, {}, L"C:\\My Windows", L"\"C:\\My Windows\\SysNative\\dism.exe\"" + kFeatureSwitches,
       "a Windows folder with a blank"},
      {kVista, {}, L"C:\\Windows", L"", "Vista"},
      {k2008X64, {}, L"C:\\Windows", L"", "2008 x64"},
      {kWin7, windows100, L"C:\\Windows", L"", "10.0: minor version 0"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // Comes after Prepare so that it replaces the version of the release set there.
    if (c.version) m.WithVersion(*c.version);
    if (c.windir) {
      m.WithEnvironment(L"windir", *c.windir);
    } else {
      m.Processes().SetEnvironmentVariable(L"windir", std::nullopt);  // Windows sets it; this machine does not
    }
    // The installer is on the medium in every row, so a row that expects dism shows a choice made
    // by version and not one forced by an absent file.
    m.WithInstaller(installer);
    // The feature tool lies where the command names it.
    if (!c.command.empty()) {
      // Cuts the switches off behind the eight characters of dism.exe. A quoted command loses its
      // closing quote in this cut and its opening one in the next line, which leaves the bare path
      // C:\My Windows\SysNative\dism.exe.
      Text program = c.command.substr(0, c.command.find(L"dism.exe") + 8);
      m.WithProgram(program[0] == L'"' ? program.substr(1) : program, {});
    }
    EXPECT_EQ(Outcome(L"dotnet35_sp1", Mode::Interactive), L"") << c.note;
    EXPECT_EQ(Outcome(L"dotnet35_sp1", Mode::Silent), L"") << c.note;
    std::vector<Text> expected = {c.command, c.command};
    // An empty command means the installer route, whose arguments differ by mode. The feature
    // command is the same both times, hence the pair of equal lines above.
    if (c.command.empty()) expected = {L"\"" + installer + L"\" /passive", L"\"" + installer + L"\" /quiet"};
    EXPECT_EQ(Starts(m), expected) << c.note;
  }
}

TEST(DotNet35Sp1Feature, TheCommandRunsAsItsOwnProgramAndItsMessagesNameIt) {
  const Text dism = L"C:\\Windows\\SysNative\\dism.exe";
  const Text command = dism + kFeatureSwitches;
  TestMachine m;
  Prepare(m, kWin7X64);
  m.WithEnvironment(L"windir", L"C:\\Windows").WithProgram(dism, Exiting(5));
  // The message names the whole command with its switches, because InstallDotNet35Sp1 hands the
  // command, not a path, to ApplyOutcome. The installer route hands over the path alone.
  EXPECT_EQ(Outcome(L"dotnet35_sp1", Mode::Silent), Failed(command, 5));
  // Both assertions stop the test before the optional is read, which must not happen when it is
  // empty.
  ASSERT_EQ(m.started.size(), 1u);
  ASSERT_TRUE(m.started[0].start.applicationName.has_value());
  // The program is passed apart from the command line and without the switches, so Windows does
  // not have to work out from the text where the program's path ends.
  EXPECT_EQ(*m.started[0].start.applicationName, dism);
}

// --- Outcomes ---

TEST(DotNetOutcomes, EachMemberJudgesExitCodesByItsRule) {
  const Text netfx11 = kPrerequisites + L"dotnet11\\netfx.msi";
  const Text netfx20 = kPrerequisites + L"dotnet20\\dotnetfx.exe";
  const Text netfx35 = kPrerequisites + L"dotnet35\\dotnetfx35.exe";
  const Text netfx35sp1 = kPrerequisites + L"dotnet35_sp1\\dotnetfx35_sp1.exe";
  const Text dism = L"C:\\Windows\\System32\\dism.exe" + kFeatureSwitches;
  const Text wic = kPrerequisites + L"dotnet40\\wic_x86_enu.exe";
  const Text netfx40 = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  // One code can end differently by member and by mode. Code 112 gives the disk-full text in
  // silent runs but a plain failure with its code in the interactive rows; 3010 counts as success
  // for 3.5 and 4.0, asks for a restart for 1.1, and is a failure for 2.0 and the imaging
  // component.
  struct Case {
    const wchar_t* identifier;
    Os system;
    Text installer;
    // For most rows this is the installer itself. For 1.1 it is msiexec.exe and for the Windows
    // feature dism.exe, so the exit code comes from the program that really runs, while the
    // installer merely lies on the medium.
    Text program;  // what the exit code comes from
    Mode mode;
    // Held unsigned, as a process returns it, while the messages show it signed: 0x8007042B
    // becomes -2147023829 and 0xC0000005 becomes -1073741819.
    std::uint32_t exitCode;
    Text outcome;
  } cases[] = {
      // 1.1 silently: rule A.
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 0, L""},
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 112, kDiskFull},
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 1603, Unable(netfx11)},
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 3010, kRestart},
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 1641, Failed(netfx11, 1641)},
      {L"dotnet11", kXpSp3, netfx11, L"msiexec.exe", Mode::Silent, 0x8007042B, Failed(netfx11, -2147023829)},
      // 2.0: rule B; silently 0x8007042B is a failure with its code.
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Interactive, 0x8007042B, Cancelled(netfx20)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Silent, 0x8007042B, Failed(netfx20, -2147023829)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Interactive, 1602, Cancelled(netfx20)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Silent, 1602, Cancelled(netfx20)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Interactive, 112, Failed(netfx20, 112)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Silent, 112, kDiskFull},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Silent, 3010, Failed(netfx20, 3010)},
      {L"dotnet20", kXpSp3, netfx20, netfx20, Mode::Interactive, 0xC0000005, Failed(netfx20, -1073741819)},
      // 3.5: rule C; silently 0x8007042B is a failure with its code.
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Interactive, 3010, L""},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Silent, 3011, L""},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Silent, 1641, L""},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Interactive, 0x8007042B, Cancelled(netfx35)},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Silent, 0x8007042B, Failed(netfx35, -2147023829)},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Silent, 1602, Cancelled(netfx35)},
      {L"dotnet35", kXpSp3, netfx35, netfx35, Mode::Interactive, 1603, Failed(netfx35, 1603)},
      // 3.5 SP1: rule C as it stands, for the installer and for the feature command.
      {L"dotnet35_sp1", kVista, netfx35sp1, netfx35sp1, Mode::Silent, 0x8007042B, Cancelled(netfx35sp1)},
      {L"dotnet35_sp1", kVista, netfx35sp1, netfx35sp1, Mode::Silent, 3010, L""},
      {L"dotnet35_sp1", kVista, netfx35sp1, netfx35sp1, Mode::Interactive, 112, Failed(netfx35sp1, 112)},
      {L"dotnet35_sp1", kWin7, netfx35sp1, L"dism.exe", Mode::Interactive, 3010, L""},
      {L"dotnet35_sp1", kWin7, netfx35sp1, L"dism.exe", Mode::Interactive, 1602, Cancelled(dism)},
      {L"dotnet35_sp1", kWin7, netfx35sp1, L"dism.exe", Mode::Silent, 112, kDiskFull},
      {L"dotnet35_sp1", kWin7, netfx35sp1, L"dism.exe", Mode::Silent, 0xC0000005, Failed(dism, -1073741819)},
      // The imaging component: rule B.
      {L"wicinstaller", kXpSp2, wic, wic, Mode::Interactive, 3010, Failed(wic, 3010)},
      {L"wicinstaller", kXpSp2, wic, wic, Mode::Silent, 0x8007042B, Cancelled(wic)},
      {L"wicinstaller", kXpSp2, wic, wic, Mode::Silent, 112, kDiskFull},
      // 4.0: its own table.
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Interactive, 1641, L""},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Silent, 3010, L""},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Silent, 3011, L""},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Interactive, 112, Failed(netfx40, 112)},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Silent, 112, kDiskFull},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Interactive, 1602, Cancelled(netfx40)},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Silent, 0x8007042B, Cancelled(netfx40)},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Silent, 1603, Failed(netfx40, 1603)},
      {L"dotnet40", kWin7, netfx40, netfx40, Mode::Interactive, 0xC0000005, Failed(netfx40, -1073741819)},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // Fixes the folder in which the feature command looks for dism.exe, so that the expected
    // message can spell out its full path.
    m.WithEnvironment(L"windir", L"C:\\Windows");
    m.WithInstaller(c.installer).WithProgram(c.program, Exiting(c.exitCode));
    EXPECT_EQ(Outcome(c.identifier, c.mode), c.outcome) << Name(c.identifier, c.mode) << " exit " << c.exitCode;
  }
}

// --- .NET 4.0 ---

TEST(DotNet40, TheUsersLanguageChoosesTheLanguageSwitch) {
  const Text installer = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  const Text quoted = L"\"" + installer + L"\"";
  const Text silentSwitches = L" /q /norestart /c:\"install /q\"";
  // The two modes treat the same language differently. For 2052 the interactive line passes 1028
  // and the silent one passes no language; for 1028 it is the other way round. A silent line with
  // a language switch is quoted in any case, and one without it only when the path holds a blank.
  struct Case {
    std::uint16_t language;
    Text interactive, silent;
  } cases[] = {
      {1041, quoted + L" /norestart /passive /LCID 1041", quoted + L" /LCID 1041" + silentSwitches},
      {1042, quoted + L" /norestart /passive /LCID 1042", quoted + L" /LCID 1042" + silentSwitches},
      {2052, quoted + L" /norestart /passive /LCID 1028", installer + silentSwitches},
      {1028, quoted + L" /norestart /passive", quoted + L" /LCID 1028" + silentSwitches},
      {1033, quoted + L" /norestart /passive", installer + silentSwitches},
      {1031, quoted + L" /norestart /passive", installer + silentSwitches},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    m.userLanguage = c.language;
    m.WithInstaller(installer);
    EXPECT_EQ(Outcome(L"dotnet40", Mode::Interactive), L"") << c.language;
    EXPECT_EQ(Outcome(L"dotnet40", Mode::Silent), L"") << c.language;
    EXPECT_EQ(Starts(m), (std::vector<Text>{c.interactive, c.silent})) << c.language;
    Text lang = L"Lang ID is = " + std::to_wstring(c.language);
    // Three lines for two runs: the interactive run writes the language and the exit code, the
    // silent one only the language.
    EXPECT_EQ(DebugOutput(m), (std::vector<Text>{lang, L"Exit ID is = 0", lang})) << c.language;
  }
}

TEST(DotNet40, TheExitCodeOfAnInteractiveRunIsWrittenAsASignedNumber) {
  const Text installer = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  TestMachine m;
  Prepare(m, kWin7);
  m.WithInstaller(installer).WithProgram(installer, Exiting(0xC0000005));
  // The returned text is ignored, since the outcome table already covers it. Here only the
  // debugger lines count, where 0xC0000005 has to appear as -1073741819.
  Outcome(L"dotnet40", Mode::Interactive);
  EXPECT_EQ(DebugOutput(m), (std::vector<Text>{L"Lang ID is = 1033", L"Exit ID is = -1073741819"}));
}

TEST(DotNet40, Code5100RestartsAndResumesInsteadOfAMessage) {
  const Text installer = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  for (Mode mode : {Mode::Interactive, Mode::Silent}) {
    // Declared inside the loop, so each mode starts with an empty list, and declared before the
    // machine, so the recorder is still in place while the machine is torn down.
    RestartRecorder restarts;
    TestMachine m;
    Prepare(m, kWin7);
    m.WithInstaller(installer).WithProgram(installer, Exiting(5100));
    // An empty outcome, because InstallDotNet40 returns straight after the request and never gives
    // 5100 to ApplyOutcome, so no failure text is raised.
    EXPECT_EQ(Outcome(L"dotnet40", mode), L"") << Name(L"dotnet40", mode);
    // Exactly one request is expected, and it carries the silent flag of the mode: false for the
    // interactive run, true for the silent one.
    EXPECT_EQ(RestartRecorder::Requests(), std::vector<bool>{mode == Mode::Silent});
    std::vector<Text> expected = {L"Lang ID is = 1033"};
    if (mode == Mode::Interactive) expected.push_back(L"Exit ID is = 5100");
    expected.push_back(L"System doesn't meet the requirement");
    EXPECT_EQ(DebugOutput(m), expected) << Name(L"dotnet40", mode);
  }
}

TEST(DotNet40, OlderSystemsGetTheImagingComponentFirst) {
  const Text wic = kPrerequisites + L"dotnet40\\wic_x86_enu.exe";
  const Text wic64 = kPrerequisites + L"dotnet40\\wic_x64_enu.exe";
  const Text netfx = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  const Text codecs = L"C:\\Windows\\System32\\WindowsCodecs.dll";
  // The box depends on the release and the mode alone and comes before the check for the codecs.
  // XP SP2 with the codecs present therefore still shows it in an interactive run, but goes
  // straight on to the framework. XP x64 counts as new enough and gets neither box nor component.
  struct Case {
    Os system;
    bool codecsPresent;
    Mode mode;
    bool box;
    std::vector<Text> starts;
  } cases[] = {
      {kXpSp2, false, Mode::Interactive, true, {wic, L"\"" + netfx + L"\" /norestart /passive"}},
      {kXpSp2, false, Mode::Silent, false,
       {wic + L" /q /norestart", netfx + L" /q /norestart /c:\"install /q\""}},
      {kXpSp2, true, Mode::Interactive, true, {L"\"" + netfx + L"\" /norestart /passive"}},
      {kXpSp2, true, Mode::Silent, false, {netfx + L" /q /norestart /c:\"install /q\""}},
      {{"2003", os::kArchitectureAmd64, false}, false, Mode::Silent, false,
       {wic64 + L" /q /norestart", netfx + L" /q /norestart /c:\"install /q\""}},
      {kXpX64, false, Mode::Silent, false, {netfx + L" /q /norestart /c:\"install /q\""}},
      {k2003, false, Mode::Interactive, true, {wic, L"\"" + netfx + L"\" /norestart /passive"}},
      {kWin2000, false, Mode::Interactive, true, {wic, L"\"" + netfx + L"\" /norestart /passive"}},
      {kXpSp3, false, Mode::Interactive, false, {L"\"" + netfx + L"\" /norestart /passive"}},
      {k2003Sp2, false, Mode::Silent, false, {netfx + L" /q /norestart /c:\"install /q\""}},
      {kVista, false, Mode::Interactive, false, {L"\"" + netfx + L"\" /norestart /passive"}},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // Both imaging packages are on the medium, so the one that starts was chosen by the process
    // type: the x64 package for a 32-bit process on 64-bit Windows 2003.
    m.WithInstaller(wic).WithInstaller(wic64).WithInstaller(netfx);
    // Placed after Prepare, once the architecture is known, so that the file lands in the folder
    // the process sees as System32.
    if (c.codecsPresent) m.WithInstaller(codecs);
    std::string what = Describe(c.system) + (c.codecsPresent ? " with the codecs" : "") +
                       (c.mode == Mode::Silent ? " silently" : "");
    EXPECT_EQ(Outcome(L"dotnet40", c.mode), L"") << what;
    EXPECT_EQ(Starts(m), c.starts) << what;
    auto boxes = Entries(m, "messageBox");
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << what;
    if (c.box) {
      EXPECT_EQ(os::sim::FromUtf8(boxes[0].value("text", "")), kWicNeeded);
      EXPECT_EQ(boxes[0].value("caption", ""), "My Product");
      EXPECT_EQ(boxes[0].value("style", 99u), os::kMbOk);
    }
  }
}

TEST(DotNet40, AFailingImagingComponentEndsTheInstallationBeforeTheFrameworkRuns) {
  const Text wic = kPrerequisites + L"dotnet40\\wic_x86_enu.exe";
  const Text netfx = kPrerequisites + L"dotnet40\\dotnetfx40.exe";
  struct Case {
    // When false, the component's installer is nowhere on the medium. Its start from the common
    // folder fails, and the exit code of the row is not used.
    bool wicOnMedium;
    Mode mode;
    std::uint32_t exitCode;
    Text outcome;
    Text start;
  } cases[] = {
      {true, Mode::Interactive, 1602, Cancelled(wic), wic},
      {true, Mode::Silent, 1603, Failed(wic, 1603), wic + L" /q /norestart"},
      {true, Mode::Silent, 112, kDiskFull, wic + L" /q /norestart"},
      {false, Mode::Silent, 0, Unable(kCommon + L"dotnet40\\wic_x86_enu.exe /q /norestart"),
       kCommon + L"dotnet40\\wic_x86_enu.exe /q /norestart"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp2);
    // The framework's own installer is always at hand, so its absence from the starts can only
    // come from the component's failure.
    m.WithInstaller(netfx);
    if (c.wicOnMedium) m.WithInstaller(wic).WithProgram(wic, Exiting(c.exitCode));
    EXPECT_EQ(Outcome(L"dotnet40", c.mode), c.outcome) << c.exitCode;
    EXPECT_EQ(Starts(m), std::vector<Text>{c.start}) << c.exitCode;
    // The language line is written just after the framework's installer has been located, so an
    // empty debugger output shows that the exception left InstallDotNet40 before that point.
    EXPECT_TRUE(DebugOutput(m).empty()) << "the framework's installer was not even located";
  }
}

// The box about the imaging component is setup's plain message: its caption is the
// product name of the configuration, the xml file's when there is one.
TEST(DotNet40, TheImagingComponentBoxIsCaptionedLikeSetupsOtherMessages) {
  TestMachine m;
  Prepare(m, kXpSp2);
  // The ini file from Prepare still says My Product, so the two sources disagree and the caption
  // shows which one was used.
  m.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<?xml version=\"1.0\"?><Prerequisites><Product><DisplayName>Xml Product</DisplayName></Product>"
             "</Prerequisites>");
  // With the codecs already there, the component's installer does not run, yet the box still
  // appears because it is shown before that check.
  m.WithInstaller(L"C:\\Windows\\System32\\WindowsCodecs.dll").WithInstaller(kPrerequisites + L"dotnet40\\dotnetfx40.exe");
  EXPECT_EQ(Outcome(L"dotnet40", Mode::Interactive), L"");
  auto boxes = Entries(m, "messageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].value("caption", ""), "Xml Product");
}

}  // namespace

namespace {

// Where ruvuvara.xml names another product, the built-in members' texts still take
// the ini file's display name: the cancel text (3004), the manual-installation text
// (3008) and the detect-only box's caption.
TEST(IniDisplayName, BuiltInTextsNameTheIniProductWhenTheXmlNamesAnother) {
  // Prepare writes the usual ini file first, and the same path is then written again with the
  // changed name. Calling this before Prepare's work is done would lose the change.
  auto medium = [](TestMachine& m, const Os& system) {
    Prepare(m, system);
    // Replaces the 10 characters of My Product, found at its only place in the text, by the 11 of
    // Ini Product. The three sources of a name then all differ: the usual test name, the ini file
    // and the xml file.
    m.WithFile(L"C:\\Media\\ruvuvara.ini",
               std::string(kIni).replace(std::string(kIni).find("My Product"), 10, "Ini Product"));
    m.WithFile(L"C:\\Media\\ruvuvara.xml",
               "<?xml version=\"1.0\"?><Prerequisites><Product><DisplayName>Xml Product</DisplayName></Product>"
               "</Prerequisites>");
  };
  {
    TestMachine m;
    medium(m, kWin7);
    const Text installer = kPrerequisites + L"dotnet35\\dotnetfx35.exe";
    m.WithProgram(installer, Exiting(1602));
    // Written out in full because the shared Cancelled helper has My Product built into its text.
    EXPECT_EQ(Outcome(L"dotnet35", Mode::Silent),
              L"By cancelling the installation of " + installer + L", you have ended the automatic "
              L"installation of the Ini Product prerequisite programs. You will not be able to install Ini Product "
              L"until the prerequisite programs are installed. Do you want to continue with the installation?");
  }
  {
    TestMachine m;
    medium(m, kWin7X64);
    // No package is placed on the medium: the text about the manual installation is raised before
    // any installer is looked for.
    m.isWow64ProcessFails = true;
    EXPECT_EQ(Outcome(L"dotnet20", Mode::Silent),
              L"You must manually install the version of .Net Framework 2.0 that matches your operating system type "
              L"and version and then run the Ini Product Setup program again.");
  }
  {
    TestMachine m;
    medium(m, kWin7);
    // Called directly, as the box is followed by a CUserException and not by a text that Outcome
    // could return.
    EXPECT_THROW(CreatePrerequisite(L"dotnet40_detect_only")->InstallSilently(), CUserException);
    auto boxes = Entries(m, "messageBox");
    ASSERT_EQ(boxes.size(), 1u);
    // The ini name here stands against the imaging component box, whose caption comes from the xml
    // file when there is one.
    EXPECT_EQ(boxes[0]["caption"], "Ini Product");
  }
}

}  // namespace
