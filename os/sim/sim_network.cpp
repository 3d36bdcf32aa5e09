#include "os/sim/areas.h"

namespace os::sim {

NetworkAnswer Machine::SimNetwork::IsNetworkAlive() {
  const NetworkState& n = m_.network;
  if (n.upAt && m_.ticks >= *n.upAt) return {true, n.flags, kErrorSuccess};
  return {false, 0, n.errorWhileDown};
}

}  // namespace os::sim
