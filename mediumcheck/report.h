// The check's results as text for a terminal, Markdown for a pull request, or JSON for
// machines (schema in docs/medium-check.md).
#pragma once

#include <string>

#include "check_results.h"

std::string TextReport(const CheckResults& results);
std::string MarkdownReport(const CheckResults& results);
std::string JsonReport(const CheckResults& results);
