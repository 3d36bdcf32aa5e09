// Loads a simulated machine from a JSON machine profile (docs/machine-profile.md), for
// the Linux programs: they find it through RUVUVARA_MACHINE and append their journal
// to RUVUVARA_JOURNAL.
#pragma once

#include <filesystem>
#include <functional>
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
// One argument as a Windows program writes it into the command line of a program it
// starts, so that the usual splitting (CommandLineToArgvW, the C run-time) gives it
// back: quoted when it is empty or holds a blank, a tab or a quote, an inner quote
// escaped, the backslashes before a quote doubled.
Text QuotedArgument(const Text& argument);

// The whole life of a Linux program on its simulated machine: loads the machine of the
// environment, installs it, runs `run` and uninstalls it again. A profile that cannot be
// loaded ends the program with its reason on standard error and exit code 2; the
// simulated ExitProcess ends it with its exit code; an exception that `run` lets out
// ends it with its reason and exit code 3. On every path the machine, and with it its
// host folder, is gone before the program ends.
int RunOnSimulatedMachine(const char* program, int argc, char** argv, const std::function<int(Machine&)>& run);

}  // namespace os::sim
