// Loads a simulated machine from a JSON machine profile (docs/machine-profile.md), for
// the Linux programs: they find it through RUVUVARA_MACHINE and append their journal
// to RUVUVARA_JOURNAL.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "os/sim/machine.h"

namespace os::sim {

struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Relative host folders in the profile are taken from the profile's own folder.
std::unique_ptr<Machine> LoadProfile(const std::filesystem::path& file);
std::unique_ptr<Machine> MachineFromJson(const nlohmann::json& profile, const std::filesystem::path& baseFolder);

// The machine for a Linux program: the profile named by RUVUVARA_MACHINE (a default
// machine when unset) with the journal file of RUVUVARA_JOURNAL and the program's own
// command-line arguments.
std::unique_ptr<Machine> MachineFromEnvironment(int argc, char** argv);

}  // namespace os::sim
