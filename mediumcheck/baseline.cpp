#include "baseline.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "os/sim/text.h"
#include "prereqlib/generic/installer_hash.h"

using nlohmann::json;

namespace {

constexpr char kMarker[] = "mediumCheckBaseline";
constexpr int kFormat = 1;

// The message as it stays when lines move: "line 5, column 3" and "lines 4 and 7" lose
// their numbers.
std::string WithoutLineNumbers(const std::string& message) {
  static const std::regex numbered(R"(\b(lines?|columns?)( [0-9]+)((,| and| to) [0-9]+)*)");
  return std::regex_replace(message, numbered, "$1");
}

std::string Sha256Hex(const std::string& text) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) || size != digest.size()) {
    throw std::runtime_error("cannot take a SHA-256 digest");
  }
  return os::sim::ToUtf8(HexDigest(digest));
}

bool IsEntry(const json& entry) {
  if (!entry.is_object()) return false;
  for (const char* member : {"code", "file", "fingerprint"}) {
    if (!entry.contains(member) || !entry[member].is_string()) return false;
  }
  return true;
}

}  // namespace

std::string Fingerprint(const Finding& finding) {
  const std::string parts[] = {finding.code, finding.file, finding.where, WithoutLineNumbers(finding.message)};
  std::string text;
  for (const auto& part : parts) text += part + '\0';
  return Sha256Hex(text);
}

std::string BaselineText(const std::vector<Finding>& findings) {
  json baseline = {{kMarker, kFormat}, {"findings", json::array()}};
  for (const auto& f : findings) {
    baseline["findings"].push_back(
        {{"code", f.code}, {"file", f.file}, {"fingerprint", Fingerprint(f)}, {"message", f.message}});
  }
  return baseline.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

AcceptedFindings ReadBaseline(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the baseline " + file.string());
  const json baseline = json::parse(in, nullptr, false);
  if (baseline.is_discarded()) throw std::runtime_error("the baseline " + file.string() + " is not JSON");
  if (!baseline.is_object() || baseline.value(kMarker, json()) != kFormat || !baseline.contains("findings") ||
      !baseline["findings"].is_array()) {
    throw std::runtime_error("the baseline " + file.string() + " is not a medium-check baseline (one that --write-baseline writes)");
  }
  AcceptedFindings accepted;
  for (std::size_t i = 0; i < baseline["findings"].size(); ++i) {
    const json& entry = baseline["findings"][i];
    if (!IsEntry(entry)) {
      throw std::runtime_error("the baseline " + file.string() + " has an entry without its code, file and fingerprint (entry " +
                               std::to_string(i + 1) + ")");
    }
    ++accepted[entry["fingerprint"].get<std::string>()];
  }
  return accepted;
}

void ApplyBaseline(CheckResults& results, AcceptedFindings accepted) {
  results.baselineGiven = true;
  results.accepted.assign(results.findings.size(), false);
  for (std::size_t i = 0; i < results.findings.size(); ++i) {
    auto entry = accepted.find(Fingerprint(results.findings[i]));
    if (entry == accepted.end() || entry->second == 0) continue;
    --entry->second;
    results.accepted[i] = true;
  }
}

std::size_t AcceptedCount(const CheckResults& results) {
  return static_cast<std::size_t>(std::count(results.accepted.begin(), results.accepted.end(), true));
}
