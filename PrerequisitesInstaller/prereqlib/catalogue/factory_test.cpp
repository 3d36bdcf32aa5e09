#include "prereqlib/catalogue/factory.h"

#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>

#include "prereqlib/catalogue/applications.h"
#include "prereqlib/catalogue/dotnet_framework.h"
#include "prereqlib/catalogue/visual_cpp_runtimes.h"
#include "prereqlib/catalogue/windows_components.h"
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

TEST(CreatePrerequisite, ClassesFollowTheTableOrderAndItsPrefixRules) {
  TestMachine m;
  struct Case {
    const wchar_t* identifier;
    const std::type_info& type;
  } cases[] = {
      {L"msxml6", typeid(CMSXML6Prerequisite)},     {L"MsXml6", typeid(CMSXML6Prerequisite)},
      {L"msi31", typeid(CWindowsInstaller31Prerequisite)}, {L"msi45", typeid(CWindowsInstaller45Prerequisite)},
      {L"msxml3sp4", typeid(CMSXML3SP4Prerequisite)}, {L"mdac28", typeid(CMDAC28Prerequisite)},
      {L"wse20sp3", typeid(CWSE20SP3Prerequisite)},  {L"wse30", typeid(CWSE30Prerequisite)},
      {L"wscript_56_win2k", typeid(CWindowsScript56Prerequisite)}, {L"script_dbg", typeid(CScriptDebuggerPrerequisite)},
      {L"mstsc6_win2k3", typeid(CTSClient6forWin2K3Prerequisite)}, {L"iis_verification", typeid(CIISPrerequisite)},
      {L"uac", typeid(CUACPrerequisite)},
  };
  for (const auto& c : cases) {
    auto prerequisite = CreatePrerequisite(c.identifier);
    const CPrerequisite& member = *prerequisite;
    EXPECT_EQ(typeid(member), c.type) << c.identifier;
  }
  // Two requests give two independent objects.
  EXPECT_NE(CreatePrerequisite(L"uac").get(), CreatePrerequisite(L"uac").get());
  // Rows that share a class share their texts.
  EXPECT_EQ(CreatePrerequisite(L"vc2008_sp1_redist")->GetInfo().DisplayName,
            CreatePrerequisite(L"vc2008_sp1_with_atl_fix_redist")->GetInfo().DisplayName);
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

// Every identifier of the table, each spelt as a configuration names it.
const wchar_t* const kEveryIdentifier[] = {
    L"dotnet20downloadlink", L"dotnet11", L"dotnet20", L"wse20sp3", L"wse30", L"msi31", L"msxml3sp4", L"msxml6",
    L"vc2005redist", L"vc2005_sp1_redist", L"trellis91p1623", L"mdac28", L"devicecontrol", L"iis_verification",
    L"script_dbg", L"wscript_56_win2k", L"vc2008_redist", L"dotnet35", L"dotnet35_sp1", L"dotnet35_detect_only",
    L"sql_server_express_2k5", L"vs2008_shell_sp1_isolated_redist", L"msade2007", L"vc2005_sp1_with_atl_fix_redist",
    L"vc2008_sp1_with_atl_fix_redist", L"mstsc6_win2k3", L"vstor30", L"strawberry_perl_510", L"ostrasu",
    L"dotnet35_sp1_detect_only", L"sql_server_express_2k8", L"msi45", L"vmplayer", L"vix", L"dotnet40_detect_only",
    L"dotnet40", L"vc2010_redist", L"uac", L"vc2005_x64_redist", L"wicinstaller", L"jre1.6", L"vc2008_x64_redist",
    L"vc2008_sp1_redist_v9030729", L"vc2010_x64_redist", L"vc2008_sp1_redist", L"vc2008_sp1_redist_x64_v9030729",
};

TEST(CreatePrerequisite, EveryIdentifierYieldsAMemberThatAnswersOnADefaultMachine) {
  TestMachine m;
  EXPECT_EQ(std::size(kEveryIdentifier), 46u);
  for (const wchar_t* id : kEveryIdentifier) {
    auto prerequisite = CreatePrerequisite(id);
    EXPECT_NO_THROW(prerequisite->IsInstalled()) << id;
  }
}

TEST(CreatePrerequisite, EveryFamilyHasItsOwnClasses) {
  TestMachine m;
  struct Case {
    const wchar_t* identifier;
    const std::type_info& type;
  } cases[] = {
      {L"dotnet20downloadlink", typeid(CDotNetFramework20PrerequisiteDownloadLink)},
      {L"dotnet40", typeid(CDotNetFramework40Prerequisite)},
      {L"wicinstaller", typeid(WindowsImagingComponentPrerequisite)},
      {L"vc2005_sp1_with_atl_fix_redist", typeid(CVC2005SP1WithAtlFixRedistPrerequisite)},
      {L"vc2008_sp1_redist", typeid(CVC2008SP1WithAtlFixRedistPrerequisite)},
      {L"vc2008_sp1_with_atl_fix_redist", typeid(CVC2008SP1WithAtlFixRedistPrerequisite)},
      {L"vc2008_x64_redist_sp1", typeid(CVC2008Redistx64)},
      {L"vc2008_sp1_redist_x64_v9030729", typeid(VC2008SP1WithAtlFixRedistPrerequisiteX64V9030729)},
      {L"vc2010_x64_redist", typeid(VC2010Redistx64prerequisite)},
      {L"msade2007", typeid(CAccessDatabaseEngine2007Prerequsite)},
      {L"trellis91p1623", typeid(CTrellis91P1623PatchPrerequisite)},
      {L"jre", typeid(CJREPrerequisite)},
      {L"JRE1.6.0_20", typeid(CJREPrerequisite)},
  };
  for (const auto& c : cases) {
    auto prerequisite = CreatePrerequisite(c.identifier);
    const CPrerequisite& member = *prerequisite;
    EXPECT_EQ(typeid(member), c.type) << c.identifier;
  }
}

}  // namespace
