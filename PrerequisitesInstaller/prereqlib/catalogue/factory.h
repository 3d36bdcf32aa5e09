// Built-in prerequisites by identifier.
#pragma once

#include <memory>
#include <vector>

#include "prereqlib/catalogue/prerequisite.h"

// The object of the identifier's class (identifiers are compared in lower case, in the
// order of the catalogue table; "jre..." and "vc2008_x64_redist..." are prefixes);
// raises CDescriptiveException (3007) for an unknown identifier.
std::unique_ptr<CPrerequisite> CreatePrerequisite(const os::Text& identifier);

// The identifiers of the catalogue in comparison order; `prefix` marks those that match
// every identifier starting with them ("jre", "vc2008_x64_redist").
struct BuiltInIdentifier {
  os::Text identifier;
  bool prefix = false;
};
std::vector<BuiltInIdentifier> BuiltInIdentifiers();

// The Java run-time version a "jre..." identifier (lower case) asks for: the three
// characters after "jre" ("jre1.6.0_20" asks for "1.6").
os::Text JreVersionOfIdentifier(const os::Text& identifier);
// The Java run-time version the last "jre..." identifier asked for.
const os::Text& RequiredJreVersion();
