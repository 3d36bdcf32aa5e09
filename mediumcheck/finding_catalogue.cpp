/*
 * Builds one table from findings.def on first use; look-ups scan it in order and return pointers
 * into it, not copies.
 */
#include "finding_catalogue.h"

const std::vector<FindingKind>& FindingCatalogue() {
  static const std::vector<FindingKind> kCatalogue = {
#define FINDING(code, severity, title, help) {code, CatalogueSeverity::severity, title, help},
#include "findings.def"
#undef FINDING
  };
  return kCatalogue;
}

const FindingKind* FindingKindOf(const std::string& code) {
  for (const auto& kind : FindingCatalogue()) {
    if (code == kind.code) return &kind;
  }
  return nullptr;
}

bool Allows(const FindingKind& kind, Severity severity) {
  if (kind.severity == CatalogueSeverity::WarningOrError) return true;
  // A kind of one severity must match exactly: Warning with Warning compares false == false, so it
  // is allowed.
  return (kind.severity == CatalogueSeverity::Error) == (severity == Severity::Error);
}
