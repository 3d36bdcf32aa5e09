/*
 * Runs the separately installed products' members on a simulated Windows machine and checks what
 * they detect, start and report. A test prepares a machine, places products, files, registry
 * values or programs with chosen exit codes on it, and then asks Installed or Outcome for a member
 * by its identifier. Outcome returns the error text of one run, empty on success, while the
 * machine records the processes that were started. Starts gives the command lines, a failed start
 * included, whereas Programs gives only what really started. The player's tests also hook into the
 * running programs, because its extraction folder is already emptied again when the member
 * returns.
 */
#include "prereqlib/catalogue/applications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/catalogue/catalogue_test_support.h"
#include "test_machine.h"

namespace {

using namespace catalogue_test;

// The state is passed separately from the code because a product code known to the machine is not
// enough: a member counts it as installed only in the default state.
os::sim::Product ProductIn(const wchar_t* code, std::int32_t state) {
  os::sim::Product product;
  product.code = code;
  product.state = state;
  return product;
}

// The programs that started, in order (a failed start is not among them).
std::vector<Text> Programs(const TestMachine& m) {
  // The program is kept apart from its command line, so a test can check which file was really
  // started, or that nothing was.
  std::vector<Text> programs;
  for (const auto& started : m.started) programs.push_back(started.program);
  return programs;
}

// --- Detection ---

TEST(ApplicationDetection, EachMemberIsInstalledWhenOneOfItsProductCodesIsInTheDefaultState) {
  // The codes repeat the lists in the members' IsInstalled methods, so a code added to or changed
  // in a member has to be changed here too.
  struct Case {
    const wchar_t* identifier;
    std::vector<const wchar_t*> codes;
  } cases[] = {
      {L"sql_server_express_2k5", {L"{2AFFFDD7-ED85-4A90-8C52-5DA9EBDC9B8F}"}},
      {L"sql_server_express_2k8", {L"{196E77C5-F524-4B50-BD1A-2C21EEE9B8F7}"}},
      {L"vs2008_shell_sp1_isolated_redist", {L"{97E3C3BF-76AC-4DEA-BF8A-434F1EA5F272}"}},
      {L"msade2007",
       {L"{90120000-00D1-0409-0000-0000000FF1CE}", L"{90140000-00D1-0409-0000-0000000FF1CE}",
        L"{90120000-00D1-0804-0000-0000000FF1CE}", L"{90120000-00D1-0407-0000-0000000FF1CE}",
        L"{90120000-00D1-0C0A-0000-0000000FF1CE}", L"{90120000-00D1-040C-0000-0000000FF1CE}",
        L"{90120000-00D1-0411-0000-0000000FF1CE}", L"{90120000-00D1-0412-0000-0000000FF1CE}"}},
      {L"vstor30", {L"{8FB53850-246A-3507-8ADE-0060093FFEA6}"}},
      {L"strawberry_perl_510", {L"{245A10EB-73E0-3D18-A973-78CA74BB1B81}"}},
      {L"ostrasu", {L"{E1A2C3B4-5D6E-4F70-8A9B-C0D1E2F3A4B5}"}},
      // The patch is reported missing while its product code is not installed.
      {L"trellis91p1623", {L"{3A5B7C9D-1E2F-4A6B-9C8D-7E6F5A4B3C2D}"}},
      {L"devicecontrol", {L"{0F9E8D7C-6B5A-4938-A271-605F4E3D2C1B}"}},
      {L"vmplayer", {L"{A53A11EA-0095-493F-86FA-A15E8A86A405}", L"{A3FF5CB2-FB35-4658-8751-9EDE1D65B3AA}"}},
      {L"vix", {L"{F99FC179-EA67-4BBC-8955-BDDA0CB94B88}"}},
  };
  for (const auto& c : cases) {
    std::string what = os::sim::ToUtf8(c.identifier);
    {
      // The empty machine is the baseline: without it, a member that reported itself installed
      // regardless of the products would pass part of the loop below.
      TestMachine m;
      Prepare(m, kWin7);
      EXPECT_FALSE(Installed(c.identifier)) << what << " on a machine without products";
    }
    // Each code is tried as the only product on a new machine, so a code dropped from a member's
    // list cannot hide behind another. For msade2007 that makes 8 codes in 4 states, 32 machines.
    for (const wchar_t* code : c.codes) {
      // The casts give the list a single element type, which the range-for over a braced list
      // needs. The bare 1 is the advertised state: the product is on offer but not installed.
      for (std::int32_t state : {std::int32_t{os::kInstallStateDefault}, 1, std::int32_t{os::kInstallStateAbsent},
                                  std::int32_t{os::kInstallStateUnknown}}) {
        TestMachine m;
        Prepare(m, kWin7);
        m.WithProduct(ProductIn(code, state));
        EXPECT_EQ(Installed(c.identifier), state == os::kInstallStateDefault)
            << what << " with " << os::sim::ToUtf8(code) << " in state " << state;
      }
    }
  }
}

// The first code is known to the machine but not in its default state. The search must go on to
// the second code instead of taking the first one it finds as the answer.
TEST(ApplicationDetection, VMwarePlayerCountsItsSecondCodeWhenTheFirstIsOnlyAdvertised) {
  TestMachine m;
  Prepare(m, kWin7);
  m.WithProduct(ProductIn(L"{A53A11EA-0095-493F-86FA-A15E8A86A405}", 1));
  m.WithProduct(ProductIn(L"{A3FF5CB2-FB35-4658-8751-9EDE1D65B3AA}", os::kInstallStateDefault));
  EXPECT_TRUE(Installed(L"vmplayer"));
}

// --- Installers and command lines ---

TEST(ApplicationCommands, EachMemberRunsItsInstallerWithItsArguments) {
  const Text p = kPrerequisites;
  const Text c = kCommon;
  struct Case {
    const wchar_t* identifier;
    // The user's language decides only for msade2007, where 1031 takes the installer and 1033 the
    // package; the other rows just need some value.
    std::uint16_t language;
    Text installer;  // placed on the medium
    // Lists and not single texts, because the silent player starts two processes: the extraction
    // and then msiexec.
    std::vector<Text> interactive, silent;
  } cases[] = {
      {L"sql_server_express_2k5", 1033, p + L"sql_server_express_2k5\\sqlexpr.exe",
       {p + L"sql_server_express_2k5\\sqlexpr.exe /qb addlocal=all"},
       {p + L"sql_server_express_2k5\\sqlexpr.exe /qb addlocal=all"}},
      {L"sql_server_express_2k5", 1033, c + L"sql_server_express_2k5\\sqlexpr.exe",
       {c + L"sql_server_express_2k5\\sqlexpr.exe /qb addlocal=all"},
       {c + L"sql_server_express_2k5\\sqlexpr.exe /qb addlocal=all"}},
      {L"sql_server_express_2k8", 1033, p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe",
       {p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe"},
       {p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe"}},
      {L"vs2008_shell_sp1_isolated_redist", 1033, p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe",
       {p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe"},
       {p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe /quiet"}},
      {L"msade2007", 1031, p + L"msade2007\\AccessDatabaseEngine.exe",
       {L"\"" + p + L"msade2007\\AccessDatabaseEngine.exe\" /passive"},
       {L"\"" + p + L"msade2007\\AccessDatabaseEngine.exe\" /quiet"}},
      {L"msade2007", 1033, p + L"msade2007\\msade2007.msi",
       {L"msiexec.exe /i \"" + p + L"msade2007\\msade2007.msi\" /qb"},
       {L"msiexec.exe /i \"" + p + L"msade2007\\msade2007.msi\" /quiet /norestart"}},
      {L"vstor30", 1033, p + L"vstor30\\vstor30.exe", {p + L"vstor30\\vstor30.exe /qb"},
       {p + L"vstor30\\vstor30.exe /q"}},
      {L"strawberry_perl_510", 1033, p + L"strawberry_perl_510\\strawberry-perl-5.10.1.0.msi",
       {L"msiexec.exe /i \"" + p + L"strawberry_perl_510\\strawberry-perl-5.10.1.0.msi\" /qb"},
       {L"msiexec.exe /i \"" + p + L"strawberry_perl_510\\strawberry-perl-5.10.1.0.msi\" /quiet /norestart"}},
      {L"ostrasu", 1033, p + L"ostrasu\\ostrasu.exe", {p + L"ostrasu\\ostrasu.exe /s /v\"/qb\""},
       {p + L"ostrasu\\ostrasu.exe /s /v\"/qb\""}},
      {L"trellis91p1623", 1033, p + L"Trellis91P1623\\Trellis91P1623.exe",
       {p + L"Trellis91P1623\\Trellis91P1623.exe /S /v/qb"}, {p + L"Trellis91P1623\\Trellis91P1623.exe /S /v/qb"}},
      {L"devicecontrol", 1033, p + L"DeviceControl\\Ostra Mobile Device Control.msi",
       {L"msiexec.exe /i \"" + p + L"DeviceControl\\Ostra Mobile Device Control.msi\" /qb"},
       {L"msiexec.exe /i \"" + p + L"DeviceControl\\Ostra Mobile Device Control.msi\" /quiet /norestart"}},
      {L"devicecontrol", 1033, c + L"DeviceControl\\Ostra Mobile Device Control.msi",
       {L"msiexec.exe /i \"" + c + L"DeviceControl\\Ostra Mobile Device Control.msi\" /qb"},
       {L"msiexec.exe /i \"" + c + L"DeviceControl\\Ostra Mobile Device Control.msi\" /quiet /norestart"}},
      {L"vmplayer", 1033, p + L"vmplayer\\VMware-player-3.0.0-203739.exe",
       {L"\"" + p + L"vmplayer\\VMware-player-3.0.0-203739.exe\""},
       {L"\"" + p + L"vmplayer\\VMware-player-3.0.0-203739.exe\" /e .\\vmplayer3",
        L"msiexec.exe /i \"" + p + L"vmplayer\\vmplayer3\\vmware player.msi\" /quiet /norestart"}},
      {L"vix", 1033, p + L"VMware-vix-1.8.1-207905\\VMware_VIX.msi",
       {L"msiexec.exe /i \"" + p + L"VMware-vix-1.8.1-207905\\VMware_VIX.msi\" /passive"},
       {L"msiexec.exe /i \"" + p + L"VMware-vix-1.8.1-207905\\VMware_VIX.msi\" /quiet /norestart"}},
      {L"jre1.6", 1033, p + L"JRE1.6\\jre-6u20-windows-i586.exe", {p + L"JRE1.6\\jre-6u20-windows-i586.exe"},
       {L"\"" + p + L"JRE1.6\\jre-6u20-windows-i586.exe\" /s /v"}},
  };
  // Both modes run one after the other on the same machine, interactive first, so the record of
  // starts grows across the two calls.
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    m.userLanguage = k.language;
    // The packages are started through msiexec.exe, a program of the system and not of the medium,
    // so it has to be registered beside the installer. An empty program description ends with
    // success.
    m.WithInstaller(k.installer).WithProgram(L"msiexec.exe", {});
    if (Text(k.identifier) == L"vmplayer") {
      // The player's installer extracts the package that msiexec then installs.
      os::sim::Program player;
      // The text is captured by value because the effect runs later, when the machine starts the
      // player. It runs in both modes; the silent run empties the folder first and then has the
      // file unpacked anew.
      player.effects.push_back([p](os::sim::Machine& machine) {
        machine.WithFile(p + L"vmplayer\\vmplayer3\\vmware player.msi");
      });
      m.WithProgram(k.installer, player);
    }
    std::string what = os::sim::ToUtf8(k.identifier) + " from " + os::sim::ToUtf8(k.installer);
    EXPECT_EQ(Outcome(k.identifier, Mode::Interactive), L"") << what;
    EXPECT_EQ(Starts(m), k.interactive) << what;
    // Remembers where the interactive starts end. For vmplayer this is 1, so the silent comparison
    // covers entries 1 and 2, the extraction and the msiexec call.
    std::size_t before = Starts(m).size();
    EXPECT_EQ(Outcome(k.identifier, Mode::Silent), L"") << what;
    // Kept in a variable so that both iterators below belong to the same vector.
    auto starts = Starts(m);
    EXPECT_EQ(std::vector<Text>(starts.begin() + before, starts.end()), k.silent) << what;
  }
}

// Programs named without quotes are quoted when the media path has a blank, so that
// Windows never splits the path; msiexec's packages are quoted anyway.
TEST(ApplicationCommands, AMediaFolderWithABlankIsQuotedInPathCommands) {
  const Text& p = kSpacedPrerequisites;
  // Each row names one mode only, as the quoting depends on the path and not on the mode. Members
  // that quote their path anyway, such as the player, are left to the test above.
  struct Case {
    const wchar_t* identifier;
    Mode mode;
    Text installer;
    Text commandLine;
  } cases[] = {
      {L"sql_server_express_2k5", Mode::Interactive, p + L"sql_server_express_2k5\\sqlexpr.exe",
       L"\"" + p + L"sql_server_express_2k5\\sqlexpr.exe\" /qb addlocal=all"},
      {L"sql_server_express_2k8", Mode::Silent, p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe",
       L"\"" + p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe\""},
      {L"vs2008_shell_sp1_isolated_redist", Mode::Interactive,
       p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe",
       L"\"" + p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe\""},
      {L"vstor30", Mode::Silent, p + L"vstor30\\vstor30.exe", L"\"" + p + L"vstor30\\vstor30.exe\" /q"},
      {L"ostrasu", Mode::Interactive, p + L"ostrasu\\ostrasu.exe", L"\"" + p + L"ostrasu\\ostrasu.exe\" /s /v\"/qb\""},
      {L"trellis91p1623", Mode::Silent, p + L"Trellis91P1623\\Trellis91P1623.exe",
       L"\"" + p + L"Trellis91P1623\\Trellis91P1623.exe\" /S /v/qb"},
      {L"jre1.6", Mode::Interactive, p + L"JRE1.6\\jre-6u20-windows-i586.exe",
       L"\"" + p + L"JRE1.6\\jre-6u20-windows-i586.exe\""},
  };
  for (const auto& c : cases) {
    TestMachine m;
    // The third argument moves the medium to a folder with a blank in its name, which must match
    // the prefix of the installers in the rows.
    Prepare(m, kWin7, kSpacedMedia);
    m.WithInstaller(c.installer);
    EXPECT_EQ(Outcome(c.identifier, c.mode), L"") << os::sim::ToUtf8(c.identifier);
    EXPECT_EQ(Starts(m), std::vector<Text>{c.commandLine}) << os::sim::ToUtf8(c.identifier);
    // An assertion that ends the test, since the next line reads the first element and would go
    // past the end if nothing had started.
    ASSERT_EQ(Programs(m).size(), 1u);
    // The command line may look right and still start something else. This checks that the path
    // was taken whole and not cut at its blank.
    EXPECT_EQ(Programs(m)[0], c.installer) << os::sim::ToUtf8(c.identifier);
  }
}

// Places only one of the two files on the medium and reads from the command line which one the
// member went for. The last two rows place the wrong one: with 1031 and only the package present,
// the member must still ask for the installer, now in the common folder.
TEST(ApplicationCommands, TheAccessEngineTakesTheFileOfTheUsersLanguageAndNoOther) {
  const Text p = kPrerequisites + L"msade2007\\";
  const Text exe = L"AccessDatabaseEngine.exe";
  const Text msi = L"msade2007.msi";
  struct Case {
    std::uint16_t language;
    Text onMedium;  // the only file in the prerequisites folder
    Text commandLine;
  } cases[] = {
      {2052, exe, L"\"" + p + exe + L"\" /passive"},
      {1031, exe, L"\"" + p + exe + L"\" /passive"},
      {3082, exe, L"\"" + p + exe + L"\" /passive"},
      {1036, exe, L"\"" + p + exe + L"\" /passive"},
      {1041, exe, L"\"" + p + exe + L"\" /passive"},
      {1042, exe, L"\"" + p + exe + L"\" /passive"},
      {1033, msi, L"msiexec.exe /i \"" + p + msi + L"\" /qb"},
      {1040, msi, L"msiexec.exe /i \"" + p + msi + L"\" /qb"},
      {2057, msi, L"msiexec.exe /i \"" + p + msi + L"\" /qb"},
      // The other file is never tried: the language's own is looked for in the common
      // folder, where it is missing too.
      {1031, msi, L"\"" + kCommon + L"msade2007\\" + exe + L"\" /passive"},
      {1033, exe, L"msiexec.exe /i \"" + kCommon + L"msade2007\\" + msi + L"\" /qb"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    m.userLanguage = c.language;
    m.WithInstaller(p + c.onMedium).WithProgram(L"msiexec.exe", {});
    // The result is dropped on purpose: in the last two rows the wanted file exists nowhere, and
    // only the attempted command line matters here. A failed start is still listed by Starts.
    Outcome(L"msade2007", Mode::Interactive);
    EXPECT_EQ(Starts(m), std::vector<Text>{c.commandLine}) << c.language;
  }
}

// --- The development environment check ---

TEST(DevelopmentEnvironmentCheck, AVisualStudio2008BelowSp1StopsTheShellInstallationBeforeAnythingRuns) {
  const Text key = L"SOFTWARE\\Microsoft\\VisualStudio\\9.0";
  // The trailing backslash matters: the member strips the last path element from InstallDir, and
  // here that element is empty, so the IDE folder itself remains.
  const Text ide = L"C:\\VS9\\Common7\\IDE\\";
  const Text installer = kPrerequisites + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe";
  // The product name in the middle comes from the string table, so a changed resource text breaks
  // this comparison as well as a changed message.
  const Text refused =
      L"The installation detected that Microsoft Visual Studio 2008 is installed on this computer.\nIn order to install "
      L"Visual Studio 2008 Shell (isolated mode) with SP1 Redistributable Package\nyou must first install Microsoft "
      L"Visual Studio 2008 SP1";
  // A folder of `length` characters ending in a backslash, in components a host can hold.
  auto longFolder = [](std::size_t length) {
    Text folder = L"C:\\";
    while (folder.size() < length) {
      // Takes one character off for the backslash added below and keeps a component to 100
      // characters. For a length of 259 the folder grows from 3 to 104 and 205 characters, and a
      // last part of 53 with its backslash makes 259. The subtraction cannot wrap, as the loop
      // runs only while the folder is shorter than the length.
      std::size_t part = std::min<std::size_t>(100, length - folder.size() - 1);
      folder += Text(part, L'v') + L"\\";
    }
    return folder;
  };
  struct Case {
    const char* note;
    bool keyExists;
    // Without a value the InstallDir entry is not written at all, which differs from an empty
    // text. The key may still exist, and the member must cope with both.
    std::optional<Text> installDir;
    // An empty text places no devenv.exe.
    Text devenv;  // where devenv.exe is placed
    const wchar_t* version;  // nullptr: a file without a version
    // False means that the member must refuse with the message above before it starts a process.
    // Missing or unreadable information means true, since there is then nothing to check.
    bool runs;
  } cases[] = {
      {"9.0.21022.8 (no service pack)", true, ide, ide + L"devenv.exe", L"9.0.21022.8", false},
      {"9.0.30729.1 (SP1)", true, ide, ide + L"devenv.exe", L"9.0.30729.1", true},
      {"9.0.30728.9999", true, ide, ide + L"devenv.exe", L"9.0.30728.9999", false},
      {"9.0.40000.0", true, ide, ide + L"devenv.exe", L"9.0.40000.0", true},
      {"9.1.0.0", true, ide, ide + L"devenv.exe", L"9.1.0.0", true},
      {"10.0.30319.1", true, ide, ide + L"devenv.exe", L"10.0.30319.1", false},
      {"8.0.50727.42", true, ide, ide + L"devenv.exe", L"8.0.50727.42", false},
      {"no Visual Studio key", false, std::nullopt, ide + L"devenv.exe", L"9.0.21022.8", true},
      {"no InstallDir value", true, std::nullopt, ide + L"devenv.exe", L"9.0.21022.8", true},
      {"no devenv.exe", true, ide, L"", nullptr, true},
      {"a devenv.exe without a version", true, ide, ide + L"devenv.exe", nullptr, true},
      // Without its trailing backslash the IDE folder is the last element and goes.
      {"InstallDir without a trailing backslash", true, Text(L"C:\\VS9\\Common7\\IDE"), ide + L"devenv.exe",
       L"9.0.21022.8", true},
      {"devenv.exe one folder up", true, Text(L"C:\\VS9\\Common7\\IDE"), L"C:\\VS9\\Common7\\devenv.exe",
       L"9.0.21022.8", false},
      // 259 characters and the terminator fill the 520 bytes; one more cannot be read.
      {"an InstallDir of 259 characters", true, longFolder(259), longFolder(259) + L"devenv.exe", L"9.0.21022.8",
       false},
      {"an InstallDir of 260 characters", true, longFolder(260), longFolder(260) + L"devenv.exe", L"9.0.21022.8",
       true},
  };
  for (const auto& c : cases) {
    for (Mode mode : {Mode::Interactive, Mode::Silent}) {
      TestMachine m;
      Prepare(m, kWin7);
      m.WithInstaller(installer);
      // Written separately from the value so that a row can have the key without InstallDir.
      if (c.keyExists) m.WithKey(os::Hive::LocalMachine, key);
      if (c.installDir) m.WithValue(os::Hive::LocalMachine, key, L"InstallDir", Sz(*c.installDir));
      // A file with a version, a plain file without one, or no file: the member reads no version
      // in the last two cases and goes on.
      if (!c.devenv.empty()) c.version ? m.WithFileVersion(c.devenv, c.version) : m.WithInstaller(c.devenv);
      EXPECT_EQ(Outcome(L"vs2008_shell_sp1_isolated_redist", mode), c.runs ? L"" : refused) << c.note;
      // The message alone would not show that the check came first; the count proves that no
      // installer had started when the member refused.
      EXPECT_EQ(Programs(m).size(), c.runs ? 1u : 0u) << c.note;
    }
  }
}

// Uses a 64-bit Windows, where the two registry views are separate, and writes an outdated Visual
// Studio into one of them at a time. The member asks for the default view, so the entry in the
// 64-bit view goes unnoticed and the installation runs.
TEST(DevelopmentEnvironmentCheck, TheKeyIsReadInTheProcesssOwnRegistryView) {
  const Text key = L"SOFTWARE\\Microsoft\\VisualStudio\\9.0";
  for (os::RegView view : {os::RegView::Default, os::RegView::Key64}) {
    TestMachine m;
    Prepare(m, kWin7X64);
    m.WithInstaller(kPrerequisites + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe");
    m.WithValue(os::Hive::LocalMachine, key, L"InstallDir", Sz(L"C:\\VS9\\Common7\\IDE\\"), view);
    m.WithFileVersion(L"C:\\VS9\\Common7\\IDE\\devenv.exe", L"9.0.21022.8");
    // An empty outcome means that the installer ran, which is expected only when the value lies in
    // the view the member does not read.
    EXPECT_EQ(Outcome(L"vs2008_shell_sp1_isolated_redist", Mode::Silent).empty(), view == os::RegView::Key64);
  }
}

// --- VMware Player: extract, then install the package ---

class PlayerExtraction : public testing::Test {
 protected:
  const Text installer = kPrerequisites + L"vmplayer\\VMware-player-3.0.0-203739.exe";
  // Members are initialised in the order of their declaration, so this one must stay before the
  // package path that is built from it.
  const Text extraction = kPrerequisites + L"vmplayer\\vmplayer3\\";
  const Text package = extraction + L"vmware player.msi";

  // The machine is declared further down, but a constructor's body runs after all members are
  // built, so it can be prepared here.
  PlayerExtraction() { Prepare(m, kWin7); }

  // The installer unpacks the package (and a file of its own) when it ends.
  os::sim::Program Extractor(std::uint32_t exitCode, const Text& into) {
    // The effect is added whatever the exit code is, so a failing extraction also leaves files
    // behind that the member has to clear away.
    os::sim::Program program = Exiting(exitCode);
    // Holds the folder by value, as the effect runs only when the program does. The fixture
    // pointer stays valid because the machine that keeps the effect is itself a member of the
    // fixture.
    program.effects.push_back([this, into](os::sim::Machine& machine) {
      // Looks for the leftover file before unpacking anything. Only at this moment can emptying
      // the folder before the extraction be told from emptying it at the end.
      staleAtExtraction = machine.Files().GetAttributes(into + L"stale.txt").attributes.has_value();
      // The file in a subfolder makes the clean-up deal with a tree and not just with files at the
      // top.
      machine.WithFile(into + L"vmware player.msi").WithFile(into + L"sub\\setup.ini");
    });
    return program;
  }

  // Notes whether the package is there while msiexec runs. Afterwards the member has emptied the
  // folder, so a check at the end of the test could not tell.
  os::sim::Program Msiexec(std::uint32_t exitCode, const Text& expectedPackage) {
    os::sim::Program program = Exiting(exitCode);
    program.effects.push_back([this, expectedPackage](os::sim::Machine& machine) {
      packageAtInstall = machine.Files().GetAttributes(expectedPackage).attributes.has_value();
    });
    return program;
  }

  // With an error code the library call returns false on failure instead of throwing. A folder
  // that does not exist is therefore not counted as empty: the member must clear the folder's
  // contents and leave the folder itself.
  bool Empty(const Text& folder) {
    std::error_code ec;
    return std::filesystem::is_empty(m.HostPath(folder), ec);
  }

  TestMachine m;
  // Both flags start with the value that fails the test, so a program that never ran cannot pass
  // for one that found things in order.
  bool staleAtExtraction = true;
  bool packageAtInstall = false;
};

TEST_F(PlayerExtraction, TheFolderIsEmptiedBeforeAndAfterAndThePackageInstalledFromIt) {
  m.WithFile(installer, "installer").WithFile(extraction + L"stale.txt");
  m.WithProgram(installer, Extractor(0, extraction)).WithProgram(L"msiexec.exe", Msiexec(0, package));

  EXPECT_EQ(Outcome(L"vmplayer", Mode::Silent), L"");

  EXPECT_FALSE(staleAtExtraction) << "emptied before the extraction";
  EXPECT_TRUE(packageAtInstall) << "the package was installed from where the installer unpacked it";
  EXPECT_TRUE(Empty(extraction)) << "emptied after the installation";
  // Guards against a deletion that reaches one level too high, since the extraction folder lies
  // inside the installer's own.
  EXPECT_TRUE(std::filesystem::is_regular_file(m.HostPath(installer))) << "the installer's own folder stays";
  ASSERT_EQ(m.started.size(), 2u);
  // ".\vmplayer3" below the installer's own folder is the extraction folder.
  EXPECT_EQ(m.started[0].start.workingFolder.value_or(L"?"), kPrerequisites + L"vmplayer");
  // Msiexec gets the package by its full path and so needs no working folder, unlike the
  // extraction with its relative target.
  EXPECT_EQ(m.started[1].start.workingFolder, std::nullopt);
}

TEST_F(PlayerExtraction, AFailedExtractionIsJudgedAndNothingIsInstalled) {
  struct Case {
    // The install code is 0 in the rows with a failed extraction. If msiexec ran in spite of the
    // failure, its success would replace the first code and the outcome would be empty.
    std::uint32_t extraction, install;
    Text outcome;
    // One start means that msiexec was never reached. In the rows with two, its exit code is the
    // one judged, but the message still names the player's installer and not the package.
    std::size_t starts;
  } cases[] = {
      {5, 0, Failed(installer, 5), 1},
      {112, 0, kDiskFull, 1},
      {1603, 0, Unable(installer), 1},
      {0, 1603, Unable(installer), 2},
      {0, 3010, kRestart, 2},
  };
  for (const auto& c : cases) {
    // The fixture's machine serves all rows, so the record is cleared, and the leftover file and
    // both programs are put in place again for each.
    m.started.clear();
    m.WithInstaller(installer).WithInstaller(extraction + L"stale.txt");
    m.WithProgram(installer, Extractor(c.extraction, extraction)).WithProgram(L"msiexec.exe", Msiexec(c.install, package));
    EXPECT_EQ(Outcome(L"vmplayer", Mode::Silent), c.outcome) << c.extraction << "/" << c.install;
    EXPECT_EQ(m.started.size(), c.starts) << c.extraction << "/" << c.install;
    EXPECT_TRUE(Empty(extraction)) << c.extraction << "/" << c.install;
  }
}

TEST_F(PlayerExtraction, AnInstallerInTheCommonFolderUnpacksAndInstallsThere) {
  // The extraction folder is derived from the place where the installer was found. With the
  // installer only in the common folder, both the unpacking and the package path have to move
  // there.
  const Text common = kCommon + L"vmplayer\\";
  m.WithInstaller(common + L"VMware-player-3.0.0-203739.exe");
  m.WithProgram(common + L"VMware-player-3.0.0-203739.exe", Extractor(0, common + L"vmplayer3\\"));
  m.WithProgram(L"msiexec.exe", Msiexec(0, common + L"vmplayer3\\vmware player.msi"));

  EXPECT_EQ(Outcome(L"vmplayer", Mode::Silent), L"");

  EXPECT_TRUE(packageAtInstall);
  EXPECT_EQ(Starts(m)[1], L"msiexec.exe /i \"" + common + L"vmplayer3\\vmware player.msi\" /quiet /norestart");
  EXPECT_EQ(m.started[0].start.workingFolder.value_or(L"?"), kCommon + L"vmplayer");
  EXPECT_TRUE(Empty(common + L"vmplayer3\\"));
}

TEST_F(PlayerExtraction, AMsiexecThatCannotStartStillEmptiesTheFolder) {
  m.WithInstaller(installer).WithProgram(installer, Extractor(0, extraction));
  os::sim::Program broken;
  // The start itself fails, so the member is left by an exception instead of an exit code. This
  // covers the clean-up in its catch block, which the rows with exit codes do not reach.
  broken.startFails = true;
  m.WithProgram(L"msiexec.exe", broken);
  // The text names msiexec's command line and not the installer, because the error comes from the
  // failed start and passes through unchanged.
  EXPECT_EQ(Outcome(L"vmplayer", Mode::Silent),
            Unable(L"msiexec.exe /i \"" + package + L"\" /quiet /norestart"));
  EXPECT_TRUE(Empty(extraction));
}

// A link in place of the extraction folder is removed as a link: what it points to is
// never emptied.
TEST_F(PlayerExtraction, ALinkInPlaceOfTheFolderIsNeverFollowed) {
  const Text elsewhere = L"C:\\Precious\\";
  m.WithInstaller(installer).WithInstaller(elsewhere + L"keep.txt");
  // The installer placed above has already created the parent folder, and keep.txt the target, so
  // the link can be made and points to a real folder with something to lose.
  std::filesystem::create_directory_symlink(m.HostPath(elsewhere), m.HostPath(kPrerequisites + L"vmplayer\\vmplayer3"));
  m.WithProgram(installer, Extractor(0, extraction)).WithProgram(L"msiexec.exe", Msiexec(0, package));

  EXPECT_EQ(Outcome(L"vmplayer", Mode::Silent), L"");

  EXPECT_TRUE(std::filesystem::is_regular_file(m.HostPath(elsewhere + L"keep.txt")));
  // Had the link still been there when the installer ran, the package would have been unpacked
  // through it into the other folder. Its absence shows that the link was removed before the
  // extraction.
  EXPECT_FALSE(std::filesystem::exists(m.HostPath(elsewhere + L"vmware player.msi")));
  EXPECT_TRUE(packageAtInstall);
}

// --- Outcomes ---

TEST(ApplicationOutcomes, EachMemberJudgesExitCodesByItsRule) {
  const Text p = kPrerequisites;
  const Text sql2k5 = p + L"sql_server_express_2k5\\sqlexpr.exe";
  const Text sql2k8 = p + L"sql_server_express_2k8\\SQLEXPR_x86_ENU.exe";
  const Text shell = p + L"vs2008_shell_sp1_isolated_redist\\vs_shell_isolated.enu.exe";
  const Text engine = p + L"msade2007\\AccessDatabaseEngine.exe";
  const Text engineMsi = p + L"msade2007\\msade2007.msi";
  const Text vstor = p + L"vstor30\\vstor30.exe";
  const Text perl = p + L"strawberry_perl_510\\strawberry-perl-5.10.1.0.msi";
  const Text ostra = p + L"ostrasu\\ostrasu.exe";
  const Text trellis = p + L"Trellis91P1623\\Trellis91P1623.exe";
  const Text device = p + L"DeviceControl\\Ostra Mobile Device Control.msi";
  const Text player = p + L"vmplayer\\VMware-player-3.0.0-203739.exe";
  const Text vix = p + L"VMware-vix-1.8.1-207905\\VMware_VIX.msi";
  // The rows choose codes on which the rules differ. For 112, rule A reports a full disk in its
  // silent column and a plain failure in its interactive one, which shows the column used. 3010
  // asks for a restart under rule A but is a failure under rule B, and 1602 is a failure under A
  // but a cancellation under B.
  struct Case {
    const wchar_t* identifier;
    std::uint16_t language;
    Text installer;
    // For packages this is msiexec.exe, while the expected message names the package, so the two
    // are given separately.
    Text program;  // what the exit code comes from
    Mode mode;
    // Unsigned here but shown as a signed 32-bit number in messages: 0xC0000005 is 3221225477, and
    // less 4294967296 that gives -1073741819.
    std::uint32_t exitCode;
    Text outcome;
  } cases[] = {
      // Rule A, its silent column in both modes.
      {L"sql_server_express_2k5", 1033, sql2k5, sql2k5, Mode::Interactive, 112, kDiskFull},
      {L"sql_server_express_2k5", 1033, sql2k5, sql2k5, Mode::Interactive, 1603, Unable(sql2k5)},
      {L"sql_server_express_2k5", 1033, sql2k5, sql2k5, Mode::Silent, 3010, kRestart},
      {L"sql_server_express_2k5", 1033, sql2k5, sql2k5, Mode::Interactive, 1602, Failed(sql2k5, 1602)},
      {L"sql_server_express_2k8", 1033, sql2k8, sql2k8, Mode::Interactive, 112, kDiskFull},
      {L"sql_server_express_2k8", 1033, sql2k8, sql2k8, Mode::Interactive, 3010, kRestart},
      {L"ostrasu", 1033, ostra, ostra, Mode::Interactive, 112, kDiskFull},
      {L"ostrasu", 1033, ostra, ostra, Mode::Silent, 1641, Failed(ostra, 1641)},
      // Rule A.
      {L"vs2008_shell_sp1_isolated_redist", 1033, shell, shell, Mode::Interactive, 112, Failed(shell, 112)},
      {L"vs2008_shell_sp1_isolated_redist", 1033, shell, shell, Mode::Silent, 112, kDiskFull},
      {L"vs2008_shell_sp1_isolated_redist", 1033, shell, shell, Mode::Interactive, 1603, Unable(shell)},
      {L"msade2007", 1031, engine, engine, Mode::Interactive, 1603, Unable(engine)},
      {L"msade2007", 1031, engine, engine, Mode::Silent, 3010, kRestart},
      {L"msade2007", 1033, engineMsi, L"msiexec.exe", Mode::Interactive, 112, Failed(engineMsi, 112)},
      {L"msade2007", 1033, engineMsi, L"msiexec.exe", Mode::Silent, 1603, Unable(engineMsi)},
      {L"vstor30", 1033, vstor, vstor, Mode::Interactive, 3010, kRestart},
      {L"vstor30", 1033, vstor, vstor, Mode::Silent, 0xC0000005, Failed(vstor, -1073741819)},
      {L"strawberry_perl_510", 1033, perl, L"msiexec.exe", Mode::Interactive, 1603, Unable(perl)},
      {L"strawberry_perl_510", 1033, perl, L"msiexec.exe", Mode::Silent, 112, kDiskFull},
      {L"vmplayer", 1033, player, player, Mode::Interactive, 3010, kRestart},
      {L"vmplayer", 1033, player, player, Mode::Interactive, 112, Failed(player, 112)},
      {L"vix", 1033, vix, L"msiexec.exe", Mode::Interactive, 112, Failed(vix, 112)},
      {L"vix", 1033, vix, L"msiexec.exe", Mode::Silent, 112, kDiskFull},
      {L"vix", 1033, vix, L"msiexec.exe", Mode::Interactive, 1603, Unable(vix)},
      // Rule B, its silent column in both modes.
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Interactive, 0x8007042B, Cancelled(trellis)},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Silent, 0x8007042B, Cancelled(trellis)},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Interactive, 112, kDiskFull},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Silent, 112, kDiskFull},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Interactive, 1602, Cancelled(trellis)},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Silent, 3010, Failed(trellis, 3010)},
      {L"trellis91p1623", 1033, trellis, trellis, Mode::Silent, 1603, Failed(trellis, 1603)},
      // Device control: interactively msiexec's exit code is not judged.
      {L"devicecontrol", 1033, device, L"msiexec.exe", Mode::Interactive, 1603, L""},
      {L"devicecontrol", 1033, device, L"msiexec.exe", Mode::Interactive, 1602, L""},
      {L"devicecontrol", 1033, device, L"msiexec.exe", Mode::Interactive, 112, L""},
      {L"devicecontrol", 1033, device, L"msiexec.exe", Mode::Silent, 1603, Unable(device)},
      {L"devicecontrol", 1033, device, L"msiexec.exe", Mode::Silent, 3010, kRestart},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    m.userLanguage = c.language;
    m.WithInstaller(c.installer).WithProgram(c.program, Exiting(c.exitCode));
    EXPECT_EQ(Outcome(c.identifier, c.mode), c.outcome) << Name(c.identifier, c.mode) << " exit " << c.exitCode;
  }
}

// No installer is placed anywhere. The search then settles on the common folder, and the failed
// start reports the command line with its arguments, not just the path.
TEST(ApplicationOutcomes, AnInstallerMissingFromBothFoldersIsReportedWithTheWholeCommandLine) {
  const Text c = kCommon;
  struct Case {
    const wchar_t* identifier;
    Mode mode;
    Text commandLine;
  } cases[] = {
      {L"sql_server_express_2k5", Mode::Interactive, c + L"sql_server_express_2k5\\sqlexpr.exe /qb addlocal=all"},
      {L"vstor30", Mode::Silent, c + L"vstor30\\vstor30.exe /q"},
      {L"vmplayer", Mode::Interactive, L"\"" + c + L"vmplayer\\VMware-player-3.0.0-203739.exe\""},
      {L"vmplayer", Mode::Silent, L"\"" + c + L"vmplayer\\VMware-player-3.0.0-203739.exe\" /e .\\vmplayer3"},
      {L"jre1.6", Mode::Silent, L"\"" + c + L"JRE1.6\\\" /s /v"},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    EXPECT_EQ(Outcome(k.identifier, k.mode), Unable(k.commandLine)) << os::sim::ToUtf8(k.identifier);
    // Exactly one attempt is expected. For the silent player this also shows that msiexec is not
    // tried after an extraction that could not start.
    EXPECT_EQ(Starts(m), std::vector<Text>{k.commandLine}) << os::sim::ToUtf8(k.identifier);
  }
}

}  // namespace
