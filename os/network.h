// Network-status area of the port: the connectivity query of the System Event
// Notification Service (IsNetworkAlive of sensapi.dll).
#pragma once

#include "os/types.h"

namespace os {

// The kinds of connection IsNetworkAlive reports in its flags word.
enum NetworkAliveFlag : std::uint32_t {
  kNetworkAliveLan = 0x1,
  kNetworkAliveWan = 0x2,
  kNetworkAliveAol = 0x4,
};

struct NetworkAnswer {
  bool alive = false;
  std::uint32_t flags = 0;      // the kinds of connection; meaningful only when alive
  std::uint32_t lastError = 0;  // the last system error the call left (0: plainly no network)
};

class INetworkStatus {
 public:
  virtual ~INetworkStatus() = default;
  // IsNetworkAlive. sensapi.dll is loaded from the system folder on the first call; when
  // it or the function is missing, the answer is "not alive" with the loader's error.
  virtual NetworkAnswer IsNetworkAlive() = 0;
};

}  // namespace os
