// Numbers and version parts of configuration texts, as the generic prerequisites
// compare them.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "prereqlib/platform/text_format.h"

// True when the text is not empty and holds only the digits 0 to 9.
bool IsDecimalDigits(const os::Text& text);

// Orders two parts of dotted versions: <0, 0 or >0 for `a` against `b`. Two parts of
// digits only compare as numbers (10 above 9, 007 equal to 7, any length); any other
// pair compares as texts, code unit by code unit.
int CompareVersionParts(const os::Text& a, const os::Text& b);

