// The usual Windows splitting of a wide command line into its parameters (the rules of
// CommandLineToArgvW): blanks separate, double quotes group and are removed,
// backslashes escape a following quote.
#pragma once

#include <vector>

#include "os/types.h"

// The program name first, then every parameter.
std::vector<os::Text> SplitCommandLine(const os::Text& commandLine);
