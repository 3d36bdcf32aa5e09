// Entry point of Servdock.exe on Windows: a console program that the Service Control
// Manager starts as a service's executable.
#include "os/platform.h"
#include "os/win32/win32_platform.h"
#include "service_host.h"

int main() {
  os::win32::RestrictDllSearch();
  os::win32::Win32Platform platform;
  os::Install(&platform);
  return RunServdock();
}
