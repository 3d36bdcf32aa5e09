// On Windows: the real port. The host process (an installer, a Java VM) decides the DLL
// search path; the port loads its non-KnownDLL libraries by full path itself.
#include "os/platform.h"
#include "os/win32/win32_platform.h"
#include "reqscan_platform.h"

bool EnsureReqscanPlatform(os::Text& /*problem*/) {
  static os::IPlatform* const platform = [] {
    auto* created = new os::win32::Win32Platform();
    os::Install(created);
    return created;
  }();
  return platform != nullptr;
}
