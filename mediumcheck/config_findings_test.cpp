// The configuration findings, one small inline medium per case: each mistake is named
// with its code and line, and the fix says what to write instead.
#include "config_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "inline_medium.h"
#include "os/sim/text.h"
#include "prereqlib/generic/search_mechanisms.h"

namespace {

// A row of the tables given to RunCases. The two text pointers are borrowed, so a string whose
// c_str() stands in a row must live until RunCases returns: a named local does, and so does a
// temporary built within the call's own expression.
struct Case {
  const char* name;
  const char* xml;
  // Compared as a whole vector, so codes, lines, number and order must all agree; {} states that
  // none of the codes looked at is reported.
  std::vector<std::string> expected;  // "code:line" of the findings of the codes looked at
  // The default "" is found at position 0 of whatever fix there is, so a row that leaves it out
  // asks nothing of the fix.
  const char* fix = "";               // a text the first of them has in its fix
};

// The findings of `codes` as "code:line", and the first one's fix.
std::vector<std::string> Keys(const std::vector<Finding>& findings, const std::vector<std::string>& codes,
                              std::string& firstFix) {
  // The keys keep the order of `findings`. `firstFix` is written only on a match, so without one
  // it keeps the caller's value.
  std::vector<std::string> keys;
  for (const auto& f : findings) {
    // Findings of other codes are dropped: a medium of one small file may well raise some that its
    // case is not about.
    if (std::find(codes.begin(), codes.end(), f.code) == codes.end()) continue;
    // An empty `keys` marks the first match, so this must come before the push_back below; after
    // it, no fix would ever be taken.
    if (keys.empty()) firstFix = f.fix;
    keys.push_back(f.code + ":" + std::to_string(f.line));
  }
  return keys;
}

// Checks each row twice: the keys of its findings against `expected`, then the first finding's fix
// for the wanted text. All rows of one call share `codes`, so a row also shows that none of the
// other codes there is raised for it.
void RunCases(const std::vector<Case>& cases, const std::vector<std::string>& codes,
              const std::string& file = "ruvuvara.xml") {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a medium of its own with this one file, so no finding can come from another
    // row's file.
    InlineMedium medium({{file, c.xml}});
    std::string fix;
    EXPECT_EQ(Keys(FindConfigurationProblems(medium.Folder()), codes, fix), c.expected);
    // With no finding `fix` is still empty, so a row that names a fix text fails here too, not
    // only at its keys.
    EXPECT_NE(fix.find(c.fix), std::string::npos) << fix;
  }
}

// Setup reads the xml file only through //Prerequisites... name tests, which match
// elements of that exact name in no namespace; below them, the readers' field tables.
TEST(ConfigFindings, WhatSetupNeverReadsOfTheXmlFileIsFoundAtItsLine) {
  // 100000 elements inside one another, each closed again, so that the depth alone sets this text
  // apart. It is built before the table because its row borrows c_str().
  std::string deep = "<Prerequisites>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</Prerequisites>";
  RunCases(
      {
          {"the root in another case",
           "<?xml version=\"1.0\"?>\n<prerequisites>\n"
           "  <Product><InstallationPath>p.msi</InstallationPath></Product>\n</prerequisites>\n",
           {"xml-nothing-read:2"}, "write <Prerequisites>"},
          {"the root of another name",
           "<Configuration>\n  <Product><InstallationPath>p.msi</InstallationPath></Product>\n"
           "  <Prerequisite><Name>R</Name></Prerequisite>\n</Configuration>\n",
           {"xml-nothing-read:1"}, "name the root element <Prerequisites>"},
          {"a namespace on the root",
           "<Prerequisites xmlns=\"urn:x\">\n  <Product><InstallationPath>p.msi</InstallationPath></Product>\n"
           "</Prerequisites>\n",
           {"xml-nothing-read:1"}, "remove the xmlns attribute"},
          {"a prefixed root",
           "<p:Prerequisites xmlns:p=\"urn:x\">\n  <Product/>\n</p:Prerequisites>\n", {"xml-nothing-read:1"},
           "without a prefix"},
          {"CommandArgument",
           "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n"
           "    <CommandArgument><Silent>/q</Silent></CommandArgument>\n  </Prerequisite>\n</Prerequisites>\n",
           {"unread-element:4"}, "write <CommandArguments>"},
          {"ServicePack in Version, whose reader reads ServiePack",
           "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n    <Version>\n"
           "      <Major>1</Major>\n      <ServicePack>2</ServicePack>\n    </Version>\n"
           "  </Prerequisite>\n</Prerequisites>\n",
           {"unread-element:6"}, "write <ServiePack>"},
          {"ExpectedVaule in a RegKey",
           "<Prerequisites>\n  <Prerequisite>\n    <RegKeys>\n      <RegKey>\n        <Root>HKEY_LOCAL_MACHINE</Root>\n"
           "        <ExpectedVaule>1</ExpectedVaule>\n      </RegKey>\n    </RegKeys>\n  </Prerequisite>\n"
           "</Prerequisites>\n",
           {"unread-element:6"}, "write <ExpectedValue>"},
          {"SerchMechanism",
           "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n    <SerchMechanism>REGISTRYCHECK</SerchMechanism>\n"
           "  </Prerequisite>\n</Prerequisites>\n",
           {"unread-element:4"}, "write <SearchMechanism>"},
          {"SHA256 in an Installer",
           "<Prerequisites>\n  <Prerequisite>\n    <Installers>\n      <Installer>\n        <Path>r.msi</Path>\n"
           "        <SHA256>00</SHA256>\n      </Installer>\n    </Installers>\n  </Prerequisite>\n</Prerequisites>\n",
           {"unread-element:6"}, "write <Sha256>"},
          {"a misspelt product setting",
           "<Prerequisites>\n  <Product>\n    <InstalationPath>p.msi</InstalationPath>\n  </Product>\n"
           "</Prerequisites>\n",
           {"unread-element:3"}, "write <InstallationPath>"},
          {"a misspelt Prerequisite",
           "<Prerequisites>\n  <Prerequisit>\n    <Name>R</Name>\n  </Prerequisit>\n</Prerequisites>\n",
           {"unread-element:2"}, "write <Prerequisite>"},
          {"a namespace on one Prerequisite",
           "<Prerequisites>\n  <Prerequisite xmlns=\"urn:x\">\n    <Name>R</Name>\n  </Prerequisite>\n"
           "</Prerequisites>\n",
           {"unread-element:2"}, "remove the xmlns attribute"},
          {"a service pack in the product's systems, which compare major and minor only",
           "<Prerequisites>\n  <SupportedOperatingSystems>\n    <OperatingSystem>\n      <MajorVersion>6</MajorVersion>\n"
           "      <ServicePackMajor>1</ServicePackMajor>\n    </OperatingSystem>\n  </SupportedOperatingSystems>\n"
           "</Prerequisites>\n",
           {"unread-element:5"}, "remove it"},
          {"an element far from every name read there",
           "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n    <Vendor>V</Vendor>\n  </Prerequisite>\n"
           "</Prerequisites>\n",
           {"unread-element:4"}, "remove it"},
          {"an element inside a text field is part of its value",
           "<Prerequisites>\n  <Prerequisite>\n    <Name>R <b>bold</b></Name>\n  </Prerequisite>\n</Prerequisites>\n",
           {}},
          {"entries of any name, and lists of texts",
           "<Prerequisites>\n  <Prerequisite>\n    <Installers><Entry><Path>r.msi</Path></Entry></Installers>\n"
           "    <ProductCodes><Code>{1}</Code><Other/></ProductCodes>\n  </Prerequisite>\n</Prerequisites>\n",
           {}},
          {"prerequisites and settings below an element the readers pass through",
           "<Prerequisites>\n  <Group>\n    <Prerequisite><Name>R</Name></Prerequisite>\n  </Group>\n"
           "  <Product><Settings><DisplayName>P</DisplayName></Settings></Product>\n</Prerequisites>\n",
           {}},
          {"a file nested far too deep for the system's parser is not walked", deep.c_str(), {}},
          {"a Prerequisites element below another root",
           "<Configuration>\n  <Prerequisites>\n    <Product><DisplayName>P</DisplayName></Product>\n"
           "  </Prerequisites>\n</Configuration>\n",
           {}},
      },
      {"xml-nothing-read", "unread-element"});
}

// A prerequisite of one RegKey and one Installer, with `regKey`, `installer`, `more`
// inserted in them; it lists the systems WinXP and Win7.
std::string WithFields(const std::string& regKey, const std::string& installer, const std::string& more = "") {
  return "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n"
         "    <SupportedOperatingSystems><OperatingSystem><Name>WinXP</Name><MajorVersion>5</MajorVersion>"
         "<MinorVersion>1</MinorVersion><Condition>EQU</Condition></OperatingSystem><OperatingSystem><Name>Win7</Name>"
         "<MajorVersion>6</MajorVersion><MinorVersion>1</MinorVersion><Condition>EQU</Condition></OperatingSystem>"
         "</SupportedOperatingSystems>\n"
         "    <RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key>\n" + regKey +
         "</RegKey></RegKeys>\n    <Installers><Installer><Path>r.exe</Path>\n" + installer +
         "</Installer></Installers>\n" + more + "  </Prerequisite>\n</Prerequisites>\n";
}

// Values that setup reads otherwise than their author meant.
TEST(ConfigFindings, ValuesSetupReadsOtherwiseThanMeantAreFoundAtTheirLine) {
  const std::string blank = WithFields("", "<OperatingSystems>WinXP, Win7</OperatingSystems>");
  const std::string blankInKey = WithFields("<OperatingSystems>WinXP ,Win7</OperatingSystems>", "");
  // The same blank as in the first text, but without SupportedOperatingSystems there are no system
  // names for the list to be matched against, so no finding is expected.
  const std::string noList = "<Prerequisites><Prerequisite><Name>R</Name><Installers><Installer><Path>r.exe</Path>"
                             "<OperatingSystems>WinXP, Win7</OperatingSystems></Installer></Installers></Prerequisite>"
                             "</Prerequisites>";
  const std::string skip = WithFields("", "", "<Option><SkipInSilentMode>true</SkipInSilentMode></Option>\n");
  // The counterpart of `skip`: neither text is 1, but "false" already has the effect its author
  // wanted, so only "true" is a finding.
  const std::string skipOff = WithFields("", "", "<Option><SkipInSilentMode>false</SkipInSilentMode></Option>\n");
  const std::string noRestart =
      WithFields("", "", "<CommandArguments><Silent>/q /NoRestart</Silent><Normal>/norestart</Normal></CommandArguments>\n");
  // This text and the next differ in Type alone, so the pair shows that the finding hangs on
  // REG_DWORD and not on the dots or on GEQ.
  const std::string dotted = WithFields("<Type>REG_DWORD</Type><ValueName>V</ValueName><ExpectedValue>4.5</ExpectedValue>"
                                        "<Condition>GEQ</Condition>\n", "");
  const std::string dottedText = WithFields("<Type>REG_SZ</Type><ValueName>V</ValueName><ExpectedValue>4.5</ExpectedValue>"
                                            "<Condition>GEQ</Condition>\n", "");
  // The rows point into the strings above, which outlive the call. The four codes are looked at
  // together, so the /NoRestart row, for one, also fails if its text raises option-not-one.
  RunCases(
      {
          {"a blank after a comma in an installer's OperatingSystems", blank.c_str(), {"blank-in-list:8"},
           "\"WinXP,Win7\""},
          {"a blank before a comma in a RegKey's OperatingSystems", blankInKey.c_str(), {"blank-in-list:6"},
           "\"WinXP,Win7\""},
          {"blanks where no systems list is given: every name fits", noList.c_str(), {}},
          {"SkipInSilentMode written true", skip.c_str(), {"option-not-one:9"}, "write 1"},
          {"SkipInSilentMode written false, which is off as meant", skipOff.c_str(), {}},
          {"/NoRestart in another case", noRestart.c_str(), {"norestart-case:9"}, "\"/q /norestart\""},
          {"a REG_DWORD against a dotted ExpectedValue", dotted.c_str(), {"dword-dotted:6"}, "without dots"},
          {"a REG_SZ against a dotted ExpectedValue, compared part by part", dottedText.c_str(), {}},
      },
      {"blank-in-list", "option-not-one", "norestart-case", "dword-dotted"});
}

// An ini identifier that matches a built-in one by its beginning only.
TEST(ConfigFindings, AnIniIdentifierThatMatchesByPrefixIsFound) {
  RunCases(
      {
          {"JRE 1.6", "[Prerequisites]\n1=JRE 1.6\n", {"jre-version:2"}, "\"jre1.6\""},
          {"jre-1.6.0", "[Prerequisites]\n1=jre-1.6.0\n", {"jre-version:2"}, "\"jre1.6\""},
          {"jre1.6.0_20, as meant", "[Prerequisites]\n1=jre1.6.0_20\n", {}},
          {"jre1.5", "[Prerequisites]\n1=jre1.5\n", {}},
      },
      {"jre-version"}, "ruvuvara.ini");
}

// When several known names are equally near a misspelt one, the fix names them all.
TEST(ConfigFindings, EquallyNearNamesAreAllNamed) {
  // One changed digit turns dotnet30 into each of the three: 3 to 2, 0 to 5, or 3 to 4. The text
  // looked for also fixes their order and the "or" before the last.
  RunCases({{"an identifier one edit from three", "[Prerequisites]\n1=dotnet30\n", {"unknown-identifier:2"},
             "\"dotnet20\", \"dotnet35\" or \"dotnet40\""}},
           {"unknown-identifier"}, "ruvuvara.ini");
  // Both names end in the text's own tail, so the distance lies in front: UPGRA against O before
  // DECODECHECK, and PRODUCT against ODE before CODECHECK, are five edits each. Looking at
  // unread-element too shows that the SearchMechanism element itself is accepted.
  RunCases({{"a mechanism five edits from two", "<Prerequisites><Prerequisite><Name>R</Name>"
             "<SearchMechanism>ODECODECHECK</SearchMechanism></Prerequisite></Prerequisites>",
             {"unknown-search-mechanism:1"}, "write \"UPGRADECODECHECK\" or \"PRODUCTCODECHECK\""}},
           {"unknown-search-mechanism", "unread-element"});
}

// Every keyword setup's dispatcher runs a check for is one the checker knows: the
// keywords come from the dispatcher's own table.
TEST(ConfigFindings, EveryKeywordTheDispatcherKnowsIsKnownHere) {
  // A keyword added to the table is tested here without a change to this test, and fails until the
  // checker knows it.
  for (const auto& row : SearchMechanisms()) {
    const std::string keyword = os::sim::ToUtf8(row.keyword);
    SCOPED_TRACE(keyword);
    InlineMedium medium({{"ruvuvara.xml", "<Prerequisites><Prerequisite><Name>R</Name><SearchMechanism>" + keyword +
                                              "</SearchMechanism></Prerequisite></Prerequisites>"}});
    std::string fix;
    // Only this code counts: the prerequisite has nothing but a name and a mechanism, and other
    // findings about it do not matter here.
    EXPECT_EQ(Keys(FindConfigurationProblems(medium.Folder()), {"unknown-search-mechanism"}, fix),
              std::vector<std::string>{});
  }
}

// The file is decoded as the simulated machine's parser decodes it: a name of a
// character set that the parser does not know refuses the file, as MSXML does.
TEST(ConfigFindings, AnEncodingNameTheParserDoesNotKnowIsFound) {
  const std::string body = "\n<Prerequisites><Product><DisplayName>P</DisplayName></Product></Prerequisites>";
  // The joined strings are temporaries that last until the whole RunCases statement ends, so their
  // c_str() stays valid throughout. With malformed-xml looked at as well, an unknown name must
  // give the encoding finding alone, and windows-1252 must give neither.
  RunCases({{"latin1", ("<?xml version=\"1.0\" encoding=\"latin1\"?>" + body).c_str(), {"encoding:1"}, "iso-8859-1"},
            {"cp1252", ("<?xml version=\"1.0\" encoding=\"cp1252\"?>" + body).c_str(), {"encoding:1"}, "windows-1252"},
            {"windows-1252", ("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body).c_str(), {}, ""}},
           {"encoding", "malformed-xml"});
}

// Setup reads ruvuvara.ini and ruvuvara.xml beside itself, and without them the files
// named after its own program: the check takes the configuration of the medium's setup
// program, Setup.exe or else a program that a configuration file is named after.
TEST(ConfigFindings, TheConfigurationIsTheOneTheMediumsSetupProgramReads) {
  // Names are expected in the spelling the medium has, such as "install.Ini", except for the
  // "Setup.exe" given when no program qualifies. The ini and the xml file are expected separately,
  // as one may be ruvuvara's and the other the program's.
  const struct {
    const char* name;
    std::vector<std::string> files;  // of the top folder, each empty
    std::string program, ini, xml;   // the names taken; "" for no configuration file
  } cases[] = {
      {"ruvuvara.ini beside Setup.exe", {"Setup.exe", "ruvuvara.ini"}, "Setup.exe", "ruvuvara.ini", ""},
      {"a renamed setup with its own xml file", {"Install.exe", "Install.xml"}, "Install.exe", "", "Install.xml"},
      {"names in any case", {"INSTALL.EXE", "install.Ini"}, "INSTALL.EXE", "install.Ini", ""},
      {"blanks and dots in the name", {"My.Setup 2.exe", "My.Setup 2.xml"}, "My.Setup 2.exe", "", "My.Setup 2.xml"},
      {"Setup.exe first: it reads Setup.xml", {"Setup.exe", "Install.exe", "Install.xml"}, "Setup.exe", "", ""},
      {"Setup.exe first, in any case", {"SETUP.EXE", "setup.XML", "Install.exe", "Install.xml"}, "SETUP.EXE", "",
       "setup.XML"},
      {"ruvuvara.ini, and the xml file named after the program", {"ruvuvara.ini", "Install.exe", "Install.xml"},
       "Install.exe", "ruvuvara.ini", "Install.xml"},
      {"of two renamed programs the first by name ignoring case", {"b.exe", "b.ini", "C.exe", "c.ini", "a.exe", "A.xml"},
       "a.exe", "", "A.xml"},
      {"a program no configuration is named after", {"Tool.exe", "ruvuvara.xml"}, "Setup.exe", "", "ruvuvara.xml"},
      // Without a program the runs start a stand-in Setup.exe, which reads Setup.xml.
      {"Setup.xml without a program", {"Setup.xml"}, "Setup.exe", "", "Setup.xml"},
      {"a configuration named after a program the medium lacks", {"Install.xml"}, "Setup.exe", "", ""},
  };
  // The filename of an empty path is "", so a configuration that is not found compares equal to
  // the "" of its row.
  auto name = [](const std::filesystem::path& file) { return file.filename().string(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files;
    // Empty contents are enough, because the choice is expected to rest on the names alone.
    for (const auto& file : c.files) files[file] = "";
    InlineMedium medium(files);
    EXPECT_EQ(SetupProgramName(medium.Folder()), c.program);
    EXPECT_EQ(name(ConfigurationFile(medium.Folder(), "ini")), c.ini);
    EXPECT_EQ(name(ConfigurationFile(medium.Folder(), "xml")), c.xml);
  }
}

}  // namespace
