// Entry point of servdock on Linux: the run happens on the simulated machine of the
// profile named by RUVUVARA_MACHINE (whose "service" member makes the simulated Service
// Control Manager start it), its effects journaled to RUVUVARA_JOURNAL.
#include "os/sim/profile.h"
#include "service_host.h"

int main(int argc, char** argv) {
  return os::sim::RunOnSimulatedMachine("servdock", argc, argv, [](os::sim::Machine&) { return RunServdock(); });
}
