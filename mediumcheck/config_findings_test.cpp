// The configuration findings, one small inline medium per case: each mistake is named
// with its code and line, and the fix says what to write instead.
#include "config_findings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A medium holding `files` (name to content) in a fresh folder.
fs::path Medium(const std::map<std::string, std::string>& files) {
  static int count = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("config-findings-test-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, content] : files) std::ofstream(dir / name, std::ios::binary) << content;
  return dir;
}

struct Case {
  const char* name;
  const char* xml;
  std::vector<std::string> expected;  // "code:line" of the findings of the codes looked at
  const char* fix = "";               // a text the first of them has in its fix
};

// The findings of `codes` as "code:line", and the first one's fix.
std::vector<std::string> Keys(const std::vector<Finding>& findings, const std::vector<std::string>& codes,
                              std::string& firstFix) {
  std::vector<std::string> keys;
  for (const auto& f : findings) {
    if (std::find(codes.begin(), codes.end(), f.code) == codes.end()) continue;
    if (keys.empty()) firstFix = f.fix;
    keys.push_back(f.code + ":" + std::to_string(f.line));
  }
  return keys;
}

void RunCases(const std::vector<Case>& cases, const std::vector<std::string>& codes) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path medium = Medium({{"ruvuvara.xml", c.xml}});
    std::string fix;
    EXPECT_EQ(Keys(FindConfigurationProblems(medium), codes, fix), c.expected);
    EXPECT_NE(fix.find(c.fix), std::string::npos) << fix;
    fs::remove_all(medium);
  }
}

// Setup reads the xml file only through //Prerequisites... name tests, which match
// elements of that exact name in no namespace; below them, the readers' field tables.
TEST(ConfigFindings, WhatSetupNeverReadsOfTheXmlFileIsFoundAtItsLine) {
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
          {"a Prerequisites element below another root",
           "<Configuration>\n  <Prerequisites>\n    <Product><DisplayName>P</DisplayName></Product>\n"
           "  </Prerequisites>\n</Configuration>\n",
           {}},
      },
      {"xml-nothing-read", "unread-element"});
}

}  // namespace
