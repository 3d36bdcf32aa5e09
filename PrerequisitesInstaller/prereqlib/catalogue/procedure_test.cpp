#include "prereqlib/catalogue/procedure.h"

#include <gtest/gtest.h>

#include "prereqlib/platform/restart_request.h"

#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

const os::Text kPath = L"C:\\Media\\prerequisites\\x\\setup.exe";

// What ApplyOutcome makes of an exit code: "" for success, else the raised text.
os::Text Outcome(OutcomeRule rule, InstallMode mode, std::uint32_t code) {
  try {
    ApplyOutcome(rule, mode, code, kPath);
    return L"";
  } catch (const CDescriptiveException& e) {
    return e.GetMessage();
  }
}

class OutcomeRules : public testing::Test {
 protected:
  OutcomeRules() {
    m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=My Product\n");
  }
  static os::Text Failed(long long code) {
    return L"Unable to install " + kPath + L". Exit code: " + std::to_wstring(code) + L".\nDo you want to continue?";
  }
  const os::Text unable = L"Unable to install " + kPath + L".\nDo you want to continue?";
  const os::Text restart = L"A restart is required to complete the installation.";
  const os::Text diskFull =
      L"There is not enough disk space on your drive for the new files to be umcompressed and installed. Free space on "
      L"your hard drive and run the setup again.";
  const os::Text cancel = L"By cancelling the installation of " + kPath +
                          L", you have ended the automatic installation of the My Product prerequisite programs. You will "
                          L"not be able to install My Product until the prerequisite programs are installed. Do you want "
                          L"to continue with the installation?";
  TestMachine m;

  struct Case {
    std::uint32_t code;
    os::Text interactive;
    os::Text silent;
  };
  void Check(OutcomeRule rule, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      EXPECT_EQ(Outcome(rule, InstallMode::Interactive, c.code), c.interactive) << c.code;
      EXPECT_EQ(Outcome(rule, InstallMode::Silent, c.code), c.silent) << c.code;
    }
  }
};

TEST_F(OutcomeRules, RuleAJudgesWindowsInstallerResults) {
  Check(OutcomeRule::A, {{0, L"", L""},
                         {112, Failed(112), diskFull},
                         {1603, unable, unable},
                         {3010, restart, restart},
                         {1641, Failed(1641), Failed(1641)},
                         {3011, Failed(3011), Failed(3011)},
                         {1602, Failed(1602), Failed(1602)},
                         {0xC0000005, Failed(-1073741819), Failed(-1073741819)}});
}

TEST_F(OutcomeRules, RuleBKnowsCancelling) {
  Check(OutcomeRule::B, {{0, L"", L""},
                         {112, Failed(112), diskFull},
                         {1602, cancel, cancel},
                         {0x8007042B, cancel, cancel},
                         {1603, Failed(1603), Failed(1603)},
                         {3010, Failed(3010), Failed(3010)}});
}

TEST_F(OutcomeRules, RuleCCountsRestartsAsSuccess) {
  Check(OutcomeRule::C, {{0, L"", L""},
                         {1641, L"", L""},
                         {3010, L"", L""},
                         {3011, L"", L""},
                         {112, Failed(112), diskFull},
                         {1602, cancel, cancel},
                         {0x8007042B, cancel, cancel},
                         {1603, Failed(1603), Failed(1603)}});
}

// Rule C's restart codes count as success; the restart they need is left for later,
// which the application hears of.
TEST_F(OutcomeRules, RuleCReportsTheRestartItLeavesForLater) {
  static int left = 0;
  RestartLeftReport previous = SetRestartLeftReport([] { ++left; });
  for (std::uint32_t code : {0u, 1641u, 3010u, 3011u}) {
    left = 0;
    EXPECT_EQ(Outcome(OutcomeRule::C, InstallMode::Silent, code), L"");
    EXPECT_EQ(left, code == 0 ? 0 : 1) << code;
  }
  SetRestartLeftReport(previous);
}

TEST_F(OutcomeRules, TheInstallerIsTakenFromThePrerequisitesFolderThenTheCommonFolder) {
  m.WithFile(L"C:\\Media\\ruvuvara.ini",
             "[Product]\nPrerequisiteRelativePath=prerequisites\\\nCommonFolderRelativePath=common\\\n");
  EXPECT_EQ(LocateInstaller(L"x\\", L"setup.exe"), L"C:\\Media\\common\\x\\setup.exe") << "in neither: not tested again";
  m.WithInstaller(L"C:\\Media\\common\\x\\setup.exe");
  EXPECT_EQ(LocateInstaller(L"x\\", L"setup.exe"), L"C:\\Media\\common\\x\\setup.exe");
  m.WithInstaller(L"C:\\Media\\prerequisites\\x\\setup.exe");
  EXPECT_EQ(LocateInstaller(L"x\\", L"setup.exe"), L"C:\\Media\\prerequisites\\x\\setup.exe");

  m.Files().DeleteFile(L"C:\\Media\\ruvuvara.ini");
  try {
    LocateInstaller(L"x\\", L"setup.exe");
    FAIL();
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"File not found C:\\Media\\Setup.ini") << "the fallback name";
  }
}

TEST(CatalogueDetection, VersionsCompareFieldByFieldAndRegistryNumbersDefaultToZero) {
  EXPECT_TRUE(VersionAtLeast({6, 0, 3883, 0}, {6, 0, 3883}));
  EXPECT_FALSE(VersionAtLeast({6, 0, 3882, 9}, {6, 0, 3883}));
  EXPECT_TRUE(VersionAtLeast({6, 10, 0, 0}, {6, 0, 3883}));
  EXPECT_TRUE(VersionAtLeast({0xFFFFFFFF, 0, 0, 0}, {6}));
  struct Case {
    const wchar_t* text;
    wchar_t separator;
    std::array<std::int32_t, 4> numbers;
  } cases[] = {
      {L"5,6,0,8820", L',', {5, 6, 0, 8820}}, {L"2.81.1117.0", L'.', {2, 81, 1117, 0}}, {L"2.8", L'.', {2, 8, 0, 0}},
      {L"x.1", L'.', {0, 0, 0, 0}},           {L"-1.5", L'.', {-1, 5, 0, 0}},           {L"", L'.', {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFourNumbers(c.text, c.separator), c.numbers) << c.text;
}

TEST(CatalogueCommands, PathsWithBlanksAreQuoted) {
  EXPECT_EQ(QuotedCommand(L"C:\\a\\x.exe", L" /q"), L"\"C:\\a\\x.exe\" /q");
  EXPECT_EQ(PathCommand(L"C:\\a\\x.exe", L" /q"), L"C:\\a\\x.exe /q");
  EXPECT_EQ(PathCommand(L"C:\\a b\\x.exe", L" /q"), L"\"C:\\a b\\x.exe\" /q");
}

}  // namespace
