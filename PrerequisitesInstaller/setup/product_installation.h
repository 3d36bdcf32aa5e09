// The product's own installer, started after the prerequisites: how setup's command
// line reaches it and what a script installer's exit code means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/types.h"

// The buffer of the product installer's full path, its terminating null included: a
// longer path is refused.
inline constexpr std::size_t kProductPathCapacity = 260;

// The arguments for the product installer: every "/s" that stands as an argument of
// its own (outside double quotes) becomes "/quiet"; everything else, "/S" and "/silent"
// included, reaches the product unchanged.
os::Text ProductInstallerArguments(const os::Text& extraArguments);

// The same arguments as msiexec reads them. `arguments` are quoted by the C run-time's
// rules, which a program's start-up code undoes, but msiexec takes a quoted property
// value literally: each parameter is split out again and written with a value that
// holds a blank, a tab or a quote in double quotes (NAME="value" for a property),
// its backslashes as they are and an inner quote doubled; an empty property value as
// NAME="".
os::Text MsiexecArguments(const os::Text& arguments);

// The message for a script installer's non-zero exit code (Windows Installer error
// codes; any other code is named in a general text).
os::Text ScriptExitMessage(std::uint32_t exitCode);

// Starts the product installer at `installPath` with `arguments` by the kind of file:
// a package through msiexec (with the arguments in its own form) and any other program,
// waited for when `wait`; a script through the console script host, hidden and always
// waited for (a non-zero exit is logged as ERROR to `logFile`). Gives the installer's
// exit code when it was waited for. Raises CDescriptiveException when the installer
// cannot be started or its path does not fit a path buffer.
std::optional<std::uint32_t> InstallProduct(const os::Text& logFile, const os::Text& installPath,
                                            const os::Text& arguments, bool wait);
