// The check's findings as a SARIF 2.1.0 log, for code-review and pipeline tools: one rule
// per code of the catalogue of findings, one result per finding at its file and line
// (relative to the medium, base id MEDIUM), and with a baseline each result's state.
#pragma once

#include <string>

#include "check_results.h"

// The uriBaseId of every result's file: the medium's folder.
inline constexpr char kSarifMediumBase[] = "MEDIUM";

std::string SarifReport(const CheckResults& results);
