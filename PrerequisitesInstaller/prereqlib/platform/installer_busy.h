// Windows Installer runs one installation at a time: while another one holds its
// execution mutex, msiexec ends at once with 1618. Setup waits for it instead.
#pragma once

#include <cstdint>

#include "os/types.h"

constexpr std::uint32_t kErrorInstallAlreadyRunning = 1618;
// How often msiexec is started when it keeps answering 1618, the first start included.
constexpr int kMaxWindowsInstallerStarts = 3;

// Whether the program of a start is Windows Installer's msiexec.exe (any folder, any case).
bool IsWindowsInstallerProgram(const os::Text& programPath);

// While Windows Installer's execution mutex exists, waits (polling it every few seconds,
// never taking it, with the caller's window messages flowing) for at most 10 minutes; an
// INFO line of the story when the wait begins and one when it ends, naming `commandLine`.
void WaitWhileWindowsInstallerBusy(const os::Text& commandLine);
