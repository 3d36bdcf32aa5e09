// The machines a medium is tried on: a built-in set of freshly installed Windows
// systems (what each ships out of the box; docs/medium-check.md gives the sources), and
// machine profiles of the user's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Where the medium lies on the simulated machines.
inline constexpr char kMediumFolder[] = "C:\\Medium\\";

// The report's group of a machine of the user's.
inline constexpr char kOwnMachinesGroup[] = "Machines of your own";

struct MachineProfile {
  std::string id;
  std::string title;
  std::string group;       // the systems it is listed with: "Windows 7 and Server 2008 R2 (6.1)"
  nlohmann::json profile;  // the simulated machine's profile, without drives and the medium's paths
};

std::vector<MachineProfile> BuiltInMachines();
// The built-in machines whose ids `ids` lists (commas between them), in the built-in
// order, each once. Raises std::runtime_error for an id that is none of theirs, naming
// theirs.
std::vector<MachineProfile> ChosenMachines(const std::string& ids);

// A machine profile file of the user's (docs/machine-profile.md), named after the file
// unless its "title" member names it. Raises std::runtime_error when it cannot be read.
MachineProfile LoadMachineFile(const std::filesystem::path& file);
