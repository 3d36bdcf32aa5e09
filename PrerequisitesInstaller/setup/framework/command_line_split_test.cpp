#include "framework/command_line_split.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

namespace {

using os::Text;
using testing::ElementsAreArray;

struct SplitCase {
  const wchar_t* line;
  std::vector<Text> args;
};

void CheckSplits(const std::vector<SplitCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_THAT(SplitCommandLine(c.line), ElementsAreArray(c.args));
  }
}

TEST(SplitCommandLine, ProgramName) {
  CheckSplits({
      {L"setup.exe", {L"setup.exe"}},
      {L"\"C:\\Program Files\\x.exe\"", {L"C:\\Program Files\\x.exe"}},
      {L"\"C:\\Program Files\\x.exe\" a", {L"C:\\Program Files\\x.exe", L"a"}},
      // A backslash does not escape the closing quote of the program name.
      {L"\"C:\\dir\\\" a", {L"C:\\dir\\", L"a"}},
      // Unquoted, it runs to the first blank, quotes included.
      {L"C:\\a\"b c", {L"C:\\a\"b", L"c"}},
      {L"setup.exe\t/s", {L"setup.exe", L"/s"}},
  });
}

TEST(SplitCommandLine, BlanksAndQuotes) {
  CheckSplits({
      {L"\"C:\\Program Files\\x.exe\" /s \"INSTALLDIR=C:\\Program Files\\Prod\" LOG=x",
       {L"C:\\Program Files\\x.exe", L"/s", L"INSTALLDIR=C:\\Program Files\\Prod", L"LOG=x"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\"b c\"d e", {L"p", L"ab cd", L"e"}},
      {L"p    a  b   ", {L"p", L"a", L"b"}},
      {L"p\ta\t \tb\t", {L"p", L"a", L"b"}},
      {L"p \"a\tb\"", {L"p", L"a\tb"}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p \"\"", {L"p", L""}},
      {L"p \"a b", {L"p", L"a b"}},  // an unclosed quote runs to the end
      {L"p ", {L"p"}},
  });
}

TEST(SplitCommandLine, Backslashes) {
  CheckSplits({
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},            // 3 and a quote: 1 and a literal quote
      {L"p a\\\"b c", {L"p", L"a\"b", L"c"}},          // 1 and a quote: a literal quote
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},          // 2 and a quote: 1, and the quote opens
      {L"p \\\\\\\\\"a b\"", {L"p", L"\\\\a b"}},      // 4 and a quote: 2, and the quote opens
      {L"p \"C:\\dir\\\\\" x", {L"p", L"C:\\dir\\", L"x"}},
      {L"p \"C:\\dir\\\" x", {L"p", L"C:\\dir\" x"}},  // the closing quote is escaped
      {L"p C:\\dir\\\\sub\\", {L"p", L"C:\\dir\\\\sub\\"}},  // not before a quote: literal
      {L"p \"C:\\Program Files\\\\\"", {L"p", L"C:\\Program Files\\"}},
  });
}

TEST(SplitCommandLine, DoubledQuotes) {
  CheckSplits({
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {L"p \\\"\"a b\"", {L"p", L"\"a b"}},  // escaped quote, then one that opens
  });
}

// Inside a quoted stretch "" is a literal quote and the stretch goes on.
// As CommandLineToArgvW does it: a doubled quote inside a quoted stretch gives one
// literal quote and ends the stretch (the C run-time's own splitting differs here).
TEST(SplitCommandLine, DoubledQuoteInsideQuotesEndsTheStretch) {
  CheckSplits({
      {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},
  });
}

// The quoted form of a parameter, and the splitting gives the parameter back from it
// (between other parameters, so that nothing runs over into its neighbours).
TEST(QuoteParameter, TheSplittingGivesEachParameterBack) {
  struct Case {
    Text parameter, quoted;
  } const cases[] = {
      {L"plain", L"plain"},
      {L"C:\\dir\\", L"C:\\dir\\"},  // backslashes without a quote to follow stay
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"", L"\"\""},
      {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
      {L"a \"b\" c", L"\"a \\\"b\\\" c\""},
      {L"a\"", L"\"a\\\"\""},
      {L"\"", L"\"\\\"\""},
      {L"\"\"", L"\"\\\"\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"a\\\\ b\\\\", L"\"a\\\\ b\\\\\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    EXPECT_EQ(QuoteParameter(c.parameter), c.quoted);
    EXPECT_THAT(SplitCommandLine(L"p x " + QuoteParameter(c.parameter) + L" y"),
                ElementsAreArray(std::vector<Text>{L"p", L"x", c.parameter, L"y"}));
  }
}

}  // namespace
