// Registry values as the registry stores them: UTF-16LE text with its terminating zero,
// and the entries of a multi-string.
#pragma once

#include <vector>

#include "os/types.h"

// A REG_SZ value holding `text` and its terminating zero.
os::RegValue TextValue(const os::Text& text);
// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first zero (or to the end of
// the data when the zero is missing); an odd last byte is left out.
os::Text TextOf(const os::RegValue& value);
// A REG_MULTI_SZ value holding `entries` (none empty), each with its zero, and the zero
// that ends the list.
os::RegValue MultiStringValue(const std::vector<os::Text>& entries);
// A REG_DWORD value.
os::RegValue DwordValue(std::uint32_t value);
// The entries of a REG_MULTI_SZ value in order, read to the end of the value's data.
// Empty entries inside the list are kept (PendingFileRenameOperations writes a delete
// as a source followed by an empty destination); the zeros that end the list, and any
// after them, add no entry. An odd last byte is left out.
std::vector<os::Text> MultiStringEntries(const os::RegValue& value);
