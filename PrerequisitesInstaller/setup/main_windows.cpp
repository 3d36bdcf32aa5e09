// Entry point of Setup.exe on Windows (a GUI program; the MinGW start-up code calls
// wmain for -municode programs of either subsystem).
#include "os/platform.h"
#include "os/win32/win32_platform.h"
#include "setup_main.h"

int wmain(int, wchar_t**) {
  os::win32::RestrictDllSearch();
  os::win32::Win32Platform platform;
  os::Install(&platform);
  return RunSetup();
}
