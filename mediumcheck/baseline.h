// A baseline: the findings of a medium accepted once (a system the medium means not to
// serve, say), so that a build fails on new findings only. The file is JSON:
//   { "mediumCheckBaseline": 1, "findings": [ { "code", "file", "fingerprint", "message" } ] }
// A fingerprint survives a move of lines: it is taken over the code, the file, the
// place inside it or prerequisite the finding concerns (`where`) and its message without line and column
// numbers; any other change of those makes it a new finding.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "check_results.h"

// 64 hexadecimal digits.
std::string Fingerprint(const Finding& finding);

// The baseline file's text for `findings`.
std::string BaselineText(const std::vector<Finding>& findings);

// How many findings of each fingerprint a baseline accepts. Raises std::runtime_error,
// naming the file and what is wrong, when it cannot be read or is no baseline.
using AcceptedFindings = std::map<std::string, int>;
AcceptedFindings ReadBaseline(const std::filesystem::path& file);

// Marks the findings the baseline accepts (each of its entries accepts one finding).
void ApplyBaseline(CheckResults& results, AcceptedFindings accepted);

std::size_t AcceptedCount(const CheckResults& results);
