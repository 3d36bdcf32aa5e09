// medium-check's reading of a medium's configuration files: the input holds an ini file
// and an xml file, split at the first NUL byte (no NUL: the xml file alone). Every
// finding must name its file and say what happens and how to mend it. The reports of
// those findings, with the input's bytes as a run's texts besides: the JSON report
// parses, the text report holds no control character but its line ends, and the text
// and Markdown reports have the lines they have with every such text plain.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "config_findings.h"
#include "fuzz_support.h"
#include "report.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Medium() {
  static const fs::path folder = fs::temp_directory_path() / ("medium-files-fuzz-" + std::to_string(getpid()));
  return folder;
}

void Write(const fs::path& file, const char* data, std::size_t size) {
  std::ofstream(file, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

// The findings in results, with one run whose texts are `text`.
CheckResults ResultsOf(const std::vector<Finding>& findings, const std::string& text) {
  CheckResults results;
  results.medium = text;
  results.findings = findings;
  results.hashesWritten = {text};
  MachineRun run;
  run.id = run.title = run.group = text;
  run.ran = true;
  run.prerequisites = {{text, PrerequisiteState::Fails, text, "xml", text}};
  run.logMessages = {"ERROR: " + text};
  run.boxes = {text};
  results.runs = {run};
  return results;
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

void CheckReports(const std::vector<Finding>& findings, const std::string& text) {
  const CheckResults results = ResultsOf(findings, text);
  std::vector<Finding> plainFindings = findings;
  for (auto& f : plainFindings) f.file = f.where = f.message = f.fix = "x";
  const CheckResults plain = ResultsOf(plainFindings, "x");
  FUZZ_CHECK(nlohmann::json::accept(JsonReport(results)), "the JSON report parses");
  const std::string report = TextReport(results);
  FUZZ_CHECK(std::none_of(report.begin(), report.end(),
                          [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f; }),
             "a control character in the text report");
  FUZZ_CHECK(Lines(report) == Lines(TextReport(plain)), "a text made a line of the text report");
  FUZZ_CHECK(Lines(MarkdownReport(results)) == Lines(MarkdownReport(plain)), "a text made a line of the Markdown report");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* split = static_cast<const char*>(std::memchr(bytes, '\0', size));
  fs::remove_all(Medium());
  fs::create_directories(Medium());
  if (split != nullptr) {
    Write(Medium() / "ruvuvara.ini", bytes, static_cast<std::size_t>(split - bytes));
    Write(Medium() / "ruvuvara.xml", split + 1, size - static_cast<std::size_t>(split - bytes) - 1);
  } else {
    Write(Medium() / "ruvuvara.xml", bytes, size);
  }
  const std::vector<Finding> findings = FindConfigurationProblems(Medium());
  for (const Finding& finding : findings) {
    FUZZ_CHECK(!finding.code.empty() && !finding.message.empty() && !finding.fix.empty(), finding.code);
    FUZZ_CHECK(finding.line >= 0, finding.code);
  }
  CheckReports(findings, std::string(bytes, split != nullptr ? static_cast<std::size_t>(split - bytes) : size));
  MediumFolders(Medium());
  fs::remove_all(Medium());
  return 0;
}
