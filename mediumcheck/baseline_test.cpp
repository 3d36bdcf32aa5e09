// A baseline accepts a finding again after its lines moved, and no finding whose code,
// file, place or message changed; a file that is no baseline is refused.
#include "baseline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const Finding kRefused = {Severity::Error, "malformed-xml", "ruvuvara.xml", 5, "Product",
                          "the file is not well-formed (mismatch at line 5, column 3)", "correct the file"};

TEST(Baseline, AFingerprintSurvivesMovedLinesAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(Finding&)> change;
    bool same;
  } cases[] = {
      {"the finding's line", [](Finding& f) { f.line = 9; }, true},
      {"the line and column in the message", [](Finding& f) { f.message = "the file is not well-formed (mismatch at line 12, column 3)"; }, true},
      {"the fix", [](Finding& f) { f.fix = "another fix"; }, true},
      {"the severity", [](Finding& f) { f.severity = Severity::Warning; }, true},
      {"the message", [](Finding& f) { f.message = "the file is not well-formed (mismatch at line 5, column 3) twice"; }, false},
      {"a number that is no line", [](Finding& f) { f.message = "the file is not well-formed (mismatch at line 5, column 3, 7 bytes)"; }, false},
      {"the place or prerequisite", [](Finding& f) { f.where = "Prerequisite"; }, false},
      {"the file", [](Finding& f) { f.file = "ruvuvara.ini"; }, false},
      {"the code", [](Finding& f) { f.code = "encoding"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Finding changed = kRefused;
    c.change(changed);
    EXPECT_EQ(Fingerprint(changed) == Fingerprint(kRefused), c.same);
  }
  EXPECT_EQ(Fingerprint(kRefused).size(), 64u);
}

fs::path Written(const std::string& name, const std::string& text) {
  const fs::path file = fs::temp_directory_path() / ("baseline-test-" + std::to_string(getpid()) + "-" + name);
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// Each entry accepts one finding: a second finding of the same fingerprint is new.
TEST(Baseline, AWrittenBaselineAcceptsEachOfItsFindingsOnce) {
  Finding other = kRefused;
  other.code = "encoding";
  const fs::path file = Written("once.json", BaselineText({kRefused, other}));
  CheckResults results;
  results.findings = {other, kRefused, kRefused};
  ApplyBaseline(results, ReadBaseline(file));
  EXPECT_EQ(results.accepted, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(AcceptedCount(results), 2u);
  EXPECT_TRUE(results.HasErrors()) << "the second malformed-xml is new";
  results.findings.pop_back();
  ApplyBaseline(results, ReadBaseline(file));
  EXPECT_FALSE(results.HasErrors());
  fs::remove(file);
}

TEST(Baseline, AFileThatIsNoBaselineIsRefusedNamingWhatIsWrong) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* says;
  } cases[] = {
      {nullptr, "cannot read the baseline"},
      {"{ not json", "is not JSON"},
      {"[]", "is not a medium-check baseline"},
      {R"({"findings": []})", "is not a medium-check baseline"},
      {R"({"mediumCheckBaseline": 2, "findings": []})", "is not a medium-check baseline"},
      {R"({"mediumCheckBaseline": 1, "findings": {}})", "is not a medium-check baseline"},
      {R"({"mediumCheckBaseline": 1, "findings": [{"code": "encoding", "file": "ruvuvara.xml"}]})",
       "without its code, file and fingerprint (entry 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const fs::path file = c.text ? Written("bad.json", c.text) : fs::temp_directory_path() / "baseline-test-absent.json";
    try {
      ReadBaseline(file);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    fs::remove(file);
  }
}

}  // namespace
