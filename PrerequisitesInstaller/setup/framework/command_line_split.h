// The usual Windows splitting of a wide command line into its parameters (the rules of
// CommandLineToArgvW): blanks separate, double quotes group and are removed,
// backslashes escape a following quote.
#pragma once

#include <vector>

#include "os/types.h"

// The program name first, then every parameter.
std::vector<os::Text> SplitCommandLine(const os::Text& commandLine);

// Whether a parameter must be written in quotes to come through the splitting as
// itself: an empty one, or one with a blank, a tab or a double quote.
bool NeedsQuotes(const os::Text& parameter);
// The parameter as the splitting gives it back: unchanged when it needs no quotes,
// else between double quotes, with each quote inside escaped by a backslash and the
// backslashes before a quote (and before the closing quote) doubled.
os::Text QuoteParameter(const os::Text& parameter);
