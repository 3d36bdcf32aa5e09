// The reports with texts of the medium in every place they appear: the text report shows
// control characters as visible escapes, the Markdown report lets no text of the medium
// make markup, and JSON keeps the texts as they are.
#include "report.h"
#include "report_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

// Results that carry `text` in every member a medium's files or runs can fill.
CheckResults ResultsWith(const std::string& text) {
  CheckResults results;
  results.medium = "medium" + text;
  results.findings.push_back({Severity::Error, "missing-installer", text, 3, text, text, text});
  results.findings.push_back({Severity::Warning, "link-out-of-medium", text, 0, "", text, text});
  results.hashesFile = "ruvuvara.xml";
  results.hashesWritten = {text};
  MachineRun run;
  run.id = "id" + text;
  run.title = text;
  run.group = text;
  run.ran = true;
  run.exitCode = 1603;
  run.exitMeaning = text;
  run.prerequisites = {{text, PrerequisiteState::Fails, text, "xml", text}};
  StartedCommand command;
  command.commandLine = text;
  command.result = text;
  run.commands = {command};
  run.product = command;
  run.restartAsked = true;
  run.resumeCommand = text;
  run.logMessages = {"ERROR: " + text};
  run.boxes = {text};
  results.runs = {run};
  MachineRun failed = run;
  failed.id = "failed";
  failed.ran = false;
  failed.problem = text;
  results.runs.push_back(failed);
  return results;
}

// Escape sequences, line breaks, a C1 control (CSI), a byte that is no UTF-8, and
// Markdown of every kind.
const std::string kHostile =
    "a\x1b[2K\r0 error(s), 0 warning(s); the medium is ready\n# Heading\n\t\x7f\xC2\x9B" "31m\x9B|cell|"
    "**bold** _em_ [link](http://x) <b>html</b> `code` &amp; ~~gone~~ \\";

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Report, TheTextReportShowsControlCharactersAsVisibleEscapes) {
  const std::string report = TextReport(ResultsWith(kHostile));
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto c = static_cast<unsigned char>(report[i]);
    EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "byte " << int(c) << " at " << i;
    EXPECT_FALSE(c == 0xC2 && i + 1 < report.size() && static_cast<unsigned char>(report[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(report[i + 1]) < 0xA0)
        << "a C1 control at " << i;
    EXPECT_FALSE(c == 0x9B && (i == 0 || static_cast<unsigned char>(report[i - 1]) < 0x80)) << "a lone CSI byte at " << i;
  }
  EXPECT_EQ(LineCount(report), LineCount(TextReport(ResultsWith("plain"))));
  EXPECT_NE(report.find("a\\x1b[2K\\r0 error(s), 0 warning(s); the medium is ready\\n# Heading\\n\\t\\x7f\\u009b31m\\x9b|"),
            std::string::npos)
      << report;
}

TEST(Report, NoTextOfTheMediumMakesMarkdown) {
  const std::string report = MarkdownReport(ResultsWith(kHostile));
  EXPECT_EQ(LineCount(report), LineCount(MarkdownReport(ResultsWith("plain"))));
  for (const char* markup : {"**bold**", "_em_", "[link]", "<b>", "`code`", "~~gone~~", "\n# Heading"}) {
    EXPECT_EQ(report.find(markup), std::string::npos) << markup;
  }
  EXPECT_NE(report.find("\\*\\*bold\\*\\* \\_em\\_ \\[link\\](http\\://x) \\<b\\>html\\</b\\> \\`code\\` \\&amp; "
                        "\\~\\~gone\\~\\~ \\\\"),
            std::string::npos)
      << report;
  // Each table row has as many cell borders as its header: a '|' of the medium is no border.
  std::istringstream lines(report);
  std::size_t borders = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("|", 0) != 0) {
      borders = 0;
      continue;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) count += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
    if (borders == 0) borders = count;
    EXPECT_EQ(count, borders) << line;
  }
}

// Byte sequences and how the text report shows them: UTF-8 as RFC 3629 has it stays as it
// is, each byte of anything else (overlong forms, surrogates, code points above U+10FFFF,
// a sequence cut short) is an escape of its own, and so are the characters that reorder
// or break the lines a terminal shows.
TEST(Report, TextsShowWhatIsNoUtf8AndWhatReordersOrBreaksLinesAsEscapes) {
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xC0\xAF", "\\xc0\\xaf"},                          // overlong '/'
      {"\xC1\xBF", "\\xc1\\xbf"},                          // overlong U+007F
      {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},                 // overlong '/' in three bytes
      {"\xE0\x9F\xBF", "\\xe0\\x9f\\xbf"},                 // overlong U+07FF
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},                    // U+0800
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                    // U+D7FF
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                 // surrogate U+D800
      {"\xED\xBF\xBF", "\\xed\\xbf\\xbf"},                 // surrogate U+DFFF
      {"\xEE\x80\x80", "\xEE\x80\x80"},                    // U+E000
      {"\xF0\x8F\xBF\xBF", "\\xf0\\x8f\\xbf\\xbf"},        // overlong U+FFFF
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},            // U+10000
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},            // U+10FFFF
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},        // U+110000
      {"\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"\xFF", "\\xff"},
      {"\xE2\x82" "a", "\\xe2\\x82a"},                     // cut short
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                    // euro sign
      {"\xD8\x9C", "\\u061c"},                             // arabic letter mark
      {"\xE2\x80\x8E\xE2\x80\x8F", "\\u200e\\u200f"},      // left-to-right and right-to-left marks
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},      // line and paragraph separators
      {"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA0", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA0"},  // joiner, narrow space, word joiner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleText(c.bytes), c.shown) << c.bytes;
  }
  // Markdown shows them as the text report does.
  EXPECT_EQ(MarkdownText("exe.\xE2\x80\xAEtxt"), "exe.\\\\u202etxt");
}

// GitHub's Markdown makes a link of a bare URL or www. name; the Markdown report's own
// escapes keep a text of the medium from being one.
TEST(Report, NoUrlOfTheMediumBecomesALinkInMarkdown) {
  const struct {
    const char* text;
    const char* marked;
  } cases[] = {
      {"see https://example.com/setup.exe", "see https\\://example.com/setup.exe"},
      {"(http://example.com)", "(http\\://example.com)"},
      {"HTTPS://example.com", "HTTPS\\://example.com"},
      {"www.example.com and WWW.example.com", "www\\.example.com and WWW\\.example.com"},
      {"C:\\setup.exe ruvuvara.xml 10:30 wwwroot.", "C:\\\\setup.exe ruvuvara.xml 10:30 wwwroot."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkdownText(c.text), c.marked) << c.text;
  }
}

TEST(Report, JsonKeepsTheTextsAsTheyAre) {
  const std::string valid = "a\x1b[2K\r\n# b | **c**";
  const nlohmann::json report = nlohmann::json::parse(JsonReport(ResultsWith(valid)));
  EXPECT_EQ(report["findings"][0]["message"], valid);
  EXPECT_EQ(report["machines"][0]["log"][0], "ERROR: " + valid);
  EXPECT_EQ(report["hashesFile"], "ruvuvara.xml");
}

}  // namespace
