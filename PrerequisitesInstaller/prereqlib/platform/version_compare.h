// The two comparisons of configuration requirements. Their rules differ on purpose and
// existing configurations rely on them as they are.
#pragma once

#include "os/types.h"

// The running Windows against a required version; condition "EQU", "LT", "GT", "LEQ"
// or "GEQ", exact case.
bool CompareOsVersion(const os::Text& major, const os::Text& minor, const os::Text& build,
                      const os::Text& servicePackMajor, const os::Text& servicePackMinor,
                      const os::Text& productType, const os::Text& condition);

// `actual` against `expected`, compared as texts code unit by code unit; the condition
// is taken in any case.
bool CompareValues(const os::Text& expected, const os::Text& actual, const os::Text& condition);
