// Running the chosen installer of a generic prerequisite by its file type and judging
// its exit code.
#pragma once

#include <cstdint>

#include "prereqlib/generic/installer_choice.h"

// Starts the installer and waits for it: ".exe" in its own folder, ".msi" through
// msiexec /i, ".msu" through wusa, ".bat" through cmd.exe /c (a 32-bit process on
// 64-bit Windows starts .exe and .bat with file-system redirection off). Any other
// type runs nothing and counts as exit code 0.
std::uint32_t RunGenericInstaller(const InstallerCommand& command);

// The command line cmd.exe runs a batch installer with: the whole command in one pair
// of quotes, which cmd removes, so a quoted path with blanks stays intact.
os::Text BatchCommandLine(const InstallerCommand& command);

// Returns on success (0, 1641, 3011; 3010 and 5100 after the restart request, or
// without one when the arguments asked for no restart); raises CDescriptiveException
// with the text of the exit code otherwise. `silent` is handed to the restart.
void JudgeGenericExitCode(std::uint32_t exitCode, const InstallerCommand& command, bool silent);
