/*
 * Turns the results of a check into a text, a Markdown or a JSON report. The text and Markdown
 * reports share their building blocks: functions that make rows of plain cells, Table, which
 * escapes and pads them, and MachineLines, which is handed the escaping function of its report.
 * The JSON report takes the raw values and leaves escaping to the library. All three draw the
 * prerequisites-by-machine matrix from MatrixOf and Cell, and take readiness from HasErrors, so
 * they agree on both. Findings the baseline accepts are still listed, but count neither in the
 * totals nor against readiness.
 */
#include "report.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "medium_text.h"
#include "finding_catalogue.h"
#include "report_text.h"
#include "setup_codes.h"

using nlohmann::json;

namespace {

const char* SeverityName(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

std::string Location(const Finding& f) {
  std::string at = f.file;
  if (f.line > 0) at += ":" + std::to_string(f.line);
  if (!f.where.empty()) at += (at.empty() ? "" : " ") + f.where;
  return at;
}

// A prerequisite of a run: its name, and which of that name it is (a package for each
// architecture shares one name).
struct RowKey {
  std::string name;
  int occurrence = 1;
  // Orders by name, then occurrence, so that the key can serve in the map and the set of the
  // matrix.
  bool operator<(const RowKey& other) const {
    return name != other.name ? name < other.name : occurrence < other.occurrence;
  }
};

// Keys are in the order of the run's prerequisites, so a key's index is also its outcome's index.
// Outcomes named A, B, A give A 1, B 1, A 2.
std::vector<RowKey> RowKeys(const MachineRun& run) {
  std::vector<RowKey> keys;
  std::map<std::string, int> seen;
  for (const auto& outcome : run.prerequisites) keys.push_back({outcome.name, ++seen[outcome.name]});
  return keys;
}

// The first of a name goes unnumbered; the second reads "A (2)". This keeps rows of one name apart
// in the tables and in the JSON object.
std::string Label(const RowKey& key) {
  return key.occurrence == 1 ? key.name : key.name + " (" + std::to_string(key.occurrence) + ")";
}

// The matrix of prerequisites by machine: every prerequisite any run saw, in the order
// they first appeared, and where each is among each run's prerequisites.
struct Matrix {
  std::vector<RowKey> rows;
  std::vector<std::map<RowKey, std::size_t>> places;  // one for each run
};

// A run that saw A, B followed by one that saw B, C gives the rows A, B, C; the second run's
// places are B at 0 and C at 1. A run without prerequisites still gets an empty map, which keeps
// `places` parallel to the runs.
Matrix MatrixOf(const CheckResults& results) {
  Matrix matrix;
  std::set<RowKey> listed;
  for (const auto& run : results.runs) {
    auto& places = matrix.places.emplace_back();
    const auto keys = RowKeys(run);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      places.emplace(keys[i], i);
      // The set decides whether the row is new, while the vector keeps the order of first
      // appearance that a set would lose.
      if (listed.insert(keys[i]).second) matrix.rows.push_back(keys[i]);
    }
  }
  return matrix;
}

// A prerequisite's state on the `r`-th machine: "-" when the run never came to it.
std::string Cell(const CheckResults& results, const Matrix& matrix, std::size_t r, const RowKey& row) {
  // `r` indexes both the runs and the matrix's places, so the matrix must be made from these same
  // results.
  const MachineRun& run = results.runs[r];
  if (!run.ran) return "no run";
  const auto place = matrix.places[r].find(row);
  if (place != matrix.places[r].end()) return StateName(run.prerequisites[place->second].state);
  // The run has no outcome for this prerequisite: "refused" when setup turned the whole system
  // away, which explains the gap, otherwise "-".
  return run.exitCode == SetupCode(RunEvent::PlatformUnsupported) ? "refused" : "-";
}

// Gives the code alone when it has no known meaning, and the problem in place of a code when the
// run did not take place.
std::string ExitText(const MachineRun& run) {
  if (!run.ran) return "no run: " + run.problem;
  return std::to_string(run.exitCode) + (run.exitMeaning.empty() ? "" : " (" + run.exitMeaning + ")");
}

// The findings of `severity` that the baseline does not accept.
std::size_t Count(const CheckResults& results, Severity severity) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < results.findings.size(); ++i) {
    // The condition adds 1 or 0. The loop goes by index because acceptance is asked for by a
    // finding's index.
    count += results.findings[i].severity == severity && !results.Accepted(i);
  }
  return count;
}

// With a baseline: how many of those findings it accepts.
std::string AcceptedText(const CheckResults& results) {
  return results.baselineGiven ? " (" + std::to_string(AcceptedCount(results)) + " accepted by the baseline)" : "";
}

// One error and two warnings with three findings accepted give "1 error(s), 2 warning(s) (3
// accepted by the baseline); the medium is not ready". Machines that setup refuses are named after
// that, but do not alter readiness.
std::string Summary(const CheckResults& results) {
  std::string refused;
  for (const auto& run : results.runs) {
    if (run.ran && run.exitCode == SetupCode(RunEvent::PlatformUnsupported))
      refused += (refused.empty() ? "" : ", ") + run.id;
  }
  return std::to_string(Count(results, Severity::Error)) + " error(s), " +
         std::to_string(Count(results, Severity::Warning)) + " warning(s)" + AcceptedText(results) + "; " +
         (results.HasErrors() ? "the medium is not ready" : "the medium is ready") +
         (refused.empty() ? ""
                          : "; setup refuses " + refused + " (" + SetupCodeText(RunEvent::PlatformUnsupported) +
                                ", see the machine's log lines)");
}

// How a report writes a text that may come from the medium (report_text.h).
using Shown = std::string (*)(const std::string&);

// Columns padded to their widest cell; every cell escaped as its report escapes texts.
std::string Table(std::vector<std::vector<std::string>> rows, bool markdown) {
  // Escaping comes before measuring because it can change a cell's length. With widths taken from
  // the raw texts, the padding below could fall below zero and wrap round to a huge count.
  for (auto& row : rows) {
    for (auto& cell : row) cell = markdown ? MarkdownText(cell) : VisibleText(cell);
  }
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length: the widths grow to the longest row, and new columns start at 0.
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }

  std::ostringstream out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    out << (markdown ? "| " : "  ");
    for (std::size_t i = 0; i < row.size(); ++i) {
      out << row[i] << std::string(widths[i] - row[i].size(), ' ') << (markdown ? " | " : "  ");
    }
    out << "\n";
    if (markdown && r == 0) {
      out << "|";
      // Two more dashes than the column is wide, for the blank on each side of a cell: widths 3
      // and 5 give "|-----|-------|". Markdown needs this line right after the header row.
      for (std::size_t w : widths) out << std::string(w + 2, '-') << "|";
      out << "\n";
    }
  }
  return out.str();
}

// The header, a row for each prerequisite and a closing row of exit codes each have one cell more
// than there are runs, so the columns line up with the machines.
std::vector<std::vector<std::string>> MatrixRows(const CheckResults& results) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"prerequisite"};
  for (const auto& run : results.runs) header.push_back(run.id);
  rows.push_back(header);
  const Matrix matrix = MatrixOf(results);
  for (const auto& key : matrix.rows) {
    std::vector<std::string> row = {Label(key)};
    for (std::size_t r = 0; r < results.runs.size(); ++r) row.push_back(Cell(results, matrix, r, key));
    rows.push_back(row);
  }
  std::vector<std::string> exits = {"(exit code)"};
  for (const auto& run : results.runs) exits.push_back(run.ran ? std::to_string(run.exitCode) : "no run");
  rows.push_back(exits);
  return rows;
}

std::vector<std::vector<std::string>> MachineRows(const MachineRun& run) {
  std::vector<std::vector<std::string>> rows = {{"prerequisite", "state", "detail"}};
  for (const auto& o : run.prerequisites) rows.push_back({o.name, StateName(o.state), o.detail});
  return rows;
}

std::string RestartText(const MachineRun& run) {
  // A restart setup itself asked for is told first, whatever the exit code. Only without one does
  // the exit code show a restart that is left to the user.
  if (run.restartAsked) {
    return "setup restarts Windows; the run resumes at the next logon with " +
           (run.resumeCommand.empty() ? std::string("(no resume entry)") : run.resumeCommand);
  }
  if (run.ran && run.exitCode == SetupCode(RunEvent::RestartNeeded)) {
    return "needed, and left for later (the run ends with " + SetupCodeText(RunEvent::RestartNeeded) + ")";
  }
  return "none";
}

// Writes the restart, product and exit lines even for a machine that did not run; its exit line
// then carries the problem. `shown` is applied to the composed line, so the bullet and label stay
// as they are.
void MachineLines(std::ostringstream& out, const MachineRun& run, const char* bullet, Shown shown) {
  for (const auto& c : run.commands) {
    out << bullet << "runs: " << shown(c.commandLine + " -> " + (c.started ? c.result : "could not start, " + c.result))
        << "\n";
  }
  out << bullet << "restart: " << shown(RestartText(run)) << "\n";
  out << bullet << "product: "
      << shown(run.product ? run.product->commandLine + " -> " + run.product->result : "not started") << "\n";
  out << bullet << "exit code: " << shown(ExitText(run)) << "\n";
  for (const auto& box : run.boxes) out << bullet << "message box: " << shown(box) << "\n";
  for (const auto& line : run.logMessages) {
    // Only messages that begin with ERROR: or WARNING: are shown here; the JSON report carries the
    // whole log.
    if (line.rfind("ERROR:", 0) == 0 || line.rfind("WARNING:", 0) == 0) out << bullet << "log: " << shown(line) << "\n";
  }
}

// The file --write-hashes wrote into (or left), for the text and Markdown reports.
std::string HashesFileLine(const CheckResults& results, Shown shown) {
  // Empty when no checksums file is named; otherwise the line brings its own line end, so callers
  // add only the bullet.
  if (results.hashesFile.empty()) return "";
  return "checksums: " + shown(results.hashesFile) + (results.hashesFileChanged ? ", written" : ", unchanged") + "\n";
}

// Machines are listed with the systems they are: a heading where another group begins.
bool StartsGroup(const CheckResults& results, std::size_t i) {
  // Compares with the run just before, so a group gets a single heading only while its runs stand
  // side by side. Runs without a group start none.
  return !results.runs[i].group.empty() && (i == 0 || results.runs[i - 1].group != results.runs[i].group);
}

}  // namespace

// Warnings and accepted errors do not count. This is true exactly when the summary's error count
// is above 0.
bool CheckResults::HasErrors() const {
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].severity == Severity::Error && !Accepted(i)) return true;
  }
  return false;
}

std::string TextReport(const CheckResults& results) {
  std::ostringstream out;
  out << "medium-check: " << VisibleText(results.medium) << "\n\nFindings\n";
  if (results.findings.empty()) out << "  none\n";
  for (const auto& f : results.findings) {
    out << "  " << SeverityName(f.severity) << " [" << f.code << "] " << VisibleText(Location(f)) << "\n    "
        << VisibleText(f.message) << "\n    fix: " << VisibleText(f.fix) << "\n";
  }
  if (!results.hashesFile.empty()) out << "  " << HashesFileLine(results, VisibleText);
  for (const auto& line : results.hashesWritten) out << "  hash: " << VisibleText(line) << "\n";
  if (!results.runs.empty()) out << "\nPrerequisites by machine\n" << Table(MatrixRows(results), false);
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    const MachineRun& run = results.runs[i];
    if (StartsGroup(results, i)) out << "\n== " << VisibleText(run.group) << " ==\n";
    out << "\n" << VisibleText(run.title) << " (" << VisibleText(run.id) << ")\n";
    // Without outcomes the table would be a bare header, so it is left out.
    if (run.ran && !run.prerequisites.empty()) out << Table(MachineRows(run), false);
    MachineLines(out, run, "  ", VisibleText);
  }
  out << "\n" << VisibleText(Summary(results)) << "\n";
  return out.str();
}

// Unlike the text report, this one puts the summary at the top. The blank lines around headings
// and tables are part of the format: Markdown needs them to tell a table from the paragraph before
// it.
std::string MarkdownReport(const CheckResults& results) {
  std::ostringstream out;
  out << "# Medium check: " << MarkdownText(results.medium) << "\n\n**" << MarkdownText(Summary(results))
      << "**\n\n## Findings\n\n";
  if (results.findings.empty()) out << "None.\n";
  if (!results.findings.empty()) {
    std::vector<std::vector<std::string>> rows = {{"severity", "finding", "where", "what happens", "fix"}};
    for (const auto& f : results.findings) rows.push_back({SeverityName(f.severity), f.code, Location(f), f.message, f.fix});
    out << Table(rows, true);
  }
  if (!results.hashesFile.empty()) out << "- " << HashesFileLine(results, MarkdownText);
  for (const auto& line : results.hashesWritten) out << "- hash: " << MarkdownText(line) << "\n";
  if (!results.runs.empty()) out << "\n## Prerequisites by machine\n\n" << Table(MatrixRows(results), true);
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    const MachineRun& run = results.runs[i];
    if (StartsGroup(results, i)) out << "\n## " << MarkdownText(run.group) << "\n";
    out << "\n### " << MarkdownText(run.title) << " (" << MarkdownText(run.id) << ")\n\n";
    if (run.ran && !run.prerequisites.empty()) out << Table(MachineRows(run), true) << "\n";
    MachineLines(out, run, "- ", MarkdownText);
  }
  return out.str();
}

std::string JsonReport(const CheckResults& results) {
  json report = {{"medium", results.medium}, {"ready", !results.HasErrors()}};
  report["findings"] = json::array();
  for (std::size_t i = 0; i < results.findings.size(); ++i) {
    const Finding& f = results.findings[i];
    json finding = {{"severity", SeverityName(f.severity)}, {"code", f.code}, {"file", f.file},
                    {"where", f.where}, {"message", f.message}, {"fix", f.fix}};
    // Both branches are wrapped in json because the conditional operator needs one common type. A
    // finding without a line gets null, not 0.
    finding["line"] = f.line > 0 ? json(f.line) : json(nullptr);
    // A code that the catalogue does not know still gets its finding, with a null title.
    const FindingKind* kind = FindingKindOf(f.code);
    finding["title"] = kind ? json(kind->title) : json(nullptr);
    finding["accepted"] = results.Accepted(i);
    report["findings"].push_back(finding);
  }
  report["hashesWritten"] = results.hashesWritten;
  // Null means that no baseline was given, which a reader can tell from 0, a baseline that
  // accepted nothing.
  report["acceptedByBaseline"] = results.baselineGiven ? json(AcceptedCount(results)) : json(nullptr);
  report["hashesFile"] = results.hashesFile.empty() ? json(nullptr) : json(results.hashesFile);
  report["machines"] = json::array();
  for (const auto& run : results.runs) {
    json machine = {{"id", run.id}, {"title", run.title}, {"group", run.group}, {"ran", run.ran}};
    // Present only for a machine that did not run; its exitCode is then null, while the other
    // fields are written as usual.
    if (!run.ran) machine["problem"] = run.problem;
    machine["exitCode"] = run.ran ? json(run.exitCode) : json(nullptr);
    machine["exitMeaning"] = run.exitMeaning;
    machine["prerequisites"] = json::array();
    for (const auto& o : run.prerequisites) {
      machine["prerequisites"].push_back({{"name", o.name}, {"state", StateName(o.state)}, {"detail", o.detail}});
    }
    machine["commands"] = json::array();
    for (const auto& c : run.commands) {
      machine["commands"].push_back({{"commandLine", c.commandLine}, {"started", c.started}, {"result", c.result}});
    }
    machine["product"] = run.product ? json{{"commandLine", run.product->commandLine}, {"result", run.product->result}}
                                     : json(nullptr);
    machine["restart"] = {{"asked", run.restartAsked}, {"resumeCommand", run.resumeCommand}};
    machine["messageBoxes"] = run.boxes;
    machine["log"] = run.logMessages;
    report["machines"].push_back(machine);
  }
  json cells = json::object();
  const Matrix matrix = MatrixOf(results);
  for (const auto& key : matrix.rows) {
    // The labels become keys, so the numbering of equal names matters here: without it the second
    // package of a name would overwrite the first. The library sorts object keys, so the rows
    // appear by label and not in the matrix's order.
    json& row = cells[Label(key)];
    for (std::size_t r = 0; r < results.runs.size(); ++r) row[results.runs[r].id] = Cell(results, matrix, r, key);
  }
  report["matrix"] = cells;
  // Texts the medium gave that are not UTF-8 come through with replacement characters.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
