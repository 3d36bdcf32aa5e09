// Linkwait: started after a logon through the resume entry of setup, it waits (at most
// 15 minutes) until the machine has a working network connection, waits a further
// delay and then starts the command it was given, normally setup on a network drive,
// without waiting for it. All text is narrow (the system's ANSI code page).
//
//   Linkwait <program> <delay>               a time-out is shown in a message box
//   Linkwait <program> <argument> <delay>    a time-out is written to the log only
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The program's run, given its arguments after its own name; the exit code: 0 when a
// network came up (whether or not the command could be started), 1 when none came up
// within 15 minutes, 2 when the arguments are not of either form (a usage text then
// goes to the standard error).
int RunLinkwait(const std::vector<std::string>& arguments);

// The command that is started: the program, quoted when its path holds a blank and is
// not quoted already (so that Windows never splits it), then the argument if any.
std::string BuildCommand(const std::string& program, const std::string* argument);

// A delay argument in milliseconds: the decimal digits it begins with (after blanks),
// 0 when there are none; values beyond 2147483647 give 2147483647.
std::uint32_t ParseDelay(const std::string& text);
