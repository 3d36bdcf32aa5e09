// The operating-system port of the loaded library. Reqscan has no entry point of its
// own: the first call of any export installs the port for the whole process, and it
// stays until the process ends (nothing is freed while the loader may hold its lock).
#pragma once

#include "os/types.h"

// True when the port is ready; otherwise false with the reason in `problem`.
bool EnsureReqscanPlatform(os::Text& problem);
