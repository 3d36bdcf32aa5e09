#include "my_command_line_info.h"

#include <gtest/gtest.h>

#include <utility>

#include "framework/command_line_split.h"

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
      // Quoted as a parameter would be, so that it stays one.
      {"switch with a blank value", {{L"v=a b", true}}, L" /v=\"a b\"", true, false},
      {"switch with a blank", {{L"x y", true}}, L" \"/x y\"", true, false},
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

// /norestart in any case, as a whole switch, leaves restarts to whoever started setup;
// it still reaches the product installer.
TEST(MyCommandLineInfo, NoRestart) {
  struct Case {
    const char* label;
    Param param;
    bool noRestart;
  };
  const Case cases[] = {
      {"lower case", {L"norestart", true}, true},
      {"mixed case", {L"NoRestart", true}, true},
      {"a plain parameter", {L"norestart", false}, false},
      {"part of a switch", {L"norestarts", true}, false},
      {"a property", {L"norestart=1", true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CMyCommandLineInfo info;
    info.ParseParameter(c.param.text, c.param.isSwitch, true);
    EXPECT_EQ(c.noRestart, info.m_bNoRestart);
    EXPECT_NE(os::Text::npos, info.m_strExtraArguments.find(c.param.text));
  }
}

// NAME=value goes on with the value quoted when it has a blank; a parameter whose name
// part would need quotes is quoted as a whole. Splitting the joined text gives each
// parameter back.
TEST(MyCommandLineInfo, ValuesWithBlanksAreQuoted) {
  CheckCases({
      {"blank in value", {{L"INSTALLDIR=C:\\Program Files\\Prod", false}}, L" INSTALLDIR=\"C:\\Program Files\\Prod\"",
       true, false},
      {"one-letter name", {{L"N=a b", false}}, L" N=\"a b\"", true, false},
      {"split at the first =", {{L"A=B=c d", false}}, L" A=\"B=c d\"", true, false},
      {"leading and later blank", {{L"NAME=  a", false}}, L" NAME=\"  a\"", true, false},
      {"only a leading blank", {{L"NAME= a", false}}, L" NAME=\" a\"", true, false},
      {"no blank", {{L"LOG=x", false}}, L" LOG=x", true, false},
      {"empty value", {{L"NAME=", false}}, L" NAME=", true, false},
      {"no name", {{L"=a b", false}}, L" \"=a b\"", true, false},
      {"no =", {{L"plain words", false}}, L" \"plain words\"", true, false},
      {"blank in the name", {{L"MY NAME=x", false}}, L" \"MY NAME=x\"", true, false},
      {"empty", {{L"", false}}, L" \"\"", true, false},
  });
}

// Backslashes before a quote are doubled and inner quotes escaped, so that a folder
// ending in a backslash does not swallow the parameters after it.
TEST(MyCommandLineInfo, BackslashesAndQuotesAreEscaped) {
  CheckCases({
      {"folder ending in a backslash", {{L"INSTALLDIR=C:\\Program Files\\Prod\\", false}, {L"s", true}},
       L" INSTALLDIR=\"C:\\Program Files\\Prod\\\\\" /s", false, false},
      {"inner quotes", {{L"NAME=a \"b\" c", false}}, L" NAME=\"a \\\"b\\\" c\"", true, false},
      {"backslash before an inner quote", {{L"NAME=a\\\"b", false}}, L" NAME=\"a\\\\\\\"b\"", true, false},
      {"quote without a blank", {{L"a\"b", false}}, L" \"a\\\"b\"", true, false},
      // Without a quote to follow, backslashes stay as they are.
      {"backslashes needing no quotes", {{L"PATH=C:\\a\\\\b\\", false}}, L" PATH=C:\\a\\\\b\\", true, false},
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
      {L"Setup.exe \"INSTALLDIR=C:\\Program Files\\Prod\\\\\" /s LOG=x",
       L" INSTALLDIR=\"C:\\Program Files\\Prod\\\\\" /s LOG=x", false, false},
      {L"Setup.exe \"NAME=a \\\"b\\\" c\"", L" NAME=\"a \\\"b\\\" c\"", true, false},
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

// Splitting "program" + the joined parameters gives back every parameter the user
// gave (a switch written with "/"), and parameters that needed no quotes are the same
// text in the joined line.
TEST(MyCommandLineInfo, SplittingTheJoinedParametersGivesThemBack) {
  const wchar_t* const lines[] = {
      L"Setup.exe \"INSTALLDIR=C:\\Program Files\\Prod\\\\\" /s LOG=x",
      L"Setup.exe \"NAME=a \\\"b\\\" c\" \"\" \"-x y\" a\\\\\\\"b c\\d\\ \"e\"\"f\" \"\\\\\\\\\"",
      L"Setup.exe \t\"=a b\" \" NAME=x\" NAME=\" a\" \"\"\"\" \\\"\\\" plain\\",
  };
  for (const wchar_t* line : lines) {
    SCOPED_TRACE(line);
    std::vector<Text> given = SplitCommandLine(line);
    given.erase(given.begin());
    CMyCommandLineInfo info;
    for (const Text& parameter : given) {
      bool isSwitch = !parameter.empty() && (parameter[0] == L'/' || parameter[0] == L'-');
      info.ParseParameter(isSwitch ? parameter.c_str() + 1 : parameter.c_str(), isSwitch, false);
    }
    std::vector<Text> expected;
    for (Text parameter : given) {
      if (!parameter.empty() && parameter[0] == L'-') parameter[0] = L'/';
      expected.push_back(parameter);
    }
    std::vector<Text> again = SplitCommandLine(L"p" + info.m_strExtraArguments);
    again.erase(again.begin());
    EXPECT_EQ(again, expected) << info.m_strExtraArguments;
    for (const Text& parameter : expected) {
      if (!NeedsQuotes(parameter)) EXPECT_NE(info.m_strExtraArguments.find(L" " + parameter), Text::npos) << parameter;
    }
  }
}

}  // namespace
