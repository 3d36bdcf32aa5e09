// Entry point of setup on Linux: the run happens on the simulated machine of the
// profile named by RUVUVARA_MACHINE, its effects journaled to RUVUVARA_JOURNAL.
#include "os/sim/profile.h"
#include "setup_main.h"
#include "string_table_data.h"

int main(int argc, char** argv) {
  return os::sim::RunOnSimulatedMachine("setup", argc, argv, [](os::sim::Machine& machine) {
    machine.WithStringTable(SetupStringTable());
    return RunSetup();
  });
}
