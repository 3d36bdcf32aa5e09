#include "prereqlib/lists/prerequisite_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "os/sim/text.h"
#include "prereqlib/catalogue/windows_components.h"
#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

using os::Text;

const Text kIni = L"C:\\Media\\ruvuvara.ini";
const Text kXml = L"C:\\Media\\ruvuvara.xml";
const Text kLog = L"C:\\Temp\\Setup.log";

class PrerequisiteListsTest : public testing::Test {
 protected:
  PrerequisiteListsTest() { m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe"); }

  void Xml(const std::string& body) { m.WithFile(kXml, "<?xml version=\"1.0\"?>\n<Prerequisites>" + body + "</Prerequisites>"); }

  std::size_t MessageBoxes() {
    std::size_t count = 0;
    for (const auto& entry : m.Journal()) count += entry["event"] == "messageBox" ? 1 : 0;
    return count;
  }

  // The record of the only prerequisite the xml file defines.
  CXmlPrerequisiteInfo OnlyRecord() {
    SilentPrerequisiteLists silent;
    ReadXmlPrerequisiteItems(kLog, silent);
    EXPECT_EQ(silent.m_xmlList.size(), 1u);
    return silent.m_xmlList.empty() ? CXmlPrerequisiteInfo{} : silent.m_xmlList.front()->GetInfo();
  }

  TestMachine m;
};

std::vector<std::string> Names(const XmlPrerequisiteList& list) {
  std::vector<std::string> names;
  for (const auto& p : list) names.push_back(os::sim::ToUtf8(p->GetInfo().Name));
  return names;
}

std::vector<std::string> DisplayNames(const PrerequisiteList& list) {
  std::vector<std::string> names;
  for (const auto& p : list) names.push_back(os::sim::ToUtf8(p->GetInfo().DisplayName));
  return names;
}

const char kMsxml6[] = "Microsoft XML Core Services (MSXML) 6";
const char kScriptDebugger[] = "Microsoft Script Debugger";

// The class of a listed member (through a reference, so that typeid has no side effect).
const std::type_info& TypeOf(const std::unique_ptr<CPrerequisite>& member) {
  const CPrerequisite& object = *member;
  return typeid(object);
}

TEST_F(PrerequisiteListsTest, IniEntriesKeepFileOrderAndOnlyTheirValueNamesThePrerequisite) {
  m.WithFile(kIni, "[Product]\nDisplayName=x\n[Prerequisites]\n2=msxml6\n1=script_dbg\nsame=MSXML6\nx=ms=xml=6\n");
  PrerequisiteLists lists;
  LoadIniPrerequisites(lists);
  ASSERT_EQ(lists.m_iniList.size(), 4u);
  EXPECT_EQ(TypeOf(lists.m_iniList[0]), typeid(CMSXML6Prerequisite));
  EXPECT_EQ(TypeOf(lists.m_iniList[1]), typeid(CScriptDebuggerPrerequisite));
  EXPECT_EQ(TypeOf(lists.m_iniList[2]), typeid(CMSXML6Prerequisite)) << "listed twice gives two objects";
  EXPECT_EQ(TypeOf(lists.m_iniList[3]), typeid(CMSXML6Prerequisite)) << "every further \"=\" is dropped";
  EXPECT_NE(lists.m_iniList[0].get(), lists.m_iniList[2].get());

  LoadIniPrerequisites(lists);
  EXPECT_EQ(lists.m_iniList.size(), 8u) << "a second read appends again";
}

TEST_F(PrerequisiteListsTest, AnUnknownOrEmptyIniEntryRaisesAndKeepsTheObjectsBeforeIt) {
  struct Case {
    const char* section;
    const wchar_t* identifier;
  } cases[] = {
      {"1=msxml6\na=b=c\n2=msxml6\n", L"bc"},
      {"1=msxml6\nno equals sign\n", L""},
      {"1=msxml6\nkey=\n", L""},
  };
  for (const auto& c : cases) {
    TestMachine fresh;
    fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    fresh.WithFile(kIni, std::string("[Prerequisites]\n") + c.section);
    PrerequisiteLists lists;
    try {
      LoadIniPrerequisites(lists);
      ADD_FAILURE() << c.section;
    } catch (const CDescriptiveException& e) {
      EXPECT_EQ(e.GetMessage(), Text(c.identifier) + L" is not a recognized prerequisite used in ruvuvara.ini. Setup.exe "
                                                     L"will close now. Contact Ostra Support for assistance.");
    }
    EXPECT_EQ(lists.m_iniList.size(), 1u) << c.section;
  }
}

TEST_F(PrerequisiteListsTest, ANoIniFileOrSectionGivesNoPrerequisites) {
  PrerequisiteLists lists;
  LoadIniPrerequisites(lists);
  m.WithFile(kIni, "[Product]\nDisplayName=x\n");
  PrerequisiteLists withoutSection;
  LoadIniPrerequisites(withoutSection);
  EXPECT_TRUE(lists.m_iniList.empty());
  EXPECT_TRUE(withoutSection.m_iniList.empty());
}

TEST_F(PrerequisiteListsTest, TheSilentReadersLogAndFillTheSilentLists) {
  m.WithFile(kIni, "[Prerequisites]\n1=script_dbg\n2=msxml6\n");
  SilentPrerequisiteLists silent;
  ReadPrerequisiteItems(kLog, silent);
  ReadXmlPrerequisiteItems(kLog, silent);
  EXPECT_EQ(DisplayNames(silent.m_iniList), (std::vector<std::string>{kScriptDebugger, kMsxml6}));
  EXPECT_TRUE(silent.m_xmlList.empty());

  // Visible, unlisted and hidden alike go to the one silent list, in document order.
  Xml("<Prerequisite><Name>A</Name><HideFromUser>true</HideFromUser></Prerequisite>"
      "<Prerequisite><Name>B</Name><DisplayInList>false</DisplayInList></Prerequisite>"
      "<Prerequisite><Name>C</Name></Prerequisite>");
  ReadXmlPrerequisiteItems(kLog, silent);
  EXPECT_EQ(Names(silent.m_xmlList), (std::vector<std::string>{"A", "B", "C"}));

  const std::string log = os::sim::ToUtf8(m.ReadUtf16Text(kLog));
  const char* lines[] = {
      "] ERROR: (ReadPrerequisiteItems) Reading prerequisite items from configuration ini\r\n",
      "] INFO: (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml\r\n",
      "] INFO: (ReadXmlPrerequisiteItems) Configuration xml file does not exists\r\n",
      "] INFO: (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml\r\n",
      "] INFO: (ReadXmlPrerequisiteItems) Configuration xml file exists\r\n",
  };
  std::size_t at = 0;
  for (const char* line : lines) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\nin:\n" << log;
    ++at;
  }
  EXPECT_EQ(MessageBoxes(), 0u) << "a missing xml file is never parsed";
}

TEST_F(PrerequisiteListsTest, DisplayInListDecidesBeforeHideFromUserAndBothIgnoreCase) {
  struct Case {
    const char* name;
    const char* elements;
    const char* list;
  } cases[] = {
      {"absent", "", "visible"},
      {"FALSE", "<DisplayInList>FALSE</DisplayInList>", "unlisted"},
      {"no-but-hidden", "<DisplayInList>no</DisplayInList><HideFromUser>true</HideFromUser>", "unlisted"},
      {"true-TRUE", "<DisplayInList>true</DisplayInList><HideFromUser>TRUE</HideFromUser>", "hidden"},
      {"empty-True", "<DisplayInList></DisplayInList><HideFromUser>True</HideFromUser>", "hidden"},
      {"blank-counts-as-empty", "<DisplayInList>  </DisplayInList>", "visible"},
      {"Trueish", "<DisplayInList>True </DisplayInList><HideFromUser>yes</HideFromUser>", "visible"},
      {"true-with-more", "<DisplayInList>truely</DisplayInList>", "unlisted"},
      {"later-wins", "<HideFromUser>true</HideFromUser><HideFromUser>false</HideFromUser>", "visible"},
  };
  std::string body;
  for (const auto& c : cases) body += std::string("<Prerequisite><Name>") + c.name + "</Name>" + c.elements + "</Prerequisite>";
  Xml(body);
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  std::vector<std::string> visible, unlisted, hidden;
  for (const auto& c : cases) {
    (std::string(c.list) == "visible" ? visible : std::string(c.list) == "unlisted" ? unlisted : hidden).push_back(c.name);
  }
  EXPECT_EQ(Names(lists.m_visibleXmlList), visible);
  EXPECT_EQ(Names(lists.m_unlistedXmlList), unlisted);
  EXPECT_EQ(Names(lists.m_hiddenXmlList), hidden);
}

TEST_F(PrerequisiteListsTest, OnlyElementsWithChildNodesBelowPrerequisitesDefineAPrerequisite) {
  m.WithFile(kXml, R"(<?xml version="1.0"?>
<Prerequisites>
  <Prerequisite/>
  <Prerequisite>   </Prerequisite>
  <Prerequisite><!-- only a comment --></Prerequisite>
  <Prerequisite>text only</Prerequisite>
  <Group><Deeper><Prerequisite><Name>nested</Name></Prerequisite></Deeper></Group>
  <prerequisite><Name>wrong case</Name></prerequisite>
</Prerequisites>
<!-- outside -->)");
  m.WithFile(L"C:\\Media\\other.xml", "<Prerequisites><Prerequisite><Name>other file</Name></Prerequisite></Prerequisites>");
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  // A comment or a text is a child node: such an element defines an empty prerequisite.
  EXPECT_EQ(Names(lists.m_visibleXmlList), (std::vector<std::string>{"", "", "nested"}));
  EXPECT_TRUE(lists.m_unlistedXmlList.empty());
  EXPECT_TRUE(lists.m_hiddenXmlList.empty());
}

TEST_F(PrerequisiteListsTest, EveryFieldIsReadFromItsElementByExactName) {
  Xml(R"(<Prerequisite>
  <Name> Tool </Name><Description>One\nTwo</Description><Message>m</Message><URL>http://x/</URL>
  <SearchMechanism>REGISTRYCHECK</SearchMechanism><UpgradeCode>{U}</UpgradeCode><OSArch>x64</OSArch>
  <VersionNT>601</VersionNT><FilePath>%windir%\a.dll</FilePath><DisplayInList>true</DisplayInList>
  <HideFromUser>false</HideFromUser><name>ignored</name><Unknown><Name>ignored</Name></Unknown>
  <Option><ShowWarningMessage>yes</ShowWarningMessage><Message>om</Message><Hide>h</Hide>
    <SkipInSilentMode>true</SkipInSilentMode><Extra>x</Extra></Option>
  <Version><Major>1</Major><Minor>2</Minor><Build>3</Build><ServicePack>9</ServicePack><HotFix>5</HotFix></Version>
  <CommandArguments><Silent>/q</Silent><Normal>/n</Normal></CommandArguments>
  <Privileges><P>SeDebugPrivilege</P><Q>SeBackupPrivilege</Q></Privileges>
  <RegKeys><RegKey><Root>HKLM</Root><Key>Software\X</Key><ValueName>V</ValueName><Type>REG_SZ</Type>
    <ExpectedValue>1</ExpectedValue><OperatingSystems>601</OperatingSystems><Condition>EQU</Condition></RegKey></RegKeys>
  <Installers><I><Path>a.exe</Path><LCID>1033</LCID><OperatingSystems>601</OperatingSystems><OSArch>x86</OSArch>
    <Parameter>/s</Parameter></I></Installers>
  <SupportedOperatingSystems><OS><Name>7</Name><MajorVersion>6</MajorVersion><MinorVersion>1</MinorVersion>
    <BuildNumber>7600</BuildNumber><ServicePackMajor>1</ServicePackMajor><ServicePackMinor>0</ServicePackMinor>
    <ProductType>1</ProductType><Condition>GEQ</Condition></OS></SupportedOperatingSystems>
</Prerequisite>)");
  CXmlPrerequisiteInfo r = OnlyRecord();
  EXPECT_EQ(r.Name, L"Tool");
  EXPECT_EQ(r.Description, L"One\\nTwo") << "expanded only where it is shown";
  EXPECT_EQ(r.Message, L"m");
  EXPECT_EQ(r.URL, L"http://x/");
  EXPECT_EQ(r.SearchMechanism, L"REGISTRYCHECK");
  EXPECT_EQ(r.UpgradeCode, L"{U}");
  EXPECT_EQ(r.OSArch, L"x64");
  EXPECT_EQ(r.VersionNT, L"601");
  EXPECT_EQ(r.FilePath, L"%windir%\\a.dll");
  EXPECT_EQ(r.DisplayInList, L"true");
  EXPECT_EQ(r.HideFromUser, L"false");
  EXPECT_EQ(r.Option.ShowWarningMessage, L"yes");
  EXPECT_EQ(r.Option.Message, L"om");
  EXPECT_EQ(r.Option.Hide, L"h");
  EXPECT_EQ(r.Option.SkipInSilentMode, L"true");
  EXPECT_EQ(r.Version.Major, L"1");
  EXPECT_EQ(r.Version.Minor, L"2");
  EXPECT_EQ(r.Version.Build, L"3");
  EXPECT_EQ(r.Version.ServiePack, L"") << "only the files' own spelling ServiePack fills it";
  EXPECT_EQ(r.Version.HotFix, L"5");
  EXPECT_EQ(r.CommandArguments.Silent, L"/q");
  EXPECT_EQ(r.CommandArguments.Normal, L"/n");
  EXPECT_EQ(r.Privileges[0], L"SeDebugPrivilege");
  EXPECT_EQ(r.Privileges[1], L"SeBackupPrivilege");
  EXPECT_EQ(r.Privileges[2], L"");
  const CXmlRegKeyInfo& key = r.RegKeys[0];
  EXPECT_EQ(key.Root + key.Key + key.ValueName + key.Type + key.ExpectedValue + key.OperatingSystems + key.Condition,
            L"HKLMSoftware\\XVREG_SZ1601EQU");
  const CXmlInstallerInfo& installer = r.Installers[0];
  EXPECT_EQ(installer.Path + installer.LCID + installer.OperatingSystems + installer.OSArch + installer.Parameter,
            L"a.exe1033601x86/s");
  const CXmlOperatingSystemInfo& os = r.SupportedOperatingSystems[0];
  EXPECT_EQ(os.Name + os.MajorVersion + os.MinorVersion + os.BuildNumber + os.ServicePackMajor + os.ServicePackMinor +
                os.ProductType + os.Condition,
            L"7617600101GEQ");
}

TEST_F(PrerequisiteListsTest, EveryChildNodeOfAListGroupUsesUpAnIndex) {
  Xml(R"(<Prerequisite><Name>n</Name>
  <ProductCodes><ProductCode>{A}</ProductCode><Other>{B}</Other><ProductCode>{C}</ProductCode></ProductCodes>
  <Privileges><P>first</P><!--note--><P>third</P></Privileges>
  <Installers><I><Path>one.exe</Path></I><!-- second --><I><Path>three.exe</Path></I>plain<I><Path>five.exe</Path></I></Installers>
  <RegKeys><K/><K><Root>HKCU</Root></K></RegKeys>
</Prerequisite>)");
  CXmlPrerequisiteInfo r = OnlyRecord();
  EXPECT_EQ(r.ProductCodes[0], L"{A}");
  EXPECT_EQ(r.ProductCodes[1], L"{B}") << "whatever the child's name";
  EXPECT_EQ(r.ProductCodes[2], L"{C}");
  for (std::size_t i = 3; i < 20; ++i) EXPECT_EQ(r.ProductCodes[i], L"") << i;
  EXPECT_EQ(r.Privileges[0], L"first");
  EXPECT_EQ(r.Privileges[2], L"third") << "the comment used up index 1";
  EXPECT_EQ(r.Installers[0].Path, L"one.exe");
  EXPECT_EQ(r.Installers[1].Path, L"") << "a comment leaves its entry empty";
  EXPECT_EQ(r.Installers[2].Path, L"three.exe");
  EXPECT_EQ(r.Installers[3].Path, L"") << "so does a text";
  EXPECT_EQ(r.Installers[4].Path, L"five.exe");
  EXPECT_EQ(r.RegKeys[0].Root, L"");
  EXPECT_EQ(r.RegKeys[1].Root, L"HKCU");
}

TEST_F(PrerequisiteListsTest, ARepeatedGroupRefillsFromIndexZeroAndARepeatedFieldKeepsTheLaterValue) {
  Xml(R"(<Prerequisite><Name>first</Name>
  <ProductCodes><C>{A}</C><C>{B}</C><C>{C}</C></ProductCodes>
  <Installers><I><Path>a.exe</Path><LCID>1033</LCID></I></Installers>
  <Version><Major>1</Major><Minor>2</Minor></Version>
  <ProductCodes><C>{X}</C></ProductCodes>
  <Installers><I><Path>x.exe</Path></I></Installers>
  <Version><Major>7</Major></Version>
  <Name>second</Name>
</Prerequisite>)");
  CXmlPrerequisiteInfo r = OnlyRecord();
  EXPECT_EQ(r.Name, L"second");
  EXPECT_EQ(r.ProductCodes[0], L"{X}");
  EXPECT_EQ(r.ProductCodes[1], L"{B}") << "entries the second group does not reach stay";
  EXPECT_EQ(r.ProductCodes[2], L"{C}");
  EXPECT_EQ(r.Installers[0].Path, L"x.exe");
  EXPECT_EQ(r.Installers[0].LCID, L"1033");
  EXPECT_EQ(r.Version.Major, L"7");
  EXPECT_EQ(r.Version.Minor, L"2");
}

// Groups with more children than their capacity keep the first ones; nothing beyond is
// stored (the sanitizer build would see a write outside the record).
TEST_F(PrerequisiteListsTest, ChildrenBeyondEveryCapacityAreNotStored) {
  auto repeat = [](const std::string& element, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(i);
      text += "<E><" + element + ">" + n + "</" + element + "></E>";
    }
    return text;
  };
  auto texts = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<E>" + std::to_string(i) + "</E>";
    return text;
  };
  Xml("<Prerequisite><Name>full</Name><ProductCodes>" + texts(21) + "</ProductCodes><Privileges>" + texts(1000) +
      "</Privileges><RegKeys>" + repeat("Root", 21) + "</RegKeys><Installers>" + repeat("Path", 31) +
      "</Installers><SupportedOperatingSystems>" + repeat("Name", 25) +
      "</SupportedOperatingSystems></Prerequisite><Prerequisite><Name>partial</Name><Installers>" +
      repeat("Path", 25) + "</Installers></Prerequisite>");
  SilentPrerequisiteLists silent;
  ReadXmlPrerequisiteItems(kLog, silent);
  ASSERT_EQ(silent.m_xmlList.size(), 2u);
  CXmlPrerequisiteInfo full = silent.m_xmlList[0]->GetInfo();
  EXPECT_EQ(full.ProductCodes[19], L"19");
  EXPECT_EQ(full.Privileges[19], L"19");
  EXPECT_EQ(full.RegKeys[19].Root, L"19");
  EXPECT_EQ(full.Installers[29].Path, L"29");
  EXPECT_EQ(full.SupportedOperatingSystems[19].Name, L"19");
  EXPECT_EQ(full.ProductCodes[20], L"") << "beyond the capacity reads empty";
  EXPECT_EQ(full.Installers[30].Path, L"");

  CXmlPrerequisiteInfo partial = silent.m_xmlList[1]->GetInfo();
  EXPECT_EQ(partial.Installers[24].Path, L"24");
  for (std::size_t i = 25; i < 30; ++i) EXPECT_EQ(partial.Installers[i].Path, L"") << i;
  EXPECT_EQ(partial.ProductCodes[0], L"") << "nothing leaks from the previous record";
}

TEST_F(PrerequisiteListsTest, BothFilesFillTheIniAndTheXmlListsWithoutMerging) {
  m.WithFile(kIni, "[Prerequisites]\n1=msxml6\n");
  Xml("<Prerequisite><Name>Microsoft XML Core Services (MSXML) 6</Name></Prerequisite>");
  PrerequisiteLists lists;
  EXPECT_EQ(lists.m_iniPath, kIni);
  EXPECT_EQ(lists.m_xmlPath, kXml);
  LoadIniPrerequisites(lists);
  LoadXmlPrerequisites(lists);
  EXPECT_EQ(DisplayNames(lists.m_iniList), std::vector<std::string>{kMsxml6});
  EXPECT_EQ(Names(lists.m_visibleXmlList), std::vector<std::string>{kMsxml6});
}

TEST_F(PrerequisiteListsTest, TheListsKeepThePathsOfTheirCreation) {
  PrerequisiteLists lists;  // neither file exists yet: the fallbacks, named after the program
  EXPECT_EQ(lists.m_xmlPath, L"C:\\Media\\Setup.xml");
  Xml("<Prerequisite><Name>late</Name></Prerequisite>");
  LoadXmlPrerequisites(lists);
  EXPECT_TRUE(lists.m_visibleXmlList.empty());
  EXPECT_EQ(MessageBoxes(), 0u);
}

TEST_F(PrerequisiteListsTest, AnUnreadableXmlFileIsReportedAndGivesEmptyLists) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string("\x00\xFF\xFEgarbage<<<&&\x01", 16)},
      {"not closed", "<Prerequisites><Prerequisite><Name>a</Name></Prerequisite>"},
      {"a document type with an entity",
       "<!DOCTYPE Prerequisites [<!ENTITY e \"x\">]><Prerequisites><Prerequisite><Name>&e;</Name></Prerequisite>"
       "</Prerequisites>"},
      {"an undeclared encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><Prerequisites/>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine fresh;
    fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithFile(kXml, c.bytes);
    PrerequisiteLists lists;
    LoadXmlPrerequisites(lists);
    SilentPrerequisiteLists silent;
    ReadXmlPrerequisiteItems(kLog, silent);
    EXPECT_TRUE(lists.m_visibleXmlList.empty() && lists.m_unlistedXmlList.empty() && lists.m_hiddenXmlList.empty());
    EXPECT_TRUE(silent.m_xmlList.empty());
    std::size_t boxes = 0;
    for (const auto& entry : fresh.Journal()) boxes += entry["event"] == "messageBox" ? 1 : 0;
    EXPECT_EQ(boxes, 2u) << "one format message per read";
  }
}

TEST_F(PrerequisiteListsTest, ADocumentNestedTooDeeplyIsRefusedNotFollowed) {
  const int depth = 30000;
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<d>";
  deep += "x";
  for (int i = 0; i < depth; ++i) deep += "</d>";
  Xml("<Prerequisite><Name>deep</Name><Description>" + deep + "</Description></Prerequisite>");
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  EXPECT_TRUE(lists.m_visibleXmlList.empty());
  EXPECT_EQ(MessageBoxes(), 1u);
}

TEST_F(PrerequisiteListsTest, TenThousandPrerequisitesAreAllReadInOrder) {
  const int count = 10000;
  std::string body;
  body.reserve(count * 120);
  for (int i = 0; i < count; ++i) {
    const char* placement = i % 3 == 0 ? "" : i % 3 == 1 ? "<DisplayInList>no</DisplayInList>" : "<HideFromUser>true</HideFromUser>";
    body += "<Prerequisite><Name>P" + std::to_string(i) + "</Name>" + placement +
            "<ProductCodes><C>{" + std::to_string(i) + "}</C></ProductCodes></Prerequisite>\n";
  }
  Xml(body);
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  ASSERT_EQ(lists.m_visibleXmlList.size(), 3334u);
  ASSERT_EQ(lists.m_unlistedXmlList.size(), 3333u);
  ASSERT_EQ(lists.m_hiddenXmlList.size(), 3333u);
  EXPECT_EQ(lists.m_visibleXmlList.front()->GetInfo().Name, L"P0");
  EXPECT_EQ(lists.m_visibleXmlList.back()->GetInfo().Name, L"P9999");
  EXPECT_EQ(lists.m_hiddenXmlList.back()->GetInfo().ProductCodes[0], L"{9998}");
  EXPECT_EQ(MessageBoxes(), 0u);
}

// Definitions the generic prerequisite cannot use are still read as they stand; asking
// them answers or raises the text to show, never anything else.
TEST_F(PrerequisiteListsTest, DefinitionsWithUnusableValuesAreReadAndAskedSafely) {
  Xml(R"(<Prerequisite><Name>no mechanism</Name><SearchMechanism></SearchMechanism></Prerequisite>
<Prerequisite><Name>bad registry</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism>
  <RegKeys><K><Root>HKEY_NOWHERE</Root><Key>Software\X</Key><ValueName>V</ValueName><Type>REG_FANCY</Type>
  <ExpectedValue>1</ExpectedValue><Condition>ABOUT</Condition></K></RegKeys></Prerequisite>
<Prerequisite><Name>bad version</Name><SearchMechanism>FILEVERSIONCHECK</SearchMechanism>
  <FilePath>C:\nothing\x.dll</FilePath><Version><Major>-1</Major><Minor>99999999999999999999</Minor></Version></Prerequisite>)");
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  ASSERT_EQ(Names(lists.m_visibleXmlList), (std::vector<std::string>{"no mechanism", "bad registry", "bad version"}));
  // The texts are kept as written, whatever they mean.
  const CXmlPrerequisiteInfo registry = lists.m_visibleXmlList[1]->GetInfo();
  EXPECT_EQ(registry.RegKeys[0].Root, L"HKEY_NOWHERE");
  EXPECT_EQ(registry.RegKeys[0].Type, L"REG_FANCY");
  EXPECT_EQ(registry.RegKeys[0].Condition, L"ABOUT");
  const CXmlPrerequisiteInfo version = lists.m_visibleXmlList[2]->GetInfo();
  EXPECT_EQ(version.Version.Major, L"-1");
  EXPECT_EQ(version.Version.Minor, L"99999999999999999999");
  // Asked, each gives its own answer: an empty mechanism is refused with its text; an
  // unknown type asks whether the key exists; a missing key or file counts as missing.
  try {
    lists.m_visibleXmlList[0]->IsInstalled();
    ADD_FAILURE() << "an empty mechanism was accepted";
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"No search mechanism is defined for the prerequisite no mechanism");
  }
  EXPECT_FALSE(lists.m_visibleXmlList[1]->IsInstalled()) << "no such key";
  EXPECT_FALSE(lists.m_visibleXmlList[2]->IsInstalled()) << "no such file";
  m.WithKey(os::Hive::LocalMachine, L"Software\\X");
  EXPECT_TRUE(lists.m_visibleXmlList[1]->IsInstalled()) << "the key exists";
}

// A member whose detection raises, as one does when the system cannot be asked.
class UndetectablePrerequisite : public CPrerequisite {
 public:
  UndetectablePrerequisite() : CPrerequisite(L"undetectable", L"") {}
  bool IsInstalled() override { throw CDescriptiveException(L"Unable to retrieve operating system information."); }
  void Install() override {}
  void InstallSilently() override {}
};

TEST_F(PrerequisiteListsTest, MissingIniPrerequisitesAreCollectedInListOrder) {
  m.WithFileVersion(m.SystemFolder() + L"\\msxml6.dll", L"6.30.7601.17514");
  m.WithFile(kIni, "[Prerequisites]\n1=script_dbg\n2=msxml6\n3=script_dbg\n4=script_dbg\n");
  PrerequisiteLists lists;
  LoadIniPrerequisites(lists);
  ASSERT_EQ(lists.m_iniList.size(), 4u);
  // A member whose detection fails, fourth in the list: what came before it stays.
  lists.m_iniList.insert(lists.m_iniList.begin() + 3, std::make_unique<UndetectablePrerequisite>());
  std::vector<CPrerequisiteInfo> missing = {{L"earlier", L""}};
  EXPECT_THROW(CollectMissingPrerequisites(lists, missing), CDescriptiveException);
  std::vector<std::string> names;
  for (const auto& info : missing) names.push_back(os::sim::ToUtf8(info.DisplayName));
  EXPECT_EQ(names, (std::vector<std::string>{"earlier", kScriptDebugger, kScriptDebugger}));
  EXPECT_EQ(lists.m_iniList.size(), 5u) << "collecting removes nothing";
}

// A definition whose presence the test decides.
class FakeXmlPrerequisite : public CXmlPrerequisite {
 public:
  FakeXmlPrerequisite(const wchar_t* name, bool installed) : installed_(installed) { info_.Name = name; }
  bool IsInstalled() override { return installed_; }
  void Install() override {}
  void InstallSilently() override {}
  void SetInfo(const CXmlPrerequisiteInfo& info) override { info_ = info; }
  CXmlPrerequisiteInfo GetInfo() const override { return info_; }

 private:
  bool installed_;
  CXmlPrerequisiteInfo info_;
};

TEST_F(PrerequisiteListsTest, MissingXmlPrerequisitesAreCollectedFromTheChosenListAsCopies) {
  PrerequisiteLists lists;
  lists.m_visibleXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"v1", false));
  lists.m_visibleXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"v2", true));
  lists.m_visibleXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"v3", false));
  lists.m_unlistedXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"u1", false));
  lists.m_hiddenXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"h1", true));
  lists.m_hiddenXmlList.push_back(std::make_unique<FakeXmlPrerequisite>(L"h2", false));

  MissingPrerequisiteLists missing;
  CollectMissingXmlPrerequisites(lists, XmlListKind::Visible, missing.m_visibleXmlList);
  CollectMissingXmlPrerequisites(lists, XmlListKind::Unlisted, missing.m_unlistedXmlList);
  CollectMissingXmlPrerequisites(lists, XmlListKind::Hidden, missing.m_hiddenXmlList);
  auto names = [](const std::vector<CXmlPrerequisiteInfo>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(os::sim::ToUtf8(r.Name));
    return out;
  };
  EXPECT_EQ(names(missing.m_visibleXmlList), (std::vector<std::string>{"v1", "v3"}));
  EXPECT_EQ(names(missing.m_unlistedXmlList), (std::vector<std::string>{"u1"}));
  EXPECT_EQ(names(missing.m_hiddenXmlList), (std::vector<std::string>{"h2"}));
  missing.m_visibleXmlList[0].Name = L"changed";
  EXPECT_EQ(lists.m_visibleXmlList[0]->GetInfo().Name, L"v1") << "the records are copies";
}

}  // namespace
