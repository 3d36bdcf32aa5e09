#include "prereqlib/catalogue/factory.h"

#include <gtest/gtest.h>

#include <typeinfo>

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
    EXPECT_EQ(typeid(*prerequisite), c.type) << c.identifier;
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

TEST(CreatePrerequisite, MembersNotInThisProgramSayClearlyThatTheyAreMissing) {
  TestMachine m;
  auto prerequisite = CreatePrerequisite(L"dotnet35");
  try {
    prerequisite->IsInstalled();
    FAIL();
  } catch (const CDescriptiveException& e) {
    EXPECT_NE(e.GetMessage().find(L"dotnet35"), os::Text::npos);
  }
  EXPECT_THROW(prerequisite->InstallSilently(), CDescriptiveException);
}

}  // namespace
