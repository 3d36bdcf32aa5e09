// Which programs of the top folder the check takes for setup and the files shipped beside
// it, and what it says when one is missing. Names compare ignoring case, as on Windows.
#include "shipped_programs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config_findings.h"
#include "inline_medium.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::string> files;  // the top folder's files (empty content)
  std::string setup;               // the program taken for setup
  std::string xml;                 // ConfigurationFile(..., "xml")'s name; "" for none
  std::vector<std::string> found;  // "code file" of each finding
};

TEST(ShippedPrograms, SetupIsTheProgramTheConfigurationIsNamedAfterAndEachMissingFileIsFound) {
  const Case cases[] = {
      {"a complete medium", {"Setup.exe", "ruvuvara.xml", "Reqscan.dll", "Linkwait.bin"}, "Setup.exe", "ruvuvara.xml", {}},
      {"names in other cases", {"setup.EXE", "RUVUVARA.xml", "reqscan.DLL", "LINKWAIT.bin"}, "setup.EXE", "RUVUVARA.xml",
       {}},
      // Setup renamed reads the configuration named after it.
      {"setup renamed, with its own xml file", {"Install.exe", "Install.xml", "Reqscan.dll", "Linkwait.bin"},
       "Install.exe", "Install.xml", {}},
      {"setup renamed, with its own ini file", {"Install.exe", "install.INI", "Reqscan.dll", "Linkwait.bin"},
       "Install.exe", "", {}},
      // A program without a configuration of its name is not taken for setup.
      {"another program only", {"Tool.exe", "ruvuvara.xml", "Reqscan.dll", "Linkwait.bin"}, "Setup.exe", "ruvuvara.xml",
       {"setup-program-missing Setup.exe"}},
      {"Setup.xml without its program", {"Setup.xml"}, "Setup.exe", "Setup.xml",
       {"setup-program-missing Setup.exe", "shipped-file-missing Linkwait.bin", "shipped-file-missing Reqscan.dll"}},
      {"an empty folder", {}, "Setup.exe", "",
       {"setup-program-missing Setup.exe", "shipped-file-missing Linkwait.bin", "shipped-file-missing Reqscan.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> files;
    for (const auto& name : c.files) files[name] = "";
    InlineMedium medium(files);
    EXPECT_EQ(SetupProgramName(medium.Folder()), c.setup);
    EXPECT_EQ(ConfigurationFile(medium.Folder(), "xml").filename().string(), c.xml);
    std::vector<std::string> found;
    for (const auto& f : FindMissingShippedPrograms(medium.Folder())) {
      found.push_back(f.code + " " + f.file);
      EXPECT_FALSE(f.message.empty());
      EXPECT_FALSE(f.fix.empty());
    }
    EXPECT_EQ(found, c.found);
  }
}

// The message names the other programs of the top folder: one may be setup renamed, and
// the fix says how setup then finds its configuration.
TEST(ShippedPrograms, AMissingSetupNamesTheProgramsThatMayBeItRenamed) {
  InlineMedium medium({{"ruvuvara.ini", ""}, {"Install.exe", ""}, {"Reqscan.dll", ""}, {"Linkwait.bin", ""}});
  const auto findings = FindMissingShippedPrograms(medium.Folder());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, Severity::Error);
  EXPECT_NE(findings[0].message.find("Install.exe"), std::string::npos) << findings[0].message;
  EXPECT_NE(findings[0].fix.find("Install.ini"), std::string::npos) << findings[0].fix;
}

}  // namespace
