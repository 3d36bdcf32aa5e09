#include "prereqlib/generic/generic_product.h"

#include "prereqlib/generic/generic_test_support.h"
#include "prereqlib/platform/restart_request.h"

namespace {

using namespace generic_test;

const Text kSetup = kPrerequisites + L"sample\\setup.exe";

std::vector<bool>& Restarts() {
  static std::vector<bool> restarts;
  return restarts;
}

// Records each restart request with its silent flag in place of the application's
// operation, and starts every test with the flag as a new process has it.
class GenericInstallation : public testing::Test {
 protected:
  GenericInstallation()
      : previousRestart_(SetRestartForResumeOperation([](bool silent) { Restarts().push_back(silent); })),
        previousLeft_(SetRestartLeftReport([] { ++RestartsLeft(); })),
        previousFlag_(GenericSilentInstallationFlag()) {
    Restarts().clear();
    RestartsLeft() = 0;
    SetGenericSilentInstallationFlag(false);
  }
  ~GenericInstallation() override {
    SetRestartForResumeOperation(previousRestart_);
    SetRestartLeftReport(previousLeft_);
    SetGenericSilentInstallationFlag(previousFlag_);
  }

  // Restarts an installer needed that setup left for later.
  static int& RestartsLeft() {
    static int left = 0;
    return left;
  }

  // A record whose one installer is setup.exe under the prerequisites folder.
  static CXmlPrerequisiteInfo Runnable(const Text& mechanism = L"PRODUCTCODECHECK") {
    CXmlPrerequisiteInfo info = Record(mechanism);
    info.Installers.entries[0].Path = L"sample\\setup.exe";
    info.CommandArguments = {L"/quiet", L"/passive"};
    return info;
  }

  void ExitsWith(MediaMachine& m, std::uint32_t exitCode) {
    m.WithInstaller(kSetup).WithProgram(kSetup, Exiting(exitCode));
  }

 private:
  RestartForResumeOperation previousRestart_;
  RestartLeftReport previousLeft_;
  bool previousFlag_;
};

TEST_F(GenericInstallation, ExitCodesDecideBetweenSuccessRestartAndTheirTexts) {
  const Text kDiskFull =
      L"There is not enough disk space on your drive for the new files to be umcompressed and installed. Free space "
      L"on your hard drive and run the setup again.";
  const Text kNeeds = L"System doesn't meet the requirement";
  const Text kSkip = L"Skip restart machine due to 'norestart' option";
  auto command = [&](const Text& arguments) { return L"\"" + kSetup + L"\" " + arguments; };
  auto unable = [](const Text& what) { return L"Unable to install " + what + L".\nDo you want to continue?"; };
  auto failed = [](const Text& what, const wchar_t* code) {
    return L"Unable to install " + what + L". Exit code: " + code + L".\nDo you want to continue?";
  };
  auto cancelled = [](const Text& what) {
    return L"By cancelling the installation of " + what +
           L", you have ended the automatic installation of the My Product prerequisite programs. You will not be "
           L"able to install My Product until the prerequisite programs are installed. Do you want to continue with "
           L"the installation?";
  };
  struct Case {
    std::uint32_t exitCode;
    Mode mode;
    Text silentArguments;
    Text outcome;
    std::vector<bool> restarts;
    std::vector<Text> debugTexts;
  } cases[] = {
      {0, Mode::Interactive, L"/quiet", L"", {}, {}},
      {1641, Mode::Silent, L"/quiet", L"", {}, {}},
      {3011, Mode::Interactive, L"/quiet", L"", {}, {}},
      {3010, Mode::Interactive, L"/quiet", L"", {false}, {kNeeds}},
      {3010, Mode::Silent, L"/quiet", L"", {true}, {kNeeds}},
      {5100, Mode::Silent, L"/quiet", L"", {true}, {kNeeds}},
      {3010, Mode::Silent, L"/quiet /norestart", L"", {}, {kNeeds, kSkip}},
      {5100, Mode::Silent, L"/norestart", L"", {}, {kNeeds, kSkip}},
      {112, Mode::Interactive, L"/quiet", kDiskFull, {}, {}},
      {112, Mode::Silent, L"/quiet", kDiskFull, {}, {}},
      {1603, Mode::Silent, L"/quiet", unable(command(L"/quiet")), {}, {}},
      {1602, Mode::Interactive, L"/quiet", cancelled(command(L"/passive")), {}, {}},
      {0x8007042B, Mode::Silent, L"/quiet", cancelled(command(L"/quiet")), {}, {}},
      {1, Mode::Silent, L"/quiet", failed(command(L"/quiet"), L"1"), {}, {}},
      {0xFFFFFFFE, Mode::Interactive, L"/quiet", failed(command(L"/passive"), L"-2"), {}, {}},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    ExitsWith(m, c.exitCode);
    Restarts().clear();
    SetGenericSilentInstallationFlag(false);
    CXmlPrerequisiteInfo info = Runnable();
    info.CommandArguments.Silent = c.silentArguments;
    EXPECT_EQ(Outcome(info, c.mode), c.outcome) << c.exitCode;
    EXPECT_EQ(Restarts(), c.restarts) << c.exitCode;
    EXPECT_EQ(DebugTexts(m), c.debugTexts) << c.exitCode;
    // A restart that is needed but not started here counts as left for later.
    bool left = c.exitCode == 1641 || c.exitCode == 3011 ||
                ((c.exitCode == 3010 || c.exitCode == 5100) && c.restarts.empty() && c.outcome.empty());
    EXPECT_EQ(RestartsLeft(), left ? 1 : 0) << c.exitCode;
    RestartsLeft() = 0;
  }
}

TEST_F(GenericInstallation, NoRestartCountsOnlyInTheArgumentsOfALocatedFile) {
  MediaMachine m;
  const Text tool = L"C:\\Tools\\tool.exe";
  m.WithInstaller(tool).WithProgram(tool, Exiting(3010));
  CXmlPrerequisiteInfo info = Runnable();
  info.Installers.entries[0].Path = tool;
  info.CommandArguments.Normal = L"/norestart";
  EXPECT_EQ(Outcome(info, Mode::Interactive), L"");
  EXPECT_EQ(Starts(m), (std::vector<Text>{tool})) << "the arguments are not used";
  EXPECT_EQ(Restarts(), (std::vector<bool>{false}));
}

TEST_F(GenericInstallation, TheSilentFlagStaysSetForTheRestOfTheProcess) {
  MediaMachine m;
  ExitsWith(m, 3010);
  EXPECT_FALSE(GenericSilentInstallationFlag());
  EXPECT_EQ(Outcome(Runnable(), Mode::Interactive), L"");
  EXPECT_EQ(Outcome(Runnable(), Mode::Silent), L"");
  EXPECT_TRUE(GenericSilentInstallationFlag());
  EXPECT_EQ(Outcome(Runnable(), Mode::Interactive), L"");
  EXPECT_EQ(Restarts(), (std::vector<bool>{false, true, true}));

  // A detect-only prerequisite sets it too, before it refuses.
  SetGenericSilentInstallationFlag(false);
  CXmlPrerequisiteInfo detectOnly = Runnable(L"DETECTONLYCHECK");
  EXPECT_THROW(CreateXmlPrerequisite(detectOnly)->InstallSilently(), CDescriptiveException) << "even with no Message";
  EXPECT_TRUE(GenericSilentInstallationFlag());
}

TEST_F(GenericInstallation, MechanismsThatOnlyTellTheUserEndBeforeAnyInstaller) {
  struct Case {
    const wchar_t* mechanism;
    Text message;
    Mode mode;
    Text outcome;
    Text box;  // "" when none
    bool installs;
  } cases[] = {
      {L"PRIVILAGECHECK", L"Needs\\nrights", Mode::Interactive, L"cancel", L"Needs\nrights\n", false},
      {L"PRIVILAGECHECK", L"Needs rights", Mode::Silent, L"cancel", L"Needs rights", false},
      {L"PRIVILAGECHECK", L"", Mode::Interactive, L"", L"", true},
      {L"DETECTONLYCHECK", L"Install it\\nyourself", Mode::Interactive, L"cancel", L"Install it\nyourself\n", false},
      {L"DETECTONLYCHECK", L"", Mode::Interactive, L"cancel", L"", false},
      {L"DETECTONLYCHECK", L"Install it\\nyourself", Mode::Silent, L"Install it\\nyourself", L"", false},
      {L"DETECTONLYCHECKANDCONTINUE", L"Not here\\nyet", Mode::Interactive, L"Not here\nyet\n", L"", false},
      {L"DETECTONLYCHECKANDCONTINUE", L"Not here", Mode::Silent, L"Not here", L"", false},
      {L"DETECTONLYCHECKANDCONTINUE", L"", Mode::Silent, L"", L"", true},
      {L"UPGRADECODECHECK", L"Ignored", Mode::Interactive, L"", L"", true},
      {L"CUSTOMCHECK", L"Ignored", Mode::Interactive, L"", L"", true},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    ExitsWith(m, 0);
    CXmlPrerequisiteInfo info = Runnable(c.mechanism);
    info.Message = c.message;
    EXPECT_EQ(Outcome(info, c.mode), c.outcome) << os::sim::ToUtf8(c.mechanism) << " " << os::sim::ToUtf8(c.message);
    auto boxes = Entries(m, "messageBox");
    EXPECT_EQ(boxes.size(), c.box.empty() ? 0u : 1u) << os::sim::ToUtf8(c.mechanism);
    if (!boxes.empty()) {
      EXPECT_EQ(os::sim::FromUtf8(boxes[0].value("text", "")), c.box);
      EXPECT_EQ(boxes[0].value("caption", ""), "My Product") << "the display name of ruvuvara.xml";
      EXPECT_EQ(boxes[0].value("style", 99u), os::kMbOk);
    }
    EXPECT_EQ(Starts(m).size(), c.installs ? 1u : 0u) << os::sim::ToUtf8(c.mechanism);
  }
}

TEST_F(GenericInstallation, TheShellPackageNeedsTheDevelopmentEnvironmentAtItsServicePackLevel) {
  const Text shell = L"Visual Studio 2008 Shell (isolated mode) with SP1 Redistributable Package";
  const Text key = L"SOFTWARE\\Sample\\Shell\\9.0";
  const Text ide = L"C:\\Program Files\\Shell 9.0\\IDE\\";
  const Text tail = L"In order to install " + shell + L"\nyou must first install Microsoft Visual Studio 2008 SP1";
  const Text missing = L"Microsoft Visual Studio 2008 is not installed on this computer.\n" + tail;
  const Text tooOld = L"The installation detected that Microsoft Visual Studio 2008 is installed on this computer.\n" + tail;
  struct Case {
    const char* what;
    Text name;
    const wchar_t* devenvVersion;  // nullptr: no version; L"": no registry value
    Text valueKey, root, type;
    Text outcome;
  } cases[] = {
      {"at the level", shell, L"9.0.30729.1", key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", L""},
      {"a newer minor", shell, L"9.1.0.0", key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", L""},
      {"the release before the service pack", shell, L"9.0.21022.8", key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", tooOld},
      {"another major", shell, L"10.0.40219.1", key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", tooOld},
      {"an unreadable version", shell, nullptr, key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", L""},
      {"no environment", shell, L"", key, L"HKEY_LOCAL_MACHINE", L"REG_SZ", missing},
      {"the key found with doubled backslashes", shell, L"9.0.30729.1", L"SOFTWARE\\\\Sample\\\\Shell\\\\9.0",
       L"HKEY_LOCAL_MACHINE", L"REG_SZ", L""},
      {"an unknown root", shell, L"9.0.30729.1", key, L"HKLM", L"REG_SZ", missing},
      {"another type is not examined", shell, L"", key, L"HKEY_LOCAL_MACHINE", L"REG_EXPAND_SZ", L""},
      {"no registry keys", shell, L"", key, L"", L"REG_SZ", L"Specify registry keys to search for Visual Studio 2008 Product"},
      {"another package", L"Other Shell", L"", key, L"", L"REG_SZ", L""},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    ExitsWith(m, 0);
    if (c.devenvVersion == nullptr || *c.devenvVersion) {
      m.WithValue(os::Hive::LocalMachine, c.valueKey, L"EnvironmentPath", Sz(ide + L"devenv.exe"));
      if (c.devenvVersion) {
        m.WithFileVersion(ide + L"devenv.exe", c.devenvVersion);
      } else {
        m.WithInstaller(ide + L"devenv.exe");
      }
    }
    CXmlPrerequisiteInfo info = Runnable(L"CUSTOMCHECK");
    info.Name = c.name;
    info.Version = {L"9", L"0", L"30729", L"", L""};
    info.RegKeys.entries[0] = {c.root, key, L"EnvironmentPath", c.type, L"", L"", L""};
    EXPECT_EQ(Outcome(info, Mode::Silent), c.outcome) << c.what;
    EXPECT_EQ(Starts(m).size(), c.outcome.empty() ? 1u : 0u) << c.what;
  }
}

}  // namespace

namespace {

// An installer entry with a Sha256 element: the file runs only when its digest is the
// one given (in any case); a changed or unreadable file, or a digest that is none (an
// empty element too), is refused with a message and nothing starts.
TEST_F(GenericInstallation, AnInstallerWithAChecksumRunsOnlyWhenItsFileMatches) {
  const Text kProgramDigest = L"1310ca2c8932dbd118668bd97442558a3e1f546b5e15c69699dfbd6024f548d8";  // of "program"
  const Text kQuestion = L"\nDo you want to continue?";
  const Text kNoDigest = L"The SHA-256 checksum that ruvuvara.xml gives for the installer " + kSetup +
                        L" of the prerequisite Sample Runtime is not 64 hexadecimal digits, so the installer cannot "
                        L"be checked and was not started." + kQuestion;
  struct Case {
    const char* what;
    std::optional<Text> sha256;  // nullopt: no Sha256 element
    bool fileThere;
    Text outcome;  // "" when the installer ran
  } cases[] = {
      {"no checksum", std::nullopt, true, L""},
      {"an empty element", L"", true, kNoDigest},
      {"the file's digest", kProgramDigest, true, L""},
      {"in capitals", L"1310CA2C8932DBD118668BD97442558A3E1F546B5E15C69699DFBD6024F548D8", true, L""},
      {"another digest", Text(64, L'0'), true,
       L"The installer " + kSetup + L" of the prerequisite Sample Runtime has been changed since the medium was "
       L"built: its SHA-256 checksum is " + kProgramDigest + L", not " + Text(64, L'0') +
       L" as ruvuvara.xml says. It was not started." + kQuestion},
      {"no digest", L"sha256:1310", true, kNoDigest},
      {"no file", kProgramDigest, false,
       L"The installer " + kSetup + L" of the prerequisite Sample Runtime cannot be read to check its SHA-256 "
       L"checksum, so it was not started." + kQuestion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MediaMachine m;
    if (c.fileThere) ExitsWith(m, 0);
    CXmlPrerequisiteInfo info = Runnable();
    info.Installers.entries[0].Sha256 = c.sha256.value_or(L"");
    info.Installers.entries[0].Sha256Given = c.sha256.has_value();
    EXPECT_EQ(Outcome(info, Mode::Silent), c.outcome);
    EXPECT_EQ(StartedCommandLines(m).size(), c.outcome.empty() ? 1u : 0u);
  }
}

}  // namespace
