#include "prereqlib/config/config_files.h"

#include <gtest/gtest.h>

#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

// The program file must exist as well as its path, because the fallback name is taken from finding
// that file on disk.
class ConfigFiles : public testing::Test {
 protected:
  ConfigFiles() { m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe"); }
  // The journal covers the whole test, so counts add up across reads rather than starting again at
  // each one.
  std::size_t FormatMessages() {
    std::size_t count = 0;
    for (const auto& entry : m.Journal()) count += entry["event"] == "messageBox" ? 1 : 0;
    return count;
  }
  TestMachine m;
};

TEST_F(ConfigFiles, PathsFallBackToTheProgramsOwnName) {
  struct Case {
    const char* what;
    std::function<void(os::sim::Machine&)> media;
    const wchar_t* ini;
    const wchar_t* xml;
  } cases[] = {
      {"both present", [](os::sim::Machine& mm) { mm.WithFile(L"C:\\Media\\ruvuvara.ini").WithFile(L"C:\\Media\\ruvuvara.xml"); },
       L"C:\\Media\\ruvuvara.ini", L"C:\\Media\\ruvuvara.xml"},
      {"only Setup.ini", [](os::sim::Machine& mm) { mm.WithFile(L"C:\\Media\\Setup.ini"); }, L"C:\\Media\\Setup.ini",
       L"C:\\Media\\Setup.xml"},
      {"a folder named ruvuvara.ini",
       [](os::sim::Machine& mm) { mm.Files().CreateDirectory(L"C:\\Media\\ruvuvara.ini"); }, L"C:\\Media\\Setup.ini",
       L"C:\\Media\\Setup.xml"},
      {"the program itself cannot be found", [](os::sim::Machine& mm) { mm.Files().DeleteFile(L"C:\\Media\\Setup.exe"); },
       L"C:\\Media\\ruvuvara.ini", L"C:\\Media\\ruvuvara.xml"},
  };
  for (const auto& c : cases) {
    // A new machine for each case keeps files of one case from deciding the next.
    TestMachine fresh;
    fresh.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    c.media(fresh);
    EXPECT_EQ(GetIniConfigPath(), c.ini) << c.what;
    EXPECT_EQ(GetXmlConfigPath(), c.xml) << c.what;
  }
}

// The names that other programs (medium-check) take for the files setup reads.
TEST(ConfigFileCandidates, AreRuvuvaraThenTheProgramsNameWithoutItsExtension) {
  const struct {
    const wchar_t* program;
    const wchar_t* extension;
    std::vector<os::Text> names;
  } cases[] = {
      {L"Install.exe", L".ini", {L"ruvuvara.ini", L"Install.ini"}},
      {L"SETUP.EXE", L".xml", {L"ruvuvara.xml", L"SETUP.xml"}},
      {L"My.Setup 2.exe", L".xml", {L"ruvuvara.xml", L"My.Setup 2.xml"}},
      {L"setup", L".ini", {L"ruvuvara.ini", L"setup.ini"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFileCandidates(c.program, c.extension), c.names) << c.program;
}

TEST_F(ConfigFiles, XmlSettingsAreTheTextOfTheLastMatchAnywhereBelowProduct) {
  m.WithFile(L"C:\\Media\\ruvuvara.xml", R"(<?xml version="1.0"?>
<Prerequisites>
  <Product><DisplayName>  First  </DisplayName><Group><SleepTime>15</SleepTime></Group></Product>
  <Other><Product><DisplayName>Second</DisplayName></Product></Other>
  <Product><displayname>wrong case</displayname><InstallationPath></InstallationPath></Product>
</Prerequisites>)");
  const os::Text xml = L"C:\\Media\\ruvuvara.xml";
  // "Second" sits in a Product below Other, which the // steps of the XPath reach at any depth.
  // The later lowercase displayname does not match, as XPath names are case-sensitive; otherwise
  // the result would be "wrong case".
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName"), L"Second");
  EXPECT_EQ(ReadXmlProductSetting(xml, L"SleepTime"), L"15") << "nested deeper under Product";
  EXPECT_EQ(ReadXmlProductSetting(xml, L"InstallationPath", L"default"), L"") << "an empty element is a value";
  EXPECT_EQ(ReadXmlProductSetting(xml, L"Missing", L"default"), L"default");
  EXPECT_EQ(FormatMessages(), 0u);
}

TEST_F(ConfigFiles, AMalformedXmlFileIsReportedAtEveryReadAndReadsAsEmpty) {
  m.WithFile(L"C:\\Media\\ruvuvara.xml", "<Prerequisites><Product><DisplayName>x</Product>");
  const os::Text xml = L"C:\\Media\\ruvuvara.xml";
  // The supplied default must not appear here: a malformed file ends the read before the default
  // is used.
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName", L"default"), L"");
  EXPECT_EQ(ReadXmlFileText(xml), L"");
  // Two reads give two messages, because each read parses the file anew.
  ASSERT_EQ(FormatMessages(), 2u);
  const auto& box = m.Journal().back();
  EXPECT_EQ(box["caption"], "DisplayName");
  EXPECT_EQ(box["style"], 0);
  EXPECT_EQ(box["text"], "C:\\Media\\ruvuvara.xml is either not present or is not in the correct format. Place the "
                         "correct C:\\Media\\ruvuvara.xml in the same directory as the exe for the Patch.");
}

// Without the XML component the file cannot be read: a setting is its default when
// the component system starts, and empty when not even that starts. A load that fails
// without a readable reason shows no format message either.
TEST_F(ConfigFiles, WithoutTheXmlComponentReadsGiveDefaultsSilently) {
  const os::Text xml = L"C:\\Media\\ruvuvara.xml";
  m.WithFile(xml, "<Prerequisites><Product><DisplayName>x</DisplayName></Product></Prerequisites>");
  // With the component system running but no document to be had, LoadXmlFile answers true with
  // empty text, so the setting falls to its default. ReadXmlFileText has no default and gives "".
  m.xmlAvailable = false;
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName", L"default"), L"default");
  EXPECT_EQ(ReadXmlFileText(xml), L"");
  // Now the first ComScope fails, and ReadXmlProductSetting returns "" before the default comes
  // into play.
  m.comAvailable = false;
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName", L"default"), L"");
  m.comAvailable = m.xmlAvailable = true;
  m.WithFile(xml, "<Prerequisites><Product>");
  // The same broken file is read twice. While the parse error is unreadable the load counts as
  // Failed, giving the default and no message; once it is readable the load is Malformed, giving
  // "" and the first message of the test.
  m.xmlErrorReadable = false;
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName", L"default"), L"default");
  EXPECT_EQ(FormatMessages(), 0u);
  m.xmlErrorReadable = true;
  EXPECT_EQ(ReadXmlProductSetting(xml, L"DisplayName", L"default"), L"");
  EXPECT_EQ(FormatMessages(), 1u);
}

TEST_F(ConfigFiles, IniSettingsNeedTheFile) {
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[product]\ndisplayname = My Product \n");
  // The file spells section and key in lowercase and pads the value with spaces, so this covers
  // both case-insensitive lookup and trimming.
  EXPECT_EQ(ReadIniProductSetting(L"C:\\Media\\ruvuvara.ini", L"DisplayName"), L"My Product");
  EXPECT_EQ(ReadIniProductSetting(L"C:\\Media\\ruvuvara.ini", L"SleepTime"), L"");
  try {
    ReadIniProductSetting(L"C:\\Media\\gone.ini", L"DisplayName");
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    FAIL();
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"File not found C:\\Media\\gone.ini");
  }
}

TEST(SplitText, CutsAtEverySeparatorAndGivesNothingWithoutOne) {
  struct Case {
    const wchar_t* separator;
    const wchar_t* text;
    std::vector<os::Text> segments;
  } cases[] = {
      {L".", L"1.2.3", {L"1", L"2", L"3"}},
      {L".", L".5", {L"", L"5"}},
      {L".", L"5.", {L"5", L""}},
      {L".", L"5", {}},
      {L",", L"a,,b", {L"a", L"", L"b"}},
      {L"\\n", L"One\\nTwo", {L"One", L"Two"}},
      {L"aa", L"aaa", {L"", L"a"}},  // occurrences do not overlap
  };
  for (const auto& c : cases) {
    // The stale entry proves that the vector is cleared even when no separator is found and the
    // result is 0.
    std::vector<os::Text> segments = {L"stale"};
    EXPECT_EQ(SplitText(c.separator, c.text, segments), c.segments.size()) << c.text;
    EXPECT_EQ(segments, c.segments) << c.text;
  }
  // More than a hundred separators: the rest stays in the last segment.
  std::vector<os::Text> segments;
  // The first 100 commas each end an empty segment, and the remaining 50 form segment 101 uncut.
  os::Text many(150, L',');
  EXPECT_EQ(SplitText(L",", many, segments), 101u);
  EXPECT_EQ(segments.back(), os::Text(50, L','));
}

// A trailing sequence leaves an empty last segment that gets its own line feed, so "Ends\\n"
// finishes with two. Likewise two sequences alone make three empty segments and three line feeds.
TEST(ExpandNewlines, TurnsBackslashNIntoLineFeedsEndingEachSegment) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expanded;
  } cases[] = {
      {L"One\\nTwo", L"One\nTwo\n"},
      {L"No sequence", L"No sequence"},
      {L"Ends\\n", L"Ends\n\n"},
      {L"\\n\\n", L"\n\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandNewlines(c.text), c.expanded) << c.text;
}

}  // namespace
