#include "os/platform.h"

#include <cstdio>
#include <cstdlib>

namespace os {
namespace {
IPlatform* g_platform = nullptr;
}

IPlatform& Current() {
  if (g_platform == nullptr) {
    std::fputs("no operating-system port installed\n", stderr);
    std::abort();
  }
  return *g_platform;
}

void Install(IPlatform* platform) { g_platform = platform; }

ScopedPlatform::ScopedPlatform(IPlatform& platform) : previous_(g_platform) { g_platform = &platform; }
ScopedPlatform::~ScopedPlatform() { g_platform = previous_; }

}  // namespace os
