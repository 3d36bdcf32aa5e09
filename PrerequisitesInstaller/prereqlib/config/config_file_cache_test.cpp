#include "prereqlib/config/config_file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "prereqlib/config/product_settings.h"
#include "prereqlib/lists/prerequisite_lists.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;

const os::Text kXml = L"C:\\Media\\ruvuvara.xml";

std::string Named(const std::string& name) {
  return "<Prerequisites><Product><DisplayName>" + name + "</DisplayName></Product></Prerequisites>";
}

// What two reads of the display name showed: the values and the format messages.
struct Reads {
  os::Text first, second;
  std::size_t formatMessages = 0;
  bool operator==(const Reads& other) const {
    return first == other.first && second == other.second && formatMessages == other.formatMessages;
  }
};

void PrintTo(const Reads& reads, std::ostream* out) {
  *out << "{" << os::sim::ToUtf8(reads.first) << ", " << os::sim::ToUtf8(reads.second) << ", "
       << reads.formatMessages << " format messages}";
}

class ConfigFileCacheTest : public testing::Test {
 public:
  using Change = std::function<void(ConfigFileCacheTest&)>;

  // The file rewritten in place (the same file), its write time then set or kept.
  void Rewrite(const std::string& content, std::optional<fs::file_time_type> writeTime = std::nullopt) {
    const fs::path host = m->HostPath(kXml);
    const fs::file_time_type before = fs::last_write_time(host);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << content;
    fs::last_write_time(host, writeTime.value_or(before));
  }
  void SetWriteTime(fs::file_time_type time) { fs::last_write_time(m->HostPath(kXml), time); }
  fs::file_time_type WriteTime() { return fs::last_write_time(m->HostPath(kXml)); }

  // Two reads of the display name around `change`, on a fresh machine, within a cache
  // or without one.
  Reads ReadTwice(const std::string& content, const Change& change, bool cached) {
    m.emplace();
    m->WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe").WithFile(kXml, content);
    SetWriteTime(fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::optional<ConfigFileCache> cache;
    if (cached) cache.emplace();
    Reads reads;
    reads.first = ReadXmlSetting(kXml, setting::kDisplayName);
    change(*this);
    reads.second = ReadXmlSetting(kXml, setting::kDisplayName);
    reads.formatMessages = JournalEvents(*m, "messageBox").size();
    return reads;
  }

  std::optional<TestMachine> m;
};

// Whatever happens to the file between two reads, the reads within a cache answer as
// reads without one, format messages included.
TEST_F(ConfigFileCacheTest, ReadsOfAChangedFileAnswerAsWithoutTheCache) {
  const auto later = [](ConfigFileCacheTest& t) { return t.WriteTime() + std::chrono::seconds(5); };
  struct Case {
    const char* what;
    std::string content;
    Change change;
    Reads expected;
  } cases[] = {
      {"unchanged", Named("One"), [](ConfigFileCacheTest&) {}, {L"One", L"One", 0}},
      {"the same size, a new write time", Named("One"),
       [&](ConfigFileCacheTest& t) { t.Rewrite(Named("Two"), later(t)); }, {L"One", L"Two", 0}},
      {"another size, the same write time", Named("One"), [](ConfigFileCacheTest& t) { t.Rewrite(Named("Three")); },
       {L"One", L"Three", 0}},
      {"another file moved over it, the same size and write time", Named("One"),
       [](ConfigFileCacheTest& t) {
         const fs::path host = t.m->HostPath(kXml);
         const fs::file_time_type time = t.WriteTime();
         std::ofstream(host.string() + ".new", std::ios::binary) << Named("Two");
         fs::last_write_time(host.string() + ".new", time);
         fs::rename(host.string() + ".new", host);
       },
       {L"One", L"Two", 0}},
      {"deleted: read as missing", Named("One"), [](ConfigFileCacheTest& t) { t.m->Files().DeleteFile(kXml); },
       {L"One", L"", 1}},
      {"malformed and unchanged: reported at each read", "<Prerequisites><Product>", [](ConfigFileCacheTest&) {},
       {L"", L"", 2}},
      {"malformed, then mended", "<Prerequisites><Product>",
       [&](ConfigFileCacheTest& t) { t.Rewrite(Named("Mended"), later(t)); }, {L"", L"Mended", 1}},
      {"well-formed, then malformed at the same size", Named("One"),
       [&](ConfigFileCacheTest& t) { t.Rewrite(Named("One").replace(0, 1, " "), later(t)); }, {L"One", L"", 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTwice(c.content, c.change, false), c.expected) << c.what << ", without the cache";
    EXPECT_EQ(ReadTwice(c.content, c.change, true), c.expected) << c.what << ", with the cache";
  }
}

// The cache is at work: a file rewritten in place with its size and write time kept
// looks unchanged, so the kept parse answers. Without the cache the new text shows.
TEST_F(ConfigFileCacheTest, AFileWhoseStampIsUnchangedIsNotParsedAgain) {
  const Change sameStamp = [](ConfigFileCacheTest& t) { t.Rewrite(Named("Two")); };
  EXPECT_EQ(ReadTwice(Named("One"), sameStamp, true), (Reads{L"One", L"One", 0}));
  EXPECT_EQ(ReadTwice(Named("One"), sameStamp, false), (Reads{L"One", L"Two", 0}));
}

// Once the cache has ended, its kept parse serves nobody: the next read parses again.
TEST_F(ConfigFileCacheTest, AnEndedCacheKeepsNothing) {
  ReadTwice(Named("One"), [](ConfigFileCacheTest&) {}, true);
  Rewrite(Named("Two"));
  EXPECT_EQ(ReadXmlSetting(kXml, setting::kDisplayName), L"Two");
  ConfigFileCache outer;
  EXPECT_EQ(ReadXmlSetting(kXml, setting::kDisplayName), L"Two");
  {
    ConfigFileCache inner;
    Rewrite(Named("Six"));
    EXPECT_EQ(ReadXmlSetting(kXml, setting::kDisplayName), L"Six") << "the inner cache kept nothing yet";
  }
  EXPECT_EQ(ReadXmlSetting(kXml, setting::kDisplayName), L"Two") << "the outer cache's parse again";
}

// Every reader of the file shares the one parse: settings, the prerequisite list and
// the supported systems.
TEST_F(ConfigFileCacheTest, EveryReaderOfTheFileSharesTheKeptParse) {
  ReadTwice(Named("One"), [](ConfigFileCacheTest&) {}, false);
  Rewrite(R"(<Prerequisites><Product><DisplayName>One</DisplayName></Product>
<Prerequisite><Name>P1</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism></Prerequisite></Prerequisites>)",
          WriteTime() + std::chrono::seconds(5));
  ConfigFileCache cache;
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  ASSERT_EQ(lists.m_visibleXmlList.size(), 1u);
  EXPECT_EQ(lists.m_visibleXmlList.front()->GetInfo().Name, L"P1");
  Rewrite(R"(<Prerequisites><Product><DisplayName>Two</DisplayName></Product>
<Prerequisite><Name>P2</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism></Prerequisite></Prerequisites>)");
  EXPECT_EQ(ReadXmlSetting(kXml, setting::kDisplayName), L"One") << "the list's parse";
  LoadXmlPrerequisites(lists);
  ASSERT_EQ(lists.m_visibleXmlList.size(), 2u);
  EXPECT_EQ(lists.m_visibleXmlList.back()->GetInfo().Name, L"P1");
}

}  // namespace
