#include "prereqlib/catalogue/factory.h"

#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>
#include <variant>

#include "prereqlib/catalogue/applications.h"
#include "prereqlib/catalogue/dotnet_framework.h"
#include "prereqlib/catalogue/visual_cpp_runtimes.h"
#include "prereqlib/catalogue/windows_components.h"
#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

os::Text UnknownText(const os::Text& id) {
  return id + L" is not a recognized prerequisite used in ruvuvara.ini. Setup.exe will close now. Contact Ostra Support "
              L"for assistance.";
}

TEST(CreatePrerequisite, EveryIdentifierOfTheCatalogueYieldsAnObjectWithItsTexts) {
  TestMachine m;
  struct Case {
    const wchar_t* identifier;
    const wchar_t* displayName;
    const wchar_t* description;
  } cases[] = {
      {L"msxml6", L"Microsoft XML Core Services (MSXML) 6",
       L"Microsoft XML Core Services (MSXML) allows building high-performance XML-based applications that provide a high "
       L"degree of interoperability with other applications that adhere to the XML standard."},
      {L"WSE30", L"Microsoft WSE 3.0 Runtime",
       L"The Microsoft supported add-on to the Microsoft .NET Framework.  It provides a foundation for running "
       L"applications based on Web services specifications published by Microsoft and industry partners."},
      {L"ostrasu", L"Ostra Software Update 5",
       L"Ostra Update provides an easy and convenient way to keep your Ostra software programs up to date."},
      {L"mdac28", L"Microsoft Data Access Components 2.8 SP1", L"Microsoft Data Access Components 2.8 SP1"},
      {L"uac", L"User Access Control", L"User Access Control"},
      {L"msi45", L"Windows Installer 4.5", L"The Microsoft application installation and configuration service."},
      {L"vc2008_x64_redist_sp1", L"Microsoft Visual C++ 2008 X64 Redistributable Packages",
       L"The Microsoft Visual C++ 2008 Redistributable Package (x64) installs runtime components of Visual C++ Libraries "
       L"required to run 64-bit applications developed with Visual C++ on a computer that does not have Visual C++ 2008 "
       L"installed."},
      {L"DOTNET20", L".Net Framework 2.0",
       L"The Microsoft development and execution environment that allows different programming languages and libraries "
       L"to work together  to create Windows-based applications. "},
  };
  for (const auto& c : cases) {
    auto prerequisite = CreatePrerequisite(c.identifier);
    ASSERT_TRUE(prerequisite) << c.identifier;
    CPrerequisiteInfo info = prerequisite->GetInfo();
    EXPECT_EQ(info.DisplayName, c.displayName) << c.identifier;
    EXPECT_EQ(info.Description, c.description) << c.identifier;
    os::Text reason = L"unchanged";
    EXPECT_TRUE(prerequisite->CanInstall(reason));
    EXPECT_EQ(reason, L"unchanged");
  }
}

TEST(CreatePrerequisite, UnknownIdentifiersRaiseTheTextWithTheLowerCaseIdentifier) {
  TestMachine m;
  for (const wchar_t* id : {L" msxml6", L"", L"Unknown", L"xjre1.6", L"msxml6 "}) {
    try {
      CreatePrerequisite(id);
      ADD_FAILURE() << "created " << id;
    } catch (const CDescriptiveException& e) {
      os::Text lower = id;
      for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
      EXPECT_EQ(e.GetMessage(), UnknownText(lower));
    }
  }
}

TEST(CreatePrerequisite, JavaIdentifiersSetTheRequiredVersion) {
  TestMachine m;
  struct Case {
    const wchar_t* identifier;
    const wchar_t* version;
  } cases[] = {{L"JRE1.6", L"1.6"}, {L"jre1.6.0_20", L"1.6"}, {L"jre", L""}, {L"jre7", L"7"}};
  for (const auto& c : cases) {
    auto prerequisite = CreatePrerequisite(c.identifier);
    os::Text lower = c.identifier;
    for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
    EXPECT_EQ(RequiredJreVersion(), c.version);
    EXPECT_EQ(prerequisite->GetInfo().DisplayName, lower);
    EXPECT_EQ(prerequisite->GetInfo().Description, os::Text(L"JAVA Runtime Environment") + c.version);
  }
  CreatePrerequisite(L"jre1.5");
  CreatePrerequisite(L"msxml6");
  EXPECT_EQ(RequiredJreVersion(), L"1.5") << "only a Java identifier changes it";
}

// What the catalogue makes of each of its 46 identifiers: the member's class and its
// two texts, a string of the table (by number) or a fixed text. Identifiers are spelt
// in several cases; the Java and x64 Visual C++ rows match by prefix.
struct Expected {
  const wchar_t* identifier;
  const std::type_info& type;
  std::variant<std::uint32_t, const wchar_t*> displayName, description;
};

os::Text TextOf(const std::variant<std::uint32_t, const wchar_t*>& text) {
  if (const auto* fixed = std::get_if<const wchar_t*>(&text)) return *fixed;
  return os::UserInterface().LoadString(std::get<std::uint32_t>(text));
}

const wchar_t kWse30Name[] = L"Microsoft WSE 3.0 Runtime";
const wchar_t kWse30Description[] =
    L"The Microsoft supported add-on to the Microsoft .NET Framework.  It provides a foundation for running "
    L"applications based on Web services specifications published by Microsoft and industry partners.";

TEST(CreatePrerequisite, EveryIdentifierMakesItsOwnClassWithItsTwoTexts) {
  TestMachine m;
  const Expected cases[] = {
      {L"dotnet20downloadlink", typeid(CDotNetFramework20PrerequisiteDownloadLink), 3000u, 3001u},
      {L"DotNet11", typeid(CDotNetFramework11Prerequisite), 3020u, 3021u},
      {L"dotnet20", typeid(CDotNetFramework20Prerequisite), 3000u, 3001u},
      {L"wse20sp3", typeid(CWSE20SP3Prerequisite), 3012u, 3013u},
      {L"WSE30", typeid(CWSE30Prerequisite), kWse30Name, kWse30Description},
      {L"msi31", typeid(CWindowsInstaller31Prerequisite), 3002u, 3009u},
      {L"msxml3sp4", typeid(CMSXML3SP4Prerequisite), 3014u, 3015u},
      {L"MsXml6", typeid(CMSXML6Prerequisite), 3018u, 3019u},
      {L"vc2005redist", typeid(CVC2005RedistPrerequisite), 3016u, 3017u},
      {L"vc2005_sp1_redist", typeid(CVC2005SP1RedistPrerequisite), 3022u, 3023u},
      {L"trellis91p1623", typeid(CTrellis91P1623PatchPrerequisite), L"Trellis9.1 Patch 1623", L"Trellis9.1 Patch 1623"},
      {L"mdac28", typeid(CMDAC28Prerequisite), L"Microsoft Data Access Components 2.8 SP1",
       L"Microsoft Data Access Components 2.8 SP1"},
      {L"devicecontrol", typeid(CDeviceControlPrerequisite), L"Ostra Mobile Device Control",
       L"Ostra Mobile Device Control"},
      {L"iis_verification", typeid(CIISPrerequisite),
       L"Microsoft Internet Information Services (IIS) (should be installed separately)",
       L"Microsoft Internet Information Services (IIS) (should be installed separately)"},
      {L"script_dbg", typeid(CScriptDebuggerPrerequisite), 3026u, 3027u},
      {L"wscript_56_win2k", typeid(CWindowsScript56Prerequisite), 3024u, 3025u},
      {L"vc2008_redist", typeid(CVC2008RedistPrerequisite), 3028u, 3029u},
      {L"dotnet35", typeid(CDotNetFramework35Prerequisite), 3030u, 3031u},
      {L"dotnet35_sp1", typeid(CDotNetFramework35SP1Prerequisite), 3032u, 3033u},
      {L"dotnet35_detect_only", typeid(CDotNetFramework35DetectOnlyPrerequisite), 3030u, 3031u},
      {L"sql_server_express_2k5", typeid(CSQLServerExpress2K5Prerequisite), 3034u, 3035u},
      {L"vs2008_shell_sp1_isolated_redist", typeid(CVS2008ShellSP1IsolatedRedistPrerequisite), 3036u, 3037u},
      {L"msade2007", typeid(CAccessDatabaseEngine2007Prerequsite), 3042u, 3043u},
      {L"vc2005_sp1_with_atl_fix_redist", typeid(CVC2005SP1WithAtlFixRedistPrerequisite), 3022u, 3023u},
      {L"vc2008_sp1_with_atl_fix_redist", typeid(CVC2008SP1WithAtlFixRedistPrerequisite), 3038u, 3039u},
      {L"mstsc6_win2k3", typeid(CTSClient6forWin2K3Prerequisite), 3058u, 3059u},
      {L"vstor30", typeid(CVSTOR30Prerequisite), 3052u, 3053u},
      {L"strawberry_perl_510", typeid(CStrawberryPerl510Prerequisite), 3054u, 3055u},
      {L"OstraSU", typeid(COstraSU5Prerequisite), 3056u, 3057u},
      {L"dotnet35_sp1_detect_only", typeid(CDotNetFramework35SP1DetectOnlyPrerequisite), 3032u, 3033u},
      {L"sql_server_express_2k8", typeid(CSQLServerExpress2K8Prerequisite), 3044u, 3045u},
      {L"msi45", typeid(CWindowsInstaller45Prerequisite), 3050u, 3051u},
      {L"vmplayer", typeid(CVMwarePlayer30Prerequisite), 3046u, 3047u},
      {L"vix", typeid(CVIX18Prerequisite), 3060u, 3061u},
      {L"dotnet40_detect_only", typeid(CDotNetFramework40DetectOnlyPrerequisite), 3062u, 3063u},
      {L"dotnet40", typeid(CDotNetFramework40Prerequisite), 3062u, 3063u},
      {L"vc2010_redist", typeid(CVC2010RedistPrerequisite), 3064u, 3065u},
      {L"UAC", typeid(CUACPrerequisite), L"User Access Control", L"User Access Control"},
      {L"vc2005_x64_redist", typeid(CVC2005RedistX64Prerequisite), 3066u, 3067u},
      {L"wicinstaller", typeid(WindowsImagingComponentPrerequisite), 3068u, 3069u},
      {L"jre1.6", typeid(CJREPrerequisite), L"jre1.6", L"JAVA Runtime Environment1.6"},
      {L"vc2008_x64_redist_sp1", typeid(CVC2008Redistx64), 3071u, 3072u},
      {L"vc2008_sp1_redist_v9030729", typeid(VC2008SP1WithAtlFixRedistPrerequisiteV9030729), 3076u, 3077u},
      {L"vc2010_x64_redist", typeid(VC2010Redistx64prerequisite), 3078u, 3079u},
      {L"vc2008_sp1_redist", typeid(CVC2008SP1WithAtlFixRedistPrerequisite), 3038u, 3039u},
      {L"vc2008_sp1_redist_x64_v9030729", typeid(VC2008SP1WithAtlFixRedistPrerequisiteX64V9030729), 3076u, 3077u},
  };
  EXPECT_EQ(std::size(cases), 46u) << "one row for each identifier of the catalogue";
  for (const auto& c : cases) {
    auto prerequisite = CreatePrerequisite(c.identifier);
    ASSERT_TRUE(prerequisite) << c.identifier;
    const CPrerequisite& member = *prerequisite;
    EXPECT_EQ(typeid(member), c.type) << c.identifier;
    CPrerequisiteInfo info = prerequisite->GetInfo();
    EXPECT_EQ(info.DisplayName, TextOf(c.displayName)) << c.identifier;
    EXPECT_EQ(info.Description, TextOf(c.description)) << c.identifier;
    EXPECT_FALSE(info.DisplayName.empty()) << c.identifier << ": the string table has the text";
  }
}

}  // namespace
