// The product's own installer, started after the prerequisites: how setup's command
// line reaches it and what a script installer's exit code means.
#pragma once

#include <cstdint>

#include "os/types.h"

// The arguments for the product installer: every "/s" that stands as an argument of
// its own (outside double quotes) becomes "/quiet"; everything else, "/S" and "/silent"
// included, reaches the product unchanged.
os::Text ProductInstallerArguments(const os::Text& extraArguments);

// The message for a script installer's non-zero exit code (Windows Installer error
// codes; any other code is named in a general text).
os::Text ScriptExitMessage(std::uint32_t exitCode);

// Starts the product installer at `installPath` with `arguments` by the kind of file:
// a package through msiexec and any other program without waiting, a script through the
// console script host, hidden and waited for (a non-zero exit is logged as ERROR to
// `logFile`). Raises CDescriptiveException when the installer cannot be started or its
// path does not fit a path buffer.
void InstallProduct(const os::Text& logFile, const os::Text& installPath, const os::Text& arguments);
