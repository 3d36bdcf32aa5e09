/*
 * Tests the detection checks, their dispatch by keyword, the expansion of environment names and
 * the rules on which systems a prerequisite applies to. The table-driven tests set up a simulated
 * MediaMachine for each row, fill a record and compare the answer of one function with the
 * expected one. Where the dispatch or a raised exception matters, the tests go through Detection,
 * whose text is "present", "missing" or the message of the exception. Rows are chosen so that a
 * wrong order of steps or a wrong field would change the answer.
 */
#include "prereqlib/generic/search_mechanisms.h"

#include "prereqlib/generic/applicability.h"
#include "prereqlib/generic/generic_test_support.h"

namespace {

using namespace generic_test;

// Related gives this code to the products and the upgrade code test gives it to the record; the
// two must agree for a product to be found.
const Text kUpgradeCode = L"{11111111-2222-3333-4444-555555555555}";

// A required version: Major, Minor, Build, HotFix, ServiePack.
CXmlVersionInfo V(const Text& major = L"", const Text& minor = L"", const Text& build = L"", const Text& hotFix = L"",
                  const Text& servicePack = L"") {
  // The record takes the service pack before the hot fix, while the parameters run the other way
  // round so that the first four follow the order of comparison. V(1, 2, 3, 5) therefore sets
  // HotFix to 5.
  return {major, minor, build, servicePack, hotFix};
}

// Installed unless a row says otherwise, and tied to kUpgradeCode, so CheckUpgradeCode can find it
// by that code and CheckProductCodes by its own.
os::sim::Product Related(const Text& code, const Text& version, std::int32_t state = os::kInstallStateDefault) {
  return {code, state, version, kUpgradeCode, L"Sample"};
}

// Rows cover the walk through the version parts. Required 02.9 against 2.8 passes the first pair
// as equal numbers and fails on 9 against 8. Required 9 against 1.2.3.4.5 is present because five
// parts are never compared. Required 9 against plain "1" is present too, which the walk can give
// only if SplitText reports no parts for a text without a dot.
TEST(UpgradeCodeCheck, ARelatedProductCountsWhenItsVersionIsAtLeastTheRequiredOne) {
  const Text a = L"{AAAAAAAA-0000-0000-0000-000000000001}";
  const Text b = L"{AAAAAAAA-0000-0000-0000-000000000002}";
  struct Case {
    CXmlVersionInfo required;
    std::vector<os::sim::Product> products;
    bool present;
  } cases[] = {
      {V(), {}, false},
      {V(L"1"), {}, false},
      {V(), {Related(a, L"0.1")}, true},
      {V(L"1", L"2", L"3"), {Related(a, L"1.2.3")}, true},
      {V(L"1", L"2", L"4"), {Related(a, L"1.2.3")}, false},
      {V(L"1"), {Related(a, L"2.0")}, true},
      // Parts of digits compare as numbers.
      {V(L"10"), {Related(a, L"9.0.0.0")}, false},
      {V(L"9"), {Related(a, L"10.0.0.0")}, true},
      {V(L"2", L"10"), {Related(a, L"2.9.0")}, false},
      {V(L"2", L"9"), {Related(a, L"2.10.0")}, true},
      {V(L"02", L"9"), {Related(a, L"2.8")}, false},
      // The first unequal part decides; an empty required part ends the walk.
      {V(L"1", L"5", L"0"), {Related(a, L"2.0.0")}, true},
      {V(L"1", L"", L"9"), {Related(a, L"1.0.2")}, true},
      // HotFix is the fourth part; ServiePack is not compared.
      {V(L"1", L"2", L"3", L"5"), {Related(a, L"1.2.3.4")}, false},
      {V(L"1", L"2", L"3", L"", L"9"), {Related(a, L"1.2.3.4")}, true},
      // Only as many parts as installed are compared; five and more, or none, count.
      {V(L"1", L"2", L"3"), {Related(a, L"1.2")}, true},
      {V(L"9"), {Related(a, L"1.2.3.4.5")}, true},
      {V(L"9"), {Related(a, L"1")}, true},
      // Any related product suffices; removed ones are not related any more.
      {V(L"3"), {Related(a, L"2.0"), Related(b, L"3.0")}, true},
      {V(L"3"), {Related(a, L"2.0"), Related(b, L"3.0", os::kInstallStateAbsent)}, false},
  };
  for (const auto& c : cases) {
    // A new machine for each row, so products of one row do not count in the next.
    MediaMachine m;
    for (const auto& product : c.products) m.WithProduct(product);
    CXmlPrerequisiteInfo info = Record(L"UPGRADECODECHECK");
    info.UpgradeCode = kUpgradeCode;
    info.Version = c.required;
    EXPECT_EQ(CheckUpgradeCode(info), c.present)
        << os::sim::ToUtf8(c.required.Major + L"." + c.required.Minor + L"." + c.required.Build) << " against "
        << (c.products.empty() ? "nothing" : os::sim::ToUtf8(c.products.front().version));
  }
  MediaMachine m;
  // The record has no upgrade code, so the check raises instead of answering missing.
  EXPECT_EQ(Detection(Record(L"UPGRADECODECHECK")), L"Upgrade code is not specified for the prerequisite Sample Runtime");
}

// The record lists a and b, leaves the third entry empty and puts c3 in the fourth. The scan stops
// at the gap, so an installed c3 goes unnoticed. The row with state 1 and the absent state shows
// that a known product is not enough: only the default state counts.
TEST(ProductCodeCheck, AnyListedProductInTheDefaultStateCounts) {
  const Text a = L"{AAAAAAAA-0000-0000-0000-000000000001}";
  const Text b = L"{AAAAAAAA-0000-0000-0000-000000000002}";
  const Text c3 = L"{AAAAAAAA-0000-0000-0000-000000000003}";
  struct Case {
    std::vector<os::sim::Product> products;
    bool present;
  } cases[] = {
      {{}, false},
      {{Related(b, L"1.0")}, true},
      {{Related(a, L"1.0", 1), Related(b, L"1.0", os::kInstallStateAbsent)}, false},
      {{Related(c3, L"1.0")}, false},  // listed after the first empty entry
  };
  for (const auto& c : cases) {
    MediaMachine m;
    for (const auto& product : c.products) m.WithProduct(product);
    CXmlPrerequisiteInfo info = Record(L"PRODUCTCODECHECK");
    info.ProductCodes.entries[0] = a;
    info.ProductCodes.entries[1] = b;
    info.ProductCodes.entries[3] = c3;
    EXPECT_EQ(CheckProductCodes(info), c.present) << c.products.size();
  }
  MediaMachine m;
  EXPECT_EQ(Detection(Record(L"PRODUCTCODECHECK")), L"Product codes are not specified for the prerequisite Sample Runtime");
}

// The rows show that names are looked up without regard to case, that a missing variable leaves
// nothing behind, and that "%%" is a pair around an empty name and vanishes. In C:\a%Sub%b%c the
// first two signs form a pair and give "bin", and the third has no partner, so it stays with the
// text after it.
TEST(FileVersionCheck, EnvironmentNamesAreExpandedLeftToRight) {
  MediaMachine m;
  m.WithEnvironment(L"SampleDir", L"C:\\Sample").WithEnvironment(L"Sub", L"bin");
  struct Case {
    const wchar_t* text;
    const wchar_t* expanded;
  } cases[] = {
      {L"%SAMPLEDIR%\\%Sub%\\x.dll", L"C:\\Sample\\bin\\x.dll"},
      {L"%Missing%C:\\x.dll", L"C:\\x.dll"},
      {L"C:\\100%\\x.dll", L"C:\\100%\\x.dll"},
      {L"C:\\a%Sub%b%c", L"C:\\abinb%c"},
      {L"%%x", L"x"},
      {L"no names", L"no names"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentNames(c.text), c.expanded) << os::sim::ToUtf8(c.text);
}

// The rows separate existence from version: a file without version data passes when nothing is
// required and fails once Major is given. An empty Build ends the comparison, so the 9 behind it
// is ignored. In the last row 1a must become a number no greater than 1 for the file to pass, and
// the final 9 is the service pack, which is not compared.
TEST(FileVersionCheck, TheFileMustExistAndHaveAtLeastTheRequiredVersion) {
  const Text file = L"C:\\Sample\\x.dll";
  struct Case {
    const wchar_t* fileVersion;  // nullptr: a file without version; L"": no file
    CXmlVersionInfo required;
    bool present;
  } cases[] = {
      {L"", V(), false},
      {nullptr, V(), true},
      {nullptr, V(L"1"), false},
      {L"1.2.3.4", V(L"1", L"2", L"3", L"4"), true},
      {L"1.2.3.4", V(L"1", L"2", L"3", L"5"), false},
      {L"1.2.3.4", V(L"1", L"3"), false},
      {L"1.2.3.4", V(L"1", L"1", L"9", L"9"), true},
      {L"1.2.3.4", V(L"2"), false},
      {L"1.2.3.4", V(L"0", L"9"), true},
      {L"1.2.3.4", V(L"1", L"2", L"", L"9"), true},
      {L"1.2.3.4", V(L"1", L"2", L"4"), false},
      {L"10.0.0.0", V(L"9", L"5"), true},
      {L"1.2.3.4", V(L"1a", L"2b", L"3", L"4", L"9"), true},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    // The null pointer must be ruled out before the text is looked at. An empty text matches
    // neither branch, so the file is not created.
    if (c.fileVersion == nullptr) {
      m.WithInstaller(file);
    } else if (*c.fileVersion) {
      m.WithFileVersion(file, c.fileVersion);
    }
    CXmlPrerequisiteInfo info = Record(L"FILEVERSIONCHECK");
    info.FilePath = file;
    info.Version = c.required;
    EXPECT_EQ(CheckFileVersion(info), c.present)
        << (c.fileVersion ? os::sim::ToUtf8(c.fileVersion) : "unversioned") << " against "
        << os::sim::ToUtf8(c.required.Major + L"." + c.required.Minor + L"." + c.required.Build + L"." + c.required.HotFix);
  }
}

// The rows vary the machine, the bitness of the process and the spelling of the folder, because
// the second look depends on IsNativeX64 and on an exact match of "System32".
TEST(FileVersionCheck, A32BitSystemFileIsFoundInSysWow64OnSixtyFourBitWindows) {
  struct Case {
    std::uint16_t architecture;
    bool process64;
    const wchar_t* filePath;
    bool present;
  } cases[] = {
      {os::kArchitectureAmd64, true, L"%windir%\\System32\\x.dll", true},
      {os::kArchitectureAmd64, false, L"%windir%\\System32\\x.dll", true},  // redirected there anyway
      {os::kArchitectureAmd64, true, L"%windir%\\system32\\x.dll", false},  // "System32" in exact case only
      {os::kArchitectureIa64, true, L"%windir%\\System32\\x.dll", false},
      {os::kArchitectureIntel, false, L"%windir%\\System32\\x.dll", false},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    m.WithEnvironment(L"windir", L"C:\\Windows");
    // The file exists under SysWOW64 alone, so "present" can come only from the second look or
    // from redirection, not from a copy in System32.
    m.WithFileVersion(L"C:\\Windows\\SysWOW64\\x.dll", L"2.0.0.0");
    m.WithArchitecture(c.architecture, c.process64);
    CXmlPrerequisiteInfo info = Record(L"FILEVERSIONCHECK");
    info.FilePath = c.filePath;
    EXPECT_EQ(CheckFileVersion(info), c.present) << os::sim::ToUtf8(c.filePath) << " arch " << c.architecture;
  }
  MediaMachine m;
  // The path exists but is a folder, and with no version required only the existence test can turn
  // it down.
  m.Files().CreateDirectory(L"C:\\Sample");
  CXmlPrerequisiteInfo info = Record(L"FILEVERSIONCHECK");
  info.FilePath = L"C:\\Sample";
  EXPECT_FALSE(CheckFileVersion(info)) << "a folder is no file";
}

// Each row sets the error for opening the thread's and the process's token, with 0 meaning that it
// opens. In "held by the thread" the process token is denied, so a needless fallback would show up
// as printed text. The rows with a denied token or an unknown name expect present together with a
// diagnostic text.
TEST(PrivilegeCheck, TheTokenMustHoldThePrivilegeAndDiagnosticsGoToStandardOutput) {
  const char* kMissing = "THIS PROCESS DOES NOT HAVE THE DEBUG PROGRAMS PRIVILEGE ENABLED\n";
  struct Case {
    const char* what;
    const wchar_t* privilege;
    std::vector<Text> held;
    std::uint32_t threadError, processError;
    bool present;
    std::string output;
  } cases[] = {
      {"held by the process", L"SeDebugPrivilege", {L"SeDebugPrivilege"}, os::kErrorNoToken, 0, true, ""},
      {"name in another case", L"sedebugprivilege", {L"SeDebugPrivilege"}, os::kErrorNoToken, 0, true, ""},
      {"not held", L"SeDebugPrivilege", {L"SeShutdownPrivilege"}, os::kErrorNoToken, 0, false, kMissing},
      {"held by the thread", L"SeBackupPrivilege", {L"SeBackupPrivilege"}, 0, os::kErrorAccessDenied, true, ""},
      {"unknown name", L"SeNoSuchPrivilege", {}, os::kErrorNoToken, 0, true, "LookupPrivilegeValue error: 1313\n"},
      {"thread token denied", L"SeDebugPrivilege", {}, os::kErrorAccessDenied, 0, true, "CAN'T GET THREAD TOKEN!!!\n"},
      {"process token denied", L"SeDebugPrivilege", {}, os::kErrorNoToken, os::kErrorAccessDenied, true,
       "CAN'T GET PROCESS TOKEN!!!\n"},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    m.tokenPrivileges = c.held;
    m.threadTokenError = c.threadError;
    m.processTokenError = c.processError;
    CXmlPrerequisiteInfo info = Record(L"PRIVILAGECHECK");
    info.Privileges.entries[0] = c.privilege;
    // In the "not held" row the token does hold this second privilege, so reading past the first
    // entry would wrongly give present.
    info.Privileges.entries[1] = L"SeShutdownPrivilege";  // only the first entry counts
    // Capturing starts just before the check and ends before the first comparison, so that the
    // compared text holds the output of the check and no message of the test itself.
    testing::internal::CaptureStdout();
    bool present = CheckPrivilege(info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
    EXPECT_EQ(present, c.present) << c.what;
  }
  MediaMachine m;
  EXPECT_EQ(Detection(Record(L"PRIVILAGECHECK")), L"Privilages are not specified for the prerequisite Sample Runtime");
}

// One record gathers data from the last choice to the first: file, registry, product code, upgrade
// code. Every addition turns the answer round, so a check taken in the wrong order would be
// noticed at that step.
TEST(SearchMechanism, TheDataDrivenKeywordsTakeTheFirstCheckWhoseDataIsPresent) {
  MediaMachine m;
  // The product is related to kUpgradeCode, not to the code that withUpgrade sets. The product
  // code check therefore finds it while the upgrade code check finds nothing.
  m.WithProduct(Related(L"{AAAAAAAA-0000-0000-0000-000000000001}", L"1.0"));
  m.WithInstaller(L"C:\\Sample\\x.dll");
  m.WithKey(os::Hive::LocalMachine, L"SOFTWARE\\Sample");
  // Each layer's data says "present" when checked; the layer above it says "missing".
  auto withUpgrade = [](CXmlPrerequisiteInfo& i) { i.UpgradeCode = L"{99999999-0000-0000-0000-000000000000}"; };
  auto withProducts = [](CXmlPrerequisiteInfo& i) { i.ProductCodes.entries[0] = L"{AAAAAAAA-0000-0000-0000-000000000001}"; };
  auto withKeys = [](CXmlPrerequisiteInfo& i) { i.RegKeys.entries[0] = {L"X", L"SOFTWARE\\Sample", L"", L"KEY", L"", L"", L""}; };
  auto withFile = [](CXmlPrerequisiteInfo& i) { i.FilePath = L"C:\\Sample\\x.dll"; };
  // The three keywords share one check in the table, so the same steps must hold for each of them.
  for (const wchar_t* keyword : {L"DETECTONLYCHECK", L"DETECTONLYCHECKANDCONTINUE", L"CUSTOMCHECK"}) {
    CXmlPrerequisiteInfo info = Record(keyword);
    // Without data these keywords answer missing, whereas the keywords of the upgrade code,
    // product code and privilege checks raise.
    EXPECT_EQ(Detection(info), L"missing") << "no data";
    withFile(info);
    EXPECT_EQ(Detection(info), L"present") << "file";
    withKeys(info);
    // This key was never created, so the registry check answers missing although the file is still
    // there; "present" would mean that the file check had been asked.
    info.RegKeys.entries[0].Key = L"SOFTWARE\\Other";
    EXPECT_EQ(Detection(info), L"missing") << "registry before file";
    withProducts(info);
    EXPECT_EQ(Detection(info), L"present") << "product codes before registry";
    withUpgrade(info);
    EXPECT_EQ(Detection(info), L"missing") << "upgrade code before product codes";
  }
  // Keywords are compared ignoring case; a text that is no keyword in any case raises.
  CXmlPrerequisiteInfo info = Record(L"detectOnlyCheckAndContinue");
  withProducts(info);
  EXPECT_EQ(Detection(info), L"present") << "mixed-case detect-only keyword";
  // The record still holds a product code but no registry keys, so this particular message proves
  // that the registry check ran.
  info.SearchMechanism = L"registrycheck";
  EXPECT_EQ(Detection(info), L"Registry keys are not specified for the prerequisite Sample Runtime")
      << "lower-case keyword names the registry check";
  // The product code would answer present, but an unknown keyword raises without falling back on
  // the data.
  info.SearchMechanism = L"REGCHECK";
  EXPECT_EQ(Detection(info), L"No search mechanism is defined for the prerequisite Sample Runtime");
}

// The three known texts are matched in exact case. Any other text in the rows, such as X64, amd64
// or the empty one, restricts nothing and fits all three machines.
TEST(Applicability, ArchitectureTextsFitTheirMachinesOnly) {
  struct Case {
    const wchar_t* osArch;
    bool x86, x64, ia64;
  } cases[] = {
      {L"x86", true, false, false}, {L"x64", false, true, false}, {L"ia64", false, false, true},
      {L"", true, true, true},      {L"X64", true, true, true},   {L"amd64", true, true, true},
  };
  for (const auto& c : cases) {
    for (auto [architecture, expected] : {std::pair{os::kArchitectureIntel, c.x86}, std::pair{os::kArchitectureAmd64, c.x64},
                                          std::pair{os::kArchitectureIa64, c.ia64}}) {
      MediaMachine m;
      m.WithArchitecture(architecture);
      EXPECT_EQ(MatchesArchitecture(c.osArch), expected) << os::sim::ToUtf8(c.osArch) << " on " << architecture;
    }
  }
}

// The entries hold a name that does not fit this system, a Win7 entry with version 6.2 that does
// not fit either, and a Win7 entry with 6.1 that does. A name matches when one of its entries
// describes the system, so a search that stopped at the first Win7 would fail.
TEST(Applicability, OperatingSystemNamesAndTheSupportedList) {
  MediaMachine m;  // Windows 7 SP1
  CXmlPrerequisiteInfo info = Record(L"FILEVERSIONCHECK");
  EXPECT_TRUE(MatchesOperatingSystemName(info, L"Anything")) << "no list: every name";
  EXPECT_TRUE(AppliesToThisSystem(info));
  info.SupportedOperatingSystems.entries[0] = {L"WinXP", L"5", L"1", L"", L"", L"", L"", L"EQU"};
  info.SupportedOperatingSystems.entries[1] = {L"Win7", L"6", L"2", L"", L"", L"", L"", L"EQU"};
  info.SupportedOperatingSystems.entries[2] = {L"Win7", L"6", L"1", L"", L"", L"", L"", L"EQU"};
  // WinXP is in the list, but its version 5.1 is not this system's; Vista below fails because no
  // entry bears that name.
  EXPECT_FALSE(MatchesOperatingSystemName(info, L"WinXP"));
  EXPECT_TRUE(MatchesOperatingSystemName(info, L"WIN7")) << "the second Win7 entry describes this system";
  EXPECT_FALSE(MatchesOperatingSystemName(info, L"Vista"));
  EXPECT_TRUE(MatchesAnyOperatingSystemName(info, L"WinXP,Win7"));
  EXPECT_FALSE(MatchesAnyOperatingSystemName(info, L"WinXP, Win7")) << "names are not trimmed";
  EXPECT_TRUE(AppliesToThisSystem(info));
  // With the second name gone, AppliesToThisSystem sees the WinXP entry alone and answers false,
  // while the lookup by name passes the gap and still reaches the third entry.
  info.SupportedOperatingSystems.entries[1].Name = L"";
  EXPECT_FALSE(AppliesToThisSystem(info)) << "the list ends at the first entry without a Name";
  EXPECT_TRUE(MatchesOperatingSystemName(info, L"Win7")) << "name lookup visits all entries";
}

// The mechanism text is no keyword, so reaching the dispatch raises. "present" therefore shows
// that architecture and system are judged before any check is looked up.
TEST(IsInstalled, APrerequisiteForAnotherArchitectureOrSystemIsNotNeeded) {
  MediaMachine m;  // 32-bit Windows 7 SP1
  CXmlPrerequisiteInfo info = Record(L"no such mechanism");
  info.OSArch = L"x64";
  EXPECT_EQ(Detection(info), L"present");
  // The architecture now fits and no systems are listed, so the dispatch is reached and raises.
  info.OSArch = L"x86";
  EXPECT_EQ(Detection(info), L"No search mechanism is defined for the prerequisite Sample Runtime");
  // A list that names another system alone makes the record inapplicable again, even though the
  // architecture still fits.
  info.SupportedOperatingSystems.entries[0] = {L"WinXP", L"5", L"1", L"", L"", L"", L"", L"EQU"};
  EXPECT_EQ(Detection(info), L"present");
}

}  // namespace
