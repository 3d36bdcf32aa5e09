#include "prereqlib/catalogue/visual_cpp_runtimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/catalogue/catalogue_test_support.h"

namespace {

using namespace catalogue_test;
using os::sim::ToUtf8;

// Each identifier of the family with the product codes that make it installed.
struct Member {
  const wchar_t* identifier;
  std::vector<const wchar_t*> codes;
};
const std::vector<const wchar_t*> kVc2008Codes = {
    L"{FF66E9F6-83E7-3A3E-AF14-8DE9A809A6A4}", L"{A09D5493-0D9F-3211-B3BF-DD7ABBB318C1}",
    L"{E3F7F270-4ADD-3DA6-8B35-A924C134D49F}", L"{9B775AA1-7B10-379A-9B16-7E373790568C}",
    L"{09298F26-A95C-31E2-9D95-2C60F586F075}", L"{09C0A8D5-EEC1-369D-8C7A-2E2DD17DCA5E}",
    L"{CC1DB186-550F-3CFE-A2A9-EBA5E5A34BC1}", L"{DCB46B42-723F-350E-B18A-449BC6C21636}"};
const Member kMembers[] = {
    {L"vc2005redist", {L"{A49F249F-0C91-497F-86DF-B2585E8E76B7}", L"{437AB8E0-FB69-4222-B280-A64F3DE22591}"}},
    {L"vc2005_sp1_redist", {L"{7299052B-02A4-4627-81F2-1818DA5D550D}"}},
    {L"vc2005_sp1_with_atl_fix_redist", {L"{837b34e3-7c30-493c-8f6a-2b0f04e2912c}"}},
    {L"vc2005_x64_redist", {L"{6ce5bae9-d3ca-4b99-891a-1dc6c118a5fc}"}},
    {L"vc2008_redist", kVc2008Codes},
    {L"vc2008_sp1_redist", {L"{1F1C2DFC-2D24-3E06-BCB8-725134ADF989}"}},
    {L"vc2008_sp1_with_atl_fix_redist", {L"{1F1C2DFC-2D24-3E06-BCB8-725134ADF989}"}},
    {L"vc2008_sp1_redist_v9030729", {L"{9BE518E6-ECC6-35A9-88E4-87755C07200F}"}},
    {L"vc2008_x64_redist", {L"{8220EEFE-38CD-377E-8595-13398D740ACE}"}},
    {L"vc2008_x64_redist_sp1", {L"{8220EEFE-38CD-377E-8595-13398D740ACE}"}},
    {L"vc2008_sp1_redist_x64_v9030729", {L"{5FCE6D76-F5DC-37AB-B2B8-22AB8CEDB1D4}"}},
    {L"vc2010_redist", {L"{196BB40D-1578-3D01-B289-BEFC77A11A1E}"}},
    {L"vc2010_x64_redist", {L"{1D8E6291-B0D5-35EC-8441-6616F567A0F7}"}},
};

const wchar_t* const kX64Members[] = {L"vc2005_x64_redist", L"vc2008_x64_redist", L"vc2008_x64_redist_sp1",
                                      L"vc2008_sp1_redist_x64_v9030729", L"vc2010_x64_redist"};

// The 2005 installers' silent arguments, with the short name of the setup they extract.
Text Nested2005(const Text& extractedSetup) {
  return L" /q:a /c:\"" + extractedSetup + L" /q:a /c:\"\"msiexec /i vcredist.msi /qn\"\" \"";
}

os::sim::Product Product(const Text& code, std::int32_t state) {
  os::sim::Product product;
  product.code = code;
  product.state = state;
  return product;
}

// A machine that counts the product-state queries made of its Windows Installer.
class QueryCountingMachine : public TestMachine {
 public:
  os::IInstaller& Installer() override { return counting_; }
  int Queries() const { return counting_.queries; }

 private:
  class Counting : public os::IInstaller {
   public:
    explicit Counting(os::IInstaller& real) : real_(real) {}
    std::int32_t QueryProductState(const Text& productCode) override {
      ++queries;
      return real_.QueryProductState(productCode);
    }
    std::uint32_t EnumRelatedProducts(const Text& upgradeCode, std::uint32_t index, Text& productCode) override {
      return real_.EnumRelatedProducts(upgradeCode, index, productCode);
    }
    std::uint32_t GetProductInfo(const Text& productCode, const Text& property, Text& value) override {
      return real_.GetProductInfo(productCode, property, value);
    }
    std::uint32_t GetFileVersion(const Text& path, std::uint32_t capacity, Text& version) override {
      return real_.GetFileVersion(path, capacity, version);
    }
    std::uint32_t InstallProduct(const Text& packagePath, const Text& commandLine) override {
      return real_.InstallProduct(packagePath, commandLine);
    }
    int queries = 0;

   private:
    os::IInstaller& real_;
  };
  Counting counting_{TestMachine::Installer()};
};

// --- Detection ---

// Every code of the family, installed alone: exactly the members that list it count as
// installed (among them "vc2005redist" by its second code only), and only in the
// default state.
TEST(VisualCppDetection, EachMemberIsInstalledByAnyOfItsOwnCodesInTheDefaultStateOnly) {
  {
    TestMachine m;
    Prepare(m, kWin7X64);
    for (const auto& member : kMembers) EXPECT_FALSE(Installed(member.identifier)) << ToUtf8(member.identifier);
  }
  for (const auto& owner : kMembers) {
    for (const wchar_t* code : owner.codes) {
      for (std::int32_t state : {5, 1, 2, 3}) {  // default, advertised, absent, local
        TestMachine m;
        Prepare(m, kWin7X64);
        m.WithProduct(Product(code, state));
        for (const auto& member : kMembers) {
          bool listed = std::find_if(member.codes.begin(), member.codes.end(), [&](const wchar_t* own) {
                          return Text(own) == code;
                        }) != member.codes.end();
          EXPECT_EQ(Installed(member.identifier), listed && state == os::kInstallStateDefault)
              << ToUtf8(member.identifier) << " with " << ToUtf8(code) << " in state " << state;
        }
      }
    }
  }
}

// On a machine whose processor is not x64 the 64-bit run-times are not needed: they ask
// nothing and run nothing, even with no installer on the medium. The 32-bit ones still
// look and run there.
TEST(VisualCppDetection, X64OnlyMembersNeitherQueryNorRunOnMachinesThatAreNotX64) {
  const Os systems[] = {kXpSp3, kWin7, k2003Itanium, kXpX64, kWin7X64, k2003X64Native};
  for (const Os& system : systems) {
    const bool x64 = system.architecture == os::kArchitectureAmd64;
    for (const wchar_t* identifier : kX64Members) {
      std::string what = ToUtf8(identifier) + " on " + Describe(system);
      QueryCountingMachine m;
      Prepare(m, system);
      EXPECT_EQ(Installed(identifier), !x64) << what;
      EXPECT_EQ(m.Queries(), x64 ? 1 : 0) << what;
      for (Mode mode : {Mode::Interactive, Mode::Silent}) {
        Text outcome = Outcome(identifier, mode);
        EXPECT_EQ(outcome.empty(), !x64) << what;
      }
      EXPECT_EQ(Starts(m).size(), x64 ? 2u : 0u) << what;
    }
    QueryCountingMachine m;
    Prepare(m, system);
    EXPECT_FALSE(Installed(L"vc2010_redist")) << Describe(system);
    EXPECT_EQ(m.Queries(), 1) << Describe(system);
    EXPECT_NE(Outcome(L"vc2010_redist", Mode::Silent), L"") << Describe(system);
    EXPECT_EQ(Starts(m).size(), 1u) << Describe(system);
  }
}

// --- Installers and command lines ---

// With the user language 1033 "vc2008_redist" takes its Windows Installer package. The
// two 2005 SP1 members run the same file with the same switches.
TEST(VisualCppCommands, EachMemberRunsItsInstallerWithItsArguments) {
  const Text p = kPrerequisites;
  const Text c = kCommon;
  auto quoted = [](const Text& path) { return L"\"" + path + L"\""; };
  struct Case {
    const wchar_t* identifier;
    Text installer;  // placed on the medium
    Text interactive, silent;
  } cases[] = {
      {L"vc2005redist", p + L"vc2005redist\\vcredist_x86.exe", quoted(p + L"vc2005redist\\vcredist_x86.exe") + L" /q",
       quoted(p + L"vc2005redist\\vcredist_x86.exe") + Nested2005(L"VCREDI~1.EXE")},
      {L"vc2005_sp1_redist", p + L"vc2005_sp1_redist\\vcredist_x86.exe",
       quoted(p + L"vc2005_sp1_redist\\vcredist_x86.exe") + L" /q",
       quoted(p + L"vc2005_sp1_redist\\vcredist_x86.exe") + Nested2005(L"VCREDI~3.EXE")},
      {L"vc2005_sp1_with_atl_fix_redist", p + L"vc2005_sp1_redist\\vcredist_x86.exe",
       quoted(p + L"vc2005_sp1_redist\\vcredist_x86.exe") + L" /q",
       quoted(p + L"vc2005_sp1_redist\\vcredist_x86.exe") + Nested2005(L"VCREDI~3.EXE")},
      {L"vc2005_x64_redist", c + L"vc2005_X64_redist\\vcredist_x64.exe",
       quoted(c + L"vc2005_X64_redist\\vcredist_x64.exe") + L" /q",
       quoted(c + L"vc2005_X64_redist\\vcredist_x64.exe") + Nested2005(L"VCREDI~1.EXE")},
      {L"vc2008_redist", p + L"vc2008_redist\\vc_red.msi", L"msiexec.exe /i " + quoted(p + L"vc2008_redist\\vc_red.msi"),
       L"msiexec.exe /i " + quoted(p + L"vc2008_redist\\vc_red.msi") + L" /quiet /norestart"},
      {L"vc2008_sp1_redist", p + L"vc2008_sp1_redist\\vcredist_x86.exe", p + L"vc2008_sp1_redist\\vcredist_x86.exe /qb",
       p + L"vc2008_sp1_redist\\vcredist_x86.exe /q /norestart"},
      {L"vc2008_sp1_with_atl_fix_redist", c + L"vc2008_sp1_redist\\vcredist_x86.exe",
       c + L"vc2008_sp1_redist\\vcredist_x86.exe /qb", c + L"vc2008_sp1_redist\\vcredist_x86.exe /q /norestart"},
      {L"vc2008_sp1_redist_v9030729", p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe",
       p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe /qb",
       p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe /q /norestart"},
      {L"vc2008_x64_redist", p + L"vc2008_X64_redist\\vcredist_x64.exe",
       quoted(p + L"vc2008_X64_redist\\vcredist_x64.exe") + L" /qb",
       quoted(p + L"vc2008_X64_redist\\vcredist_x64.exe") + L" /q"},
      {L"vc2008_x64_redist_sp1", p + L"vc2008_X64_redist\\vcredist_x64.exe",
       quoted(p + L"vc2008_X64_redist\\vcredist_x64.exe") + L" /qb",
       quoted(p + L"vc2008_X64_redist\\vcredist_x64.exe") + L" /q"},
      {L"vc2008_sp1_redist_x64_v9030729", c + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe",
       c + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe /qb",
       c + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe /q /norestart"},
      {L"vc2010_redist", p + L"vc2010_redist\\vcredist_x86.exe",
       quoted(p + L"vc2010_redist\\vcredist_x86.exe") + L" /passive /norestart",
       quoted(p + L"vc2010_redist\\vcredist_x86.exe") + L" /q"},
      {L"vc2010_x64_redist", p + L"vc2010_X64_redist\\vcredist_x64.exe",
       quoted(p + L"vc2010_X64_redist\\vcredist_x64.exe") + L" /passive /norestart",
       quoted(p + L"vc2010_X64_redist\\vcredist_x64.exe") + L" /q"},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7X64);
    m.WithInstaller(k.installer).WithProgram(L"msiexec.exe", {});
    EXPECT_EQ(Outcome(k.identifier, Mode::Interactive), L"") << ToUtf8(k.identifier);
    EXPECT_EQ(Outcome(k.identifier, Mode::Silent), L"") << ToUtf8(k.identifier);
    EXPECT_EQ(Starts(m), (std::vector<Text>{k.interactive, k.silent})) << ToUtf8(k.identifier);
  }
}

// A media folder with a blank: the path is quoted once, also where the path is written
// as it is.
TEST(VisualCppCommands, AMediaFolderWithABlankIsQuotedOnceInEveryForm) {
  const Text& p = kSpacedPrerequisites;
  struct Case {
    const wchar_t* identifier;
    Text installer;
    Text silent;
  } cases[] = {
      {L"vc2008_sp1_redist", p + L"vc2008_sp1_redist\\vcredist_x86.exe",
       L"\"" + p + L"vc2008_sp1_redist\\vcredist_x86.exe\" /q /norestart"},
      {L"vc2008_sp1_redist_v9030729", p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe",
       L"\"" + p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe\" /q /norestart"},
      {L"vc2008_sp1_redist_x64_v9030729", p + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe",
       L"\"" + p + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe\" /q /norestart"},
      {L"vc2010_redist", p + L"vc2010_redist\\vcredist_x86.exe", L"\"" + p + L"vc2010_redist\\vcredist_x86.exe\" /q"},
      {L"vc2008_redist", p + L"vc2008_redist\\vc_red.msi",
       L"msiexec.exe /i \"" + p + L"vc2008_redist\\vc_red.msi\" /quiet /norestart"},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7X64, kSpacedMedia);
    m.WithInstaller(k.installer).WithProgram(L"msiexec.exe", {});
    EXPECT_EQ(Outcome(k.identifier, Mode::Silent), L"") << ToUtf8(k.identifier);
    EXPECT_EQ(Starts(m), std::vector<Text>{k.silent}) << ToUtf8(k.identifier);
  }
}

// The executable installer comes first for eight languages, the package for all others;
// the preferred file is looked for under both folders before the other file under the
// prerequisites folder, and the other file under the common folder is taken untested.
TEST(VisualCppCommands, Vc2008RedistPicksItsFileByTheUsersLanguageThenWhereItLies) {
  const Text pExe = kPrerequisites + L"vc2008_redist\\vcredist_x86.exe";
  const Text pMsi = kPrerequisites + L"vc2008_redist\\vc_red.msi";
  const Text cExe = kCommon + L"vc2008_redist\\vcredist_x86.exe";
  const Text cMsi = kCommon + L"vc2008_redist\\vc_red.msi";
  auto installer = [](const Text& path, Mode mode) {
    return L"\"" + path + L"\"" + (mode == Mode::Interactive ? L" /qb" : L" /q");
  };
  auto package = [](const Text& path, Mode mode) {
    return L"msiexec.exe /i \"" + path + L"\"" + (mode == Mode::Interactive ? L"" : L" /quiet /norestart");
  };
  struct Case {
    std::uint16_t language;
    std::vector<Text> files;
    Mode mode;
    Text commandLine;
  } cases[] = {
      {1031, {cMsi}, Mode::Interactive, package(cMsi, Mode::Interactive)},
      {1033, {pMsi}, Mode::Silent, package(pMsi, Mode::Silent)},
      {1033, {pExe, pMsi}, Mode::Interactive, package(pMsi, Mode::Interactive)},
      {1033, {pExe, cMsi}, Mode::Silent, package(cMsi, Mode::Silent)},
      {1033, {pExe, cExe}, Mode::Interactive, installer(pExe, Mode::Interactive)},
      {1033, {cExe}, Mode::Silent, installer(cExe, Mode::Silent)},
      {1040, {pExe, pMsi}, Mode::Interactive, package(pMsi, Mode::Interactive)},
      {1031, {pExe, pMsi}, Mode::Interactive, installer(pExe, Mode::Interactive)},
      {1031, {pMsi, cExe}, Mode::Silent, installer(cExe, Mode::Silent)},
      {1031, {pMsi, cMsi}, Mode::Silent, package(pMsi, Mode::Silent)},
      {1031, {}, Mode::Silent, package(cMsi, Mode::Silent)},
      {2052, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {3082, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {1036, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {1041, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {1042, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {1043, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
      {1049, {pExe, pMsi}, Mode::Silent, installer(pExe, Mode::Silent)},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kXpSp3);
    m.userLanguage = k.language;
    for (const auto& file : k.files) m.WithInstaller(file);
    m.WithProgram(L"msiexec.exe", {});
    // With no file at all the common folder's package is named, and msiexec refuses it.
    const Text refused = L"Unable to install " + cMsi + L". Exit code: 1619.\nDo you want to continue?";
    EXPECT_EQ(Outcome(L"vc2008_redist", k.mode), k.files.empty() ? refused : L"") << k.language << " "
                                                                                  << ToUtf8(k.commandLine);
    EXPECT_EQ(Starts(m), std::vector<Text>{k.commandLine}) << k.language;
  }
}

// An installer in neither folder: the start from the common folder fails and the text
// names the whole command line.
TEST(VisualCppCommands, AnInstallerThatCannotStartIsReportedWithTheWholeCommandLine) {
  struct Case {
    const wchar_t* identifier;
    Mode mode;
    Text commandLine;
  } cases[] = {
      {L"vc2005redist", Mode::Silent,
       L"\"" + kCommon + L"vc2005redist\\vcredist_x86.exe\"" + Nested2005(L"VCREDI~1.EXE")},
      {L"vc2008_sp1_redist", Mode::Interactive, kCommon + L"vc2008_sp1_redist\\vcredist_x86.exe /qb"},
      {L"vc2008_redist", Mode::Interactive, L"\"" + kCommon + L"vc2008_redist\\vcredist_x86.exe\" /qb"},
      {L"vc2010_x64_redist", Mode::Silent, L"\"" + kCommon + L"vc2010_X64_redist\\vcredist_x64.exe\" /q"},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7X64);
    EXPECT_EQ(Outcome(k.identifier, k.mode), Unable(k.commandLine)) << ToUtf8(k.identifier);
    EXPECT_EQ(Starts(m), std::vector<Text>{k.commandLine}) << ToUtf8(k.identifier);
  }
}

// --- Outcomes ---

enum class Judged { Success, Restart, DiskFull, Unable, Failed, Cancelled };

Text JudgedText(Judged judged, const Text& installer, std::uint32_t exitCode) {
  switch (judged) {
    case Judged::Success: return L"";
    case Judged::Restart: return kRestart;
    case Judged::DiskFull: return kDiskFull;
    case Judged::Unable: return Unable(installer);
    case Judged::Failed: return Failed(installer, static_cast<std::int32_t>(exitCode));
    case Judged::Cancelled: return Cancelled(installer);
  }
  return L"?";
}

// Rule A takes Windows Installer results, rule C counts restarts as success and knows
// cancelling; every text names the installer, not the command line.
TEST(VisualCppOutcomes, EachMemberJudgesExitCodesByItsRule) {
  using J = Judged;
  struct ExitCase {
    std::uint32_t exitCode;
    Judged aInteractive, aSilent, cInteractive, cSilent;
  } exitCases[] = {
      {0, J::Success, J::Success, J::Success, J::Success},
      {3010, J::Restart, J::Restart, J::Success, J::Success},
      {1641, J::Failed, J::Failed, J::Success, J::Success},
      {3011, J::Failed, J::Failed, J::Success, J::Success},
      {112, J::Failed, J::DiskFull, J::Failed, J::DiskFull},
      {1603, J::Unable, J::Unable, J::Failed, J::Failed},
      {1602, J::Failed, J::Failed, J::Cancelled, J::Cancelled},
      {0x8007042B, J::Failed, J::Failed, J::Cancelled, J::Cancelled},
      {0xC0000005, J::Failed, J::Failed, J::Failed, J::Failed},
  };
  const Text p = kPrerequisites;
  struct Case {
    const wchar_t* identifier;
    Text installer;
    Text program;  // what the exit code comes from
    bool ruleC;
  } cases[] = {
      {L"vc2005redist", p + L"vc2005redist\\vcredist_x86.exe", p + L"vc2005redist\\vcredist_x86.exe", false},
      {L"vc2005_sp1_redist", p + L"vc2005_sp1_redist\\vcredist_x86.exe", p + L"vc2005_sp1_redist\\vcredist_x86.exe",
       false},
      {L"vc2005_sp1_with_atl_fix_redist", p + L"vc2005_sp1_redist\\vcredist_x86.exe",
       p + L"vc2005_sp1_redist\\vcredist_x86.exe", false},
      {L"vc2005_x64_redist", p + L"vc2005_X64_redist\\vcredist_x64.exe", p + L"vc2005_X64_redist\\vcredist_x64.exe",
       true},
      {L"vc2008_redist", p + L"vc2008_redist\\vc_red.msi", L"msiexec.exe", false},
      {L"vc2008_sp1_redist", p + L"vc2008_sp1_redist\\vcredist_x86.exe", p + L"vc2008_sp1_redist\\vcredist_x86.exe",
       false},
      {L"vc2008_sp1_with_atl_fix_redist", p + L"vc2008_sp1_redist\\vcredist_x86.exe",
       p + L"vc2008_sp1_redist\\vcredist_x86.exe", false},
      {L"vc2008_sp1_redist_v9030729", p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe",
       p + L"vc2008_sp1_redist_V9030729\\vcredist_x86.exe", false},
      {L"vc2008_x64_redist", p + L"vc2008_X64_redist\\vcredist_x64.exe", p + L"vc2008_X64_redist\\vcredist_x64.exe",
       true},
      {L"vc2008_sp1_redist_x64_v9030729", p + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe",
       p + L"vc2008_sp1_redist_x64_V9030729\\vcredist_x64.exe", false},
      {L"vc2010_redist", p + L"vc2010_redist\\vcredist_x86.exe", p + L"vc2010_redist\\vcredist_x86.exe", false},
      {L"vc2010_x64_redist", p + L"vc2010_X64_redist\\vcredist_x64.exe", p + L"vc2010_X64_redist\\vcredist_x64.exe",
       true},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin7X64);
    m.WithInstaller(k.installer);
    for (const auto& e : exitCases) {
      m.WithProgram(k.program, Exiting(e.exitCode));
      Judged interactive = k.ruleC ? e.cInteractive : e.aInteractive;
      Judged silent = k.ruleC ? e.cSilent : e.aSilent;
      EXPECT_EQ(Outcome(k.identifier, Mode::Interactive), JudgedText(interactive, k.installer, e.exitCode))
          << ToUtf8(k.identifier) << " exit " << e.exitCode;
      EXPECT_EQ(Outcome(k.identifier, Mode::Silent), JudgedText(silent, k.installer, e.exitCode))
          << ToUtf8(k.identifier) << " silently, exit " << e.exitCode;
    }
  }
}

}  // namespace
