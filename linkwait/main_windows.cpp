// Entry point of Linkwait on Windows: a console program with narrow arguments.
#include "linkwait.h"
#include "os/platform.h"
#include "os/win32/win32_platform.h"

int main(int argc, char** argv) {
  os::win32::RestrictDllSearch();
  os::win32::Win32Platform platform;
  os::Install(&platform);
  return RunLinkwait(std::vector<std::string>(argv + 1, argv + argc));
}
