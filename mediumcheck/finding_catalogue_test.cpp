// The finding codes are one catalogue: every code the checker writes, every code the
// documentation lists and every finding of a report is the catalogue's, with a
// severity the catalogue allows.
#include "finding_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "report.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Severity SeverityOf(const std::string& name) {
  return name == "Error" || name == "error" ? Severity::Error : Severity::Warning;
}

// Each row "| `code` | severity ..." of the documentation's finding tables.
TEST(FindingCatalogue, TheDocumentationListsEveryCodeWithItsSeverity) {
  const std::string doc = ReadText(fs::path(RUVUVARA_SOURCE_DIR) / "docs" / "medium-check.md");
  const std::regex row(R"(\n\| `([a-z0-9-]+)` \| \**(error|warning)\**)");
  std::set<std::string> listed;
  for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it) {
    const std::string code = (*it)[1];
    SCOPED_TRACE(code);
    const FindingKind* kind = FindingKindOf(code);
    ASSERT_NE(kind, nullptr) << "the documentation lists a code the catalogue lacks";
    EXPECT_TRUE(Allows(*kind, SeverityOf((*it)[2])));
    listed.insert(code);
  }
  for (const auto& kind : FindingCatalogue()) EXPECT_TRUE(listed.count(kind.code)) << kind.code << " is not documented";
}

// The table under "#### Rules" (of the SARIF report) gives each code its help text, as
// the catalogue has it, and every help text is one short line that says what to do.
TEST(FindingCatalogue, TheDocumentationGivesEachCodeItsHelpText) {
  const std::string doc = ReadText(fs::path(RUVUVARA_SOURCE_DIR) / "docs" / "medium-check.md");
  const std::size_t start = doc.find("\n#### Rules\n");
  ASSERT_NE(start, std::string::npos);
  const std::string table = doc.substr(start, doc.find("\n#", start + 1) - start);
  const std::regex row(R"(\n\| `([a-z0-9-]+)` \| ([^|\n]*[^|\n ]) \|)");
  std::set<std::string> listed;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    const std::string code = (*it)[1];
    SCOPED_TRACE(code);
    const FindingKind* kind = FindingKindOf(code);
    ASSERT_NE(kind, nullptr) << "the documentation lists a code the catalogue lacks";
    EXPECT_EQ((*it)[2].str(), kind->help);
    listed.insert(code);
  }
  for (const auto& kind : FindingCatalogue()) {
    EXPECT_TRUE(listed.count(kind.code)) << kind.code << "'s help is not documented";
    EXPECT_LE(std::string(kind.help).size(), 100u) << kind.code;
  }
}

// The checker's sources write each finding as "Severity::..., "code"".
TEST(FindingCatalogue, EveryCodeTheCheckerWritesIsTheCataloguesWithItsSeverity) {
  const std::regex written(R"re(Severity::(Error|Warning)[^";]{0,40}, "([a-z0-9-]+)")re");
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(RUVUVARA_SOURCE_DIR) / "mediumcheck")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".cpp" || name.find("_test.cpp") != std::string::npos) continue;
    const std::string source = ReadText(entry.path());
    for (std::sregex_iterator it(source.begin(), source.end(), written), end; it != end; ++it) {
      const std::string code = (*it)[2];
      SCOPED_TRACE(name + ": " + code);
      const FindingKind* kind = FindingKindOf(code);
      ASSERT_NE(kind, nullptr) << "a code the catalogue lacks";
      EXPECT_TRUE(Allows(*kind, SeverityOf((*it)[1])));
      ++count;
    }
  }
  EXPECT_GE(count, FindingCatalogue().size()) << "the sources write every code of the catalogue";
}

TEST(FindingCatalogue, TheJsonReportGivesEachFindingItsCataloguesTitle) {
  CheckResults results;
  results.medium = "m";
  results.findings.push_back({Severity::Error, "bad-checksum", "ruvuvara.xml", 3, "", "what", "fix"});
  const nlohmann::json report = nlohmann::json::parse(JsonReport(results));
  EXPECT_EQ(report["findings"][0]["title"], FindingKindOf("bad-checksum")->title);
}

}  // namespace
