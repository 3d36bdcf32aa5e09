// Small text helpers shared by the platform services: number padding, insert
// sequences and cutting texts to the fixed buffers the program keeps.
#pragma once

#include <initializer_list>

#include "os/types.h"

// Decimal text of `value`, left-padded with zeros to `width` digits ("%04d", "%02d").
os::Text PadNumber(long long value, int width);

// Fills the insert sequences %1, %2, ... of `text` with `inserts`; other "%" stay.
os::Text FillInserts(const os::Text& text, std::initializer_list<os::Text> inserts);

// Fills the printf fields "%s" and "%d" of `text` in order with `fields` (already
// written as text); "%%" is one "%". Used for string-table texts written for printf.
os::Text FillPrintfFields(const os::Text& text, std::initializer_list<os::Text> fields);

// The text as it fits into a buffer of `capacity` characters with its terminating zero.
os::Text CutToBuffer(const os::Text& text, std::size_t capacity);

// Every occurrence of `from` in `text` replaced by `to`.
os::Text ReplaceAll(os::Text text, const os::Text& from, const os::Text& to);

// The text in lower case, character by character (towlower).
os::Text LowerCase(os::Text text);
// The text in upper case, character by character (towupper).
os::Text UpperCase(os::Text text);

// The number at the start of a text as the C library's strtod reads it in the "C"
// locale: leading blanks, a sign, decimals with an exponent, hexadecimal, infinity and
// not-a-number; a text that starts with no number reads as 0.
double LeadingFloatingNumber(const os::Text& text);

// The leading decimal number of a text as the C runtime's _wtoi reads it (no digits
// give 0, beyond the int range it saturates), taken as the unsigned number a Windows
// version field is compared with.
std::uint32_t DecimalNumber(const os::Text& text);
