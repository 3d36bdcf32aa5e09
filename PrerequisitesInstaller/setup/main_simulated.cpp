// Entry point of setup on Linux: the run happens on the simulated machine of the
// profile named by RUVUVARA_MACHINE, its effects journaled to RUVUVARA_JOURNAL.
#include <cstdio>

#include "os/platform.h"
#include "os/sim/profile.h"
#include "setup_main.h"
#include "string_table_data.h"

int main(int argc, char** argv) {
  std::unique_ptr<os::sim::Machine> machine;
  try {
    machine = os::sim::MachineFromEnvironment(argc, argv);
  } catch (const os::sim::ProfileError& e) {
    std::fprintf(stderr, "setup: %s\n", e.what());
    return 2;
  }
  machine->WithStringTable(SetupStringTable());
  os::Install(machine.get());
  int result = 0;
  try {
    result = RunSetup();
  } catch (const os::sim::ProcessExit& exit) {
    result = static_cast<int>(exit.exitCode);
  }
  os::Install(nullptr);
  return result;
}
