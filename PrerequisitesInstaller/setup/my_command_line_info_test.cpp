#include "my_command_line_info.h"

#include <gtest/gtest.h>

#include <utility>

#include "test_machine.h"

namespace {

using os::Text;

struct Param {
  const wchar_t* text;
  bool isSwitch;
};

struct InfoCase {
  const char* label;
  std::vector<Param> params;
  const wchar_t* extras;
  bool interactive;
  bool skipCheck;
};

void CheckCases(const std::vector<InfoCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CMyCommandLineInfo info;
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      info.ParseParameter(c.params[i].text, c.params[i].isSwitch, i + 1 == c.params.size());
    }
    EXPECT_EQ(c.extras, info.m_strExtraArguments);
    EXPECT_EQ(c.interactive, info.m_bInteractive);
    EXPECT_EQ(c.skipCheck, info.m_bSkipPrerequisitesCheck);
  }
}

TEST(MyCommandLineInfo, Switches) {
  CheckCases({
      {"s", {{L"s", true}}, L" /s", false, false},
      {"S", {{L"S", true}}, L" /S", false, false},
      {"silent", {{L"silent", true}}, L" /silent", true, false},
      {"quiet", {{L"quiet", true}}, L" /quiet", true, false},
      {"s as a plain parameter", {{L"s", false}}, L" s", true, false},
      {"switch with a blank value is not quoted", {{L"v=a b", true}}, L" /v=a b", true, false},
      {"several", {{L"InstallOnlyPrerequisite", true}, {L"s", true}}, L" /InstallOnlyPrerequisite /s", false, false},
  });
}

TEST(MyCommandLineInfo, SkipPrerequisitesCheck) {
  CheckCases({
      {"set", {{L"SKIP_PREREQUISITES_CHECK=1", false}}, L" SKIP_PREREQUISITES_CHECK=1", true, true},
      {"value 0", {{L"SKIP_PREREQUISITES_CHECK=0", false}}, L" SKIP_PREREQUISITES_CHECK=0", true, false},
      {"lower case", {{L"skip_prerequisites_check=1", false}}, L" skip_prerequisites_check=1", true, false},
      {"trailing blank", {{L"SKIP_PREREQUISITES_CHECK=1 ", false}}, L" SKIP_PREREQUISITES_CHECK=\"1 \"", true, false},
      {"as a switch", {{L"SKIP_PREREQUISITES_CHECK=1", true}}, L" /SKIP_PREREQUISITES_CHECK=1", true, false},
  });
}

// NAME=value goes on quoted when the value has a blank after its first character.
TEST(MyCommandLineInfo, ValuesWithBlanksAreQuoted) {
  CheckCases({
      {"blank in value", {{L"INSTALLDIR=C:\\Program Files\\Prod", false}}, L" INSTALLDIR=\"C:\\Program Files\\Prod\"",
       true, false},
      {"one-letter name", {{L"N=a b", false}}, L" N=\"a b\"", true, false},
      {"split at the first =", {{L"A=B=c d", false}}, L" A=\"B=c d\"", true, false},
      {"leading and later blank", {{L"NAME=  a", false}}, L" NAME=\"  a\"", true, false},
      {"only a leading blank", {{L"NAME= a", false}}, L" NAME= a", true, false},
      {"no blank", {{L"LOG=x", false}}, L" LOG=x", true, false},
      {"empty value", {{L"NAME=", false}}, L" NAME=", true, false},
      {"no name", {{L"=a b", false}}, L" =a b", true, false},
      {"no =", {{L"plain words", false}}, L" plain words", true, false},
  });
}

TEST(MyCommandLineInfo, ParametersAreJoinedInOrder) {
  CheckCases({
      {"none", {}, L"", true, false},
      {"typical",
       {{L"s", true}, {L"INSTALLDIR=C:\\Program Files\\Prod", false}, {L"InstallOnlyPrerequisite", true},
        {L"LOG=x", false}},
       L" /s INSTALLDIR=\"C:\\Program Files\\Prod\" /InstallOnlyPrerequisite LOG=x",
       false,
       false},
  });
}

class CommandLineApp : public CWinApp {
 public:
  bool InitInstance() override { return true; }
  using CWinApp::ParseCommandLine;
};

TEST(MyCommandLineInfo, FromTheProcessCommandLine) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* extras;
    bool interactive;
    bool skipCheck;
  } const cases[] = {
      {L"\"C:\\Media\\Setup.exe\" -s \"INSTALLDIR=C:\\Program Files\\Prod\" /InstallOnlyPrerequisite LOG=x "
       L"SKIP_PREREQUISITES_CHECK=1",
       L" /s INSTALLDIR=\"C:\\Program Files\\Prod\" /InstallOnlyPrerequisite LOG=x SKIP_PREREQUISITES_CHECK=1", false,
       true},
      {L"\"C:\\Media\\Setup.exe\"", L"", true, false},
      {L"", L"", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    TestMachine m;
    m.commandLine = c.commandLine;
    CMyCommandLineInfo info;
    CommandLineApp app;
    app.ParseCommandLine(info);
    EXPECT_EQ(c.extras, info.m_strExtraArguments);
    EXPECT_EQ(c.interactive, info.m_bInteractive);
    EXPECT_EQ(c.skipCheck, info.m_bSkipPrerequisitesCheck);
  }
}

}  // namespace
