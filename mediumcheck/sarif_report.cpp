/*
 * Builds the SARIF log as a JSON value and returns it as indented text ending in a newline. The
 * run starts with the rules made from the finding catalogue and the medium's folder as base URI;
 * then each finding becomes a result, in the order of results.findings, because Accepted is asked
 * by that same index. File names stay relative to the base, so a reader of the log joins the two
 * URIs.
 */
#include "sarif_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "finding_catalogue.h"

using nlohmann::json;

namespace {

const char* Level(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

// A URI reference of its bytes: unreserved characters and "/" as they are, the rest
// percent-encoded (UTF-8 bytes each).
std::string PercentEncoded(const std::string& text) {
  std::string uri;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminator; c is unsigned, so a byte prints as
      // exactly two digits, a space as "%20".
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

// A medium path ("common\dotnet35\dotnetfx35.exe") as a URI relative to the medium.
std::string RelativeUri(std::string file) {
  std::replace(file.begin(), file.end(), '\\', '/');
  return PercentEncoded(file);
}

std::string FolderUri(const std::string& folder) {
  std::string path = std::filesystem::absolute(folder).lexically_normal().generic_string();
  // The closing slash matters: resolving a relative URI drops whatever follows the base's last
  // slash, so without it "/srv/medium" would lose "medium".
  if (path.empty() || path.back() != '/') path += '/';
  return "file://" + PercentEncoded(path);
}

json Rules() {
  json rules = json::array();
  for (const auto& kind : FindingCatalogue()) {
    const char* level = kind.severity == CatalogueSeverity::Error ? "error" : "warning";
    rules.push_back({{"id", kind.code},
                     {"shortDescription", {{"text", kind.title}}},
                     {"help", {{"text", kind.help}}},
                     {"defaultConfiguration", {{"level", level}}}});
  }
  return rules;
}

int RuleIndex(const std::string& code) {
  const auto& catalogue = FindingCatalogue();
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (code == catalogue[i].code) return static_cast<int>(i);
  }
  return -1;
}

json Result(const Finding& f, bool baselineGiven, bool accepted) {
  json result = {{"ruleId", f.code},
                 {"level", Level(f.severity)},
                 {"message", {{"text", f.message + " (fix: " + f.fix + ")"}}},
                 {"partialFingerprints", {{"mediumCheckFingerprint/v1", Fingerprint(f)}}}};
  // The position holds because Rules() lists the same catalogue in the same order; a code outside
  // it gives -1, and the result then carries ruleId alone.
  const int index = RuleIndex(f.code);
  if (index >= 0) result["ruleIndex"] = index;
  if (!f.file.empty()) {
    json physical = {{"artifactLocation", {{"uri", RelativeUri(f.file)}, {"uriBaseId", kSarifMediumBase}}}};
    if (f.line > 0) physical["region"] = {{"startLine", f.line}};
    json location = {{"physicalLocation", physical}};
    if (!f.where.empty()) location["logicalLocations"] = json::array({{{"fullyQualifiedName", f.where}}});
    result["locations"] = json::array({location});
  }
  if (baselineGiven) {
    result["baselineState"] = accepted ? "unchanged" : "new";
    if (accepted) {
      result["suppressions"] = json::array({{{"kind", "external"}, {"justification", "accepted by the baseline"}}});
    }
  }
  return result;
}

}  // namespace

std::string SarifReport(const CheckResults& results) {
  json run = {{"tool", {{"driver", {{"name", "medium-check"}, {"rules", Rules()}}}}},
              {"originalUriBaseIds", {{kSarifMediumBase, {{"uri", FolderUri(results.medium)}}}}},
              {"results", json::array()}};
  for (std::size_t i = 0; i < results.findings.size(); ++i) {
    run["results"].push_back(Result(results.findings[i], results.baselineGiven, results.Accepted(i)));
  }
  const json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                    {"version", "2.1.0"},
                    {"runs", json::array({run})}};
  // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
  // throw and no report would come out.
  return log.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
