// Contract cases of the ini area (simulation and Windows alike).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "contract_environment.h"

namespace {

using os::Text;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Utf16LeWithBom(const Text& text) {
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  return bytes;
}

std::vector<std::uint8_t> Utf16BeWithBom(const Text& text) {
  std::vector<std::uint8_t> bytes{0xFE, 0xFF};
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  return bytes;
}

std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> bytes, std::uint8_t last) {
  bytes.push_back(last);
  return bytes;
}

class IniContract : public testing::Test {
 protected:
  IniContract() : env_(MakeContractEnvironment()), guard_(env_->Platform()), folder_(env_->NewScratchFolder()) {}

  // A new file of the test's folder; closed again before it is read.
  Text Write(const std::vector<std::uint8_t>& bytes) {
    Text path = folder_ + L"file" + std::to_wstring(++files_) + L".ini";
    auto file = os::Files().OpenForAppend(path);
    EXPECT_TRUE(file && file->Append(bytes)) << "cannot write the fixture file";
    return path;
  }
  Text Missing() const { return folder_ + L"missing.ini"; }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  Text folder_;
  int files_ = 0;
};

// One file with the line shapes that setup.ini files contain, and a few they should not.
const char kLines[] =
    "; comment before any section\r\n"
    "orphan=before\r\n"
    "[Names]\r\n"
    "MixedCase=found\r\n"
    "[Blanks]\r\n"
    "  spaced   =   inner  blanks  \t \r\n"
    "tabbed\t=\tvalue\t\r\n"
    "[Quotes]\r\n"
    "double=\"quoted value\"\r\n"
    "single='quoted value'\r\n"
    "padded=  \" padded \"  \r\n"
    "open=\"no end\r\n"
    "inner=a \"b\" c\r\n"
    "[Shapes]\r\n"
    "empty=\r\n"
    "word\r\n"
    "=nameless\r\n"
    "; semicolon comment\r\n"
    ";commented=out\r\n"
    "sum=a=b\r\n"
    "# hash comment\r\n"
    "\r\n"
    "last=shape\r\n"
    "[Twice]\r\n"
    "key=first\r\n"
    "key=second\r\n"
    "[twice]\r\n"
    "key=third\r\n"
    "later=second section\r\n"
    "[ Padded ]\r\n"
    "key=padded section\r\n";

TEST_F(IniContract, GetStringFindsValuesAsWindowsReadsTheLines) {
  const Text path = Write(Bytes(kLines));
  struct Case {
    Text section, key, expected;
  } cases[] = {
      // Names match without regard to case; the names asked for lose their blanks.
      {L"Names", L"MixedCase", L"found"},
      {L"NAMES", L"mixedcase", L"found"},
      {L"names", L"MIXEDCASE", L"found"},
      {L"\tNames\t", L" MixedCase ", L"found"},
      {L" Padded ", L"key", L"padded section"},
      {L"Padded", L"key", L"padded section"},
      // Blanks around the key and the value go, blanks inside the value stay.
      {L"Blanks", L"spaced", L"inner  blanks"},
      {L"Blanks", L"tabbed", L"value"},
      // Matching quotes around the value go.
      {L"Quotes", L"double", L"quoted value"},
      {L"Quotes", L"single", L"quoted value"},
      {L"Quotes", L"padded", L" padded "},
      {L"Quotes", L"open", L"\"no end"},
      {L"Quotes", L"inner", L"a \"b\" c"},
      // A line without "=" (a comment too) has no value; an empty name is a name.
      {L"Shapes", L"empty", L""},
      {L"Shapes", L"word", L"default"},
      {L"Shapes", L"", L"nameless"},
      {L"Names", L"", L"default"},
      {L"Shapes", L"; semicolon comment", L"default"},
      {L"Shapes", L";commented", L"out"},
      {L"Shapes", L"sum", L"a=b"},
      {L"Shapes", L"last", L"shape"},
      // The first of two keys wins; a second section of the same name is never read.
      {L"Twice", L"key", L"first"},
      {L"Twice", L"later", L"default"},
      // Lines before the first section belong to a section without a name.
      {L"Names", L"orphan", L"default"},
      {L"", L"orphan", L"before"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Ini().GetString(path, c.section, c.key, L"default", 1024), c.expected)
        << "[" << c.section << "] " << c.key;
  }
}

TEST_F(IniContract, GetStringReturnsTheDefaultWhenFileSectionOrKeyIsMissing) {
  const Text path = Write(Bytes("[Present]\r\nkey=value\r\n"));
  struct Case {
    Text path, section, key, defaultValue, expected;
  } cases[] = {
      {path, L"Present", L"absent", L"fallback", L"fallback"},
      {path, L"Absent", L"key", L"fallback", L"fallback"},
      {Missing(), L"Present", L"key", L"fallback", L"fallback"},
      // Blanks at the end of the default go, except its first character; blanks in front
      // and tabs stay; quotes go as from a value.
      {path, L"Present", L"absent", L"  two  ", L"  two"},
      {Missing(), L"Present", L"key", L"  two  ", L"  two"},
      {path, L"Present", L"absent", L"\ttab\t", L"\ttab\t"},
      {path, L"Present", L"absent", L"   ", L" "},
      {path, L"Present", L"absent", L"\"quoted\"", L"quoted"},
      {path, L"Present", L"absent", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Ini().GetString(c.path, c.section, c.key, c.defaultValue, 1024), c.expected)
        << "[" << c.section << "] " << c.key << " default '" << c.defaultValue << "'";
  }
}

TEST_F(IniContract, GetStringCutsTheValueToOneLessThanTheCapacity) {
  const std::string longValue(2000, 'v');
  const Text path = Write(Bytes("[Long]\r\nkey=" + longValue + "\r\nquoted=\"abcd\"\r\n"));
  struct Case {
    Text key;
    std::uint32_t capacity;
    Text expected;
  } cases[] = {
      {L"key", 1024, Text(1023, L'v')},
      {L"key", 2000, Text(1999, L'v')},
      {L"key", 2001, Text(2000, L'v')},
      {L"key", 1, L""},
      {L"absent", 4, L"def"},
      // The closing quote is dropped as the last character of the copied text, so at
      // exactly the unquoted length + 1 a character of the value goes with it.
      {L"quoted", 6, L"abcd"},
      {L"quoted", 5, L"abc"},
      {L"quoted", 4, L"abc"},
      {L"quoted", 3, L"ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Ini().GetString(path, L"Long", c.key, L"default", c.capacity), c.expected)
        << c.key << " with capacity " << c.capacity;
  }
}

TEST_F(IniContract, GetSectionListsTheLinesOfTheFirstMatchingSection) {
  const Text path = Write(Bytes(kLines));
  struct Case {
    Text path, section;
    std::vector<Text> expected;
  } cases[] = {
      {path, L"names", {L"MixedCase=found"}},
      {path, L"Blanks", {L"spaced=inner  blanks", L"tabbed=value"}},
      {path, L"Quotes",
       {L"double=\"quoted value\"", L"single='quoted value'", L"padded=\" padded \"", L"open=\"no end",
        L"inner=a \"b\" c"}},
      // Comment lines starting with ";" and empty lines are left out, "#" lines are not.
      {path, L"Shapes", {L"empty=", L"word", L"=nameless", L"sum=a=b", L"# hash comment", L"last=shape"}},
      {path, L"TWICE", {L"key=first", L"key=second"}},
      // "[ Padded ]" is the section "Padded"; the name asked for keeps its blanks here.
      {path, L"Padded", {L"key=padded section"}},
      {path, L" Padded ", {}},
      // Lines before the first section belong to a section without a name.
      {path, L"", {L"orphan=before"}},
      {path, L"Absent", {}},
      {Missing(), L"Names", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Ini().GetSection(c.path, c.section, 32767), c.expected) << "[" << c.section << "]";
  }
}

TEST_F(IniContract, GetSectionCutsTheLastEntryWhenTheBlockDoesNotFit) {
  const Text path = Write(Bytes("[Small]\r\nalpha=1\r\nbravo=22\r\ncharlie=333\r\n"));
  struct Case {
    std::uint32_t capacity;
    std::vector<Text> expected;
  } cases[] = {
      {30, {L"alpha=1", L"bravo=22", L"charlie=333"}},
      {29, {L"alpha=1", L"bravo=22", L"charlie=33"}},
      {28, {L"alpha=1", L"bravo=22", L"charlie=3"}},
      {20, {L"alpha=1", L"bravo=22", L"c"}},
      {18, {L"alpha=1", L"bravo=22"}},
      {11, {L"alpha=1", L"b"}},
      {10, {L"alpha=1"}},
      {9, {L"alpha=1"}},
      {5, {L"alp"}},
      {2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Ini().GetSection(path, L"Small", c.capacity), c.expected) << "capacity " << c.capacity;
  }
}

// An odd byte at the very end of a UTF-16 file, in either byte order, is read as the
// low byte of one last character. (Wine takes that character's high byte from beyond
// the end of its read buffer, so only the low byte is certain.)
TEST_F(IniContract, AnOddByteEndingAUtf16FileIsTheLowByteOfALastCharacter) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"UTF-16LE", WithByte(Utf16LeWithBom(L"[Odd]\r\nkey=value"), 'x')},
      {"UTF-16BE", WithByte(Utf16BeWithBom(L"[Odd]\r\nkey=value"), 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Text value = os::Ini().GetString(Write(c.bytes), L"Odd", L"key", L"default", 1024);
    ASSERT_EQ(value.size(), 6u) << value;
    EXPECT_EQ(value.substr(0, 5), L"value");
    EXPECT_EQ(value[5] & 0xFF, L'x');
  }
}

TEST_F(IniContract, GetSectionOfALargeSectionFillsTheLargestBuffer) {
  // 2000 entries of 31 characters each, 32 with their zero: 64000 characters in all.
  std::string content = "[Large]\r\n";
  for (int i = 0; i < 2000; ++i) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "key%04d=%023d\r\n", i, i);
    content += entry;
  }
  const Text path = Write(Bytes(content));
  auto entries = os::Ini().GetSection(path, L"Large", 32767);
  // 1023 whole entries take 32736 characters; the 1024th keeps what is left before the
  // two closing zeros.
  ASSERT_EQ(entries.size(), 1024u);
  EXPECT_EQ(entries[1022], L"key1022=" + Text(19, L'0') + L"1022");
  EXPECT_EQ(entries[1023], L"key1023=" + Text(19, L'0') + L"10");
}

TEST_F(IniContract, FilesAreReadInTheirEncodingAndLineEnds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Text section, key, expected;
  } cases[] = {
      {"LF line ends", Bytes("[Lf]\nfirst=one\nsecond=two\n"), L"Lf", L"second", L"two"},
      {"CRLF line ends", Bytes("[Crlf]\r\nfirst=one\r\nsecond=two\r\n"), L"Crlf", L"second", L"two"},
      {"no line end at the end", Bytes("[End]\r\nlast=value"), L"End", L"last", L"value"},
      {"CR line ends", Bytes("[Cr]\rfirst=one\rsecond=two\r"), L"Cr", L"second", L"two"},
      // A line that opens a section header without closing it is no header: the lines
      // after it stay in the section before it.
      {"a section header without its bracket", Bytes("[Open\r\nkey=value\r\n"), L"Open", L"key", L"default"},
      {"a section header without its bracket, read under the name before it",
       Bytes("[First]\r\nx=1\r\n[Open\r\nkey=value\r\n"), L"First", L"key", L"value"},
      {"UTF-16LE with a byte-order mark",
       Utf16LeWithBom(L"[Caf\u00e9]\r\nnom\u00e9=\u00e9t\u00e9 \u03a9 \u4e2d\r\n"), L"Caf\u00e9", L"nom\u00e9",
       L"\u00e9t\u00e9 \u03a9 \u4e2d"},
      {"system code page", Bytes("[Caf\xE9]\r\nnom\xE9=\xE9t\xE9 \x80\x9C\r\n"), L"Caf\u00e9", L"nom\u00e9",
       L"\u00e9t\u00e9 \u20ac\u0153"},
      // Windows knows no UTF-8 byte-order mark: its bytes are text of the first line, so
      // a header on that line is no header. Wine reads the file as UTF-8.
      {"UTF-8 with a byte-order mark", Bytes("\xEF\xBB\xBF[Utf8]\r\nname=\xC3\xA9t\xC3\xA9\r\n"), L"Utf8", L"name",
       UnderWine() ? L"\u00e9t\u00e9" : L"default"},
      {"UTF-8 with a byte-order mark on a line of its own", Bytes("\xEF\xBB\xBF\r\n[Utf8]\r\nname=plain\r\n"), L"Utf8",
       L"name", L"plain"},
      {"UTF-16BE with a byte-order mark",
       Utf16BeWithBom(L"[Caf\u00e9]\r\nnom\u00e9=\u00e9t\u00e9 \u03a9 \u4e2d\r\n"), L"Caf\u00e9", L"nom\u00e9",
       L"\u00e9t\u00e9 \u03a9 \u4e2d"},
      // A UTF-16 file of an odd number of bytes: after the last line end, the odd byte
      // changes nothing.
      {"UTF-16LE with an odd byte after the last line end", WithByte(Utf16LeWithBom(L"[Odd]\r\nkey=value\r\n"), 'x'),
       L"Odd", L"key", L"value"},
      {"UTF-16BE with an odd byte after the last line end", WithByte(Utf16BeWithBom(L"[Odd]\r\nkey=value\r\n"), 'x'),
       L"Odd", L"key", L"value"},
  };
  for (const auto& c : cases) {
    const Text path = Write(c.bytes);
    EXPECT_EQ(os::Ini().GetString(path, c.section, c.key, L"default", 1024), c.expected) << c.name;
  }
}

}  // namespace
