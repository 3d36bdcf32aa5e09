// The registry mechanism of the generic prerequisites: the RegKeys entries of a record,
// each naming a value and optionally the value expected of it and a condition.
#pragma once

#include <optional>

#include "prereqlib/config/prerequisite_records.h"

// True when any entry that applies to this system is satisfied; every entry is
// visited. Raises CDescriptiveException when the record has no entries or an entry
// has no Key; registry failures only leave an entry unsatisfied.
bool CheckRegistryKeys(const CXmlPrerequisiteInfo& info);

// `actual` against `expected` under `condition` ("EQU", "LT", "GT", "LEQ", "GEQ", any
// case). Dotted texts compare part by part: parts of digits as numbers, other parts as
// texts; the first unequal pair decides, and equal versions satisfy EQU, LEQ and GEQ.
bool MatchesExpectedValue(const os::Text& expected, const os::Text& actual, const os::Text& condition);

// Whether `condition` is one of "EQU", "LT", "GT", "LEQ", "GEQ" in any case; any other
// condition is satisfied by no comparison of dotted values.
bool IsConditionKeyword(const os::Text& condition);

// The predefined key of a hive name such as "HKEY_LOCAL_MACHINE" (exact case, the ten
// names of the configuration files); nullopt for any other text.
std::optional<os::Hive> HiveFromName(const os::Text& name);

// A value read as text in the process's own registry view, whatever its type, into a
// buffer of 1,024 bytes. When the key cannot be opened, it is tried once more with every
// backslash doubled. nullopt when the key or value cannot be read or does not fit.
std::optional<os::Text> ReadRegistryText(os::Hive hive, const os::Text& key, const os::Text& valueName);
