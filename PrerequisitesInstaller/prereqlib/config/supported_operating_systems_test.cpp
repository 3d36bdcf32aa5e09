#include "prereqlib/config/supported_operating_systems.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

std::string List(const std::string& entries) {
  return "<Prerequisites><SupportedOperatingSystems>" + entries + "</SupportedOperatingSystems></Prerequisites>";
}

std::string Entry(const char* major, const char* minor, const char* condition) {
  return std::string("<OperatingSystem><Name>x</Name><MajorVersion>") + major + "</MajorVersion><MinorVersion>" + minor +
         "</MinorVersion><Condition>" + condition + "</Condition></OperatingSystem>";
}

TEST(SupportedOperatingSystems, AnyMatchingEntrySupportsTheSystemAndNoListSupportsAll) {
  struct Case {
    const char* what;
    std::optional<std::string> xml;  // nullopt: no ruvuvara.xml
    const char* release;
    bool supported;
  } cases[] = {
      {"no xml file", std::nullopt, "vista", true},
      {"no list", "<Prerequisites><Product/></Prerequisites>", "vista", true},
      {"6.1 GEQ on 7 SP1", List(Entry("6", "1", "GEQ")), "7-sp1", true},
      {"6.1 GEQ on Vista", List(Entry("6", "1", "GEQ")), "vista", false},
      {"second entry decides", List(Entry("5", "1", "EQU") + Entry("6", "0", "EQU")), "vista", true},
      {"lower-case condition", List(Entry("6", "0", "equ")), "vista", false},
      {"list inside Product",
       "<Prerequisites><Product><SupportedOperatingSystems>" + Entry("5", "0", "EQU") +
           "</SupportedOperatingSystems></Product></Prerequisites>",
       "vista", true},
      {"build only", List("<OperatingSystem><BuildNumber>7600</BuildNumber><Condition>GEQ</Condition></OperatingSystem>"),
       "7", true},
      {"entry without children", List("<OperatingSystem/>"), "7", false},
      {"malformed file", "<Prerequisites><SupportedOperatingSystems>", "vista", true},
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithWindows(c.release);
    if (c.xml) m.WithFile(L"C:\\Media\\ruvuvara.xml", *c.xml);
    EXPECT_EQ(IsOperatingSystemSupported(), c.supported) << c.what;
  }
}

TEST(SupportedOperatingSystems, EntriesBeyondTheTwentiethAreIgnored) {
  std::string entries;
  for (int i = 0; i < 20; ++i) entries += Entry("9", "9", "EQU");
  TestMachine m;
  m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithWindows("7");
  m.WithFile(L"C:\\Media\\ruvuvara.xml", List(entries + Entry("6", "1", "EQU")));
  EXPECT_FALSE(IsOperatingSystemSupported());
}

}  // namespace
