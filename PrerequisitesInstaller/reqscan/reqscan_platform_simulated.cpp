// On Linux: the simulated machine of the profile named by RUVUVARA_MACHINE (a default
// machine when unset), serving Reqscan's string table, its effects journaled to
// RUVUVARA_JOURNAL.
#include "os/platform.h"
#include "os/sim/profile.h"
#include "os/sim/text.h"
#include "reqscan_platform.h"
#include "reqscan_string_table.h"

namespace {

struct LoadedMachine {
  std::unique_ptr<os::sim::Machine> machine;
  os::Text problem;
};

LoadedMachine Load() {
  LoadedMachine loaded;
  try {
    loaded.machine = os::sim::MachineFromEnvironment(0, nullptr);
    loaded.machine->WithStringTable(ReqscanStringTable());
    os::Install(loaded.machine.get());
  } catch (const std::exception& e) {
    loaded.machine.reset();
    loaded.problem = L"The simulated machine cannot be loaded: " + os::sim::FromUtf8(e.what());
  }
  return loaded;
}

}  // namespace

bool EnsureReqscanPlatform(os::Text& problem) {
  static const LoadedMachine loaded = Load();
  problem = loaded.problem;
  return loaded.machine != nullptr;
}
