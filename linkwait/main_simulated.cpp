// Entry point of linkwait on Linux: the run happens on the simulated machine of the
// profile named by RUVUVARA_MACHINE, its effects journaled to RUVUVARA_JOURNAL.
#include <string>
#include <vector>

#include "linkwait.h"
#include "os/sim/profile.h"

int main(int argc, char** argv) {
  return os::sim::RunOnSimulatedMachine("linkwait", argc, argv, [argc, argv](os::sim::Machine&) {
    return RunLinkwait(std::vector<std::string>(argv + 1, argv + argc));
  });
}
