// Entry point of servdock on Linux: the run happens on the simulated machine of the
// profile named by RUVUVARA_MACHINE (whose "service" member makes the simulated Service
// Control Manager start it), its effects journaled to RUVUVARA_JOURNAL.
#include <cstdio>

#include "os/platform.h"
#include "os/sim/profile.h"
#include "service_host.h"

int main(int argc, char** argv) {
  std::unique_ptr<os::sim::Machine> machine;
  try {
    machine = os::sim::MachineFromEnvironment(argc, argv);
  } catch (const os::sim::ProfileError& e) {
    std::fprintf(stderr, "servdock: %s\n", e.what());
    return 2;
  }
  os::Install(machine.get());
  int result = RunServdock();
  os::Install(nullptr);
  return result;
}
