// The one catalogue of finding codes (findings.def): each code with its severity, a
// title and a help text, for the report and for the tests that hold the checker and the documentation
// to it.
#pragma once

#include <string>
#include <vector>

#include "check_results.h"

enum class CatalogueSeverity { Error, Warning, WarningOrError };

struct FindingKind {
  const char* code;
  CatalogueSeverity severity;
  const char* title;
  const char* help;  // what to do, shortly
};

const std::vector<FindingKind>& FindingCatalogue();
// The catalogue's entry of `code`; nullptr when it has none.
const FindingKind* FindingKindOf(const std::string& code);
// Whether a finding of `kind` may have `severity`.
bool Allows(const FindingKind& kind, Severity severity);
