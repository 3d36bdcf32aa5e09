// Whether a generic prerequisite or one of its entries applies to this machine: by
// processor architecture and by the named entries of its SupportedOperatingSystems.
#pragma once

#include "prereqlib/config/prerequisite_records.h"

// "x64": only a 64-bit x86 Windows; "ia64": only an Itanium Windows; "x86": only a
// Windows that is neither. Any other text, the empty one included, fits every machine.
bool MatchesArchitecture(const os::Text& osArch);

// True when the record lists no operating systems (first Name empty), or when an entry
// named `name` (ignoring case) describes the running Windows.
bool MatchesOperatingSystemName(const CXmlPrerequisiteInfo& info, const os::Text& name);

// `names` cut at ","; true when any of the names matches (the whole text when it holds
// no comma). Used for the OperatingSystems texts of installer entries and registry keys.
bool MatchesAnyOperatingSystemName(const CXmlPrerequisiteInfo& info, const os::Text& names);

// True when the record lists no operating systems, or when any listed entry (up to the
// first without a Name) describes the running Windows.
bool AppliesToThisSystem(const CXmlPrerequisiteInfo& info);
