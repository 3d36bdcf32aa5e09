// Machines the medium obviously targets that the product's supported-systems list
// refuses: an entry names the machine's major and minor version, yet no entry accepts
// it (LEQ 6.1 refuses Windows 7 SP1, since the build and service pack are compared as
// well). Each verdict is setup's own comparison, made on that machine.
#pragma once

#include <filesystem>
#include <vector>

#include "check_results.h"
#include "machine_profiles.h"

std::vector<Finding> FindRefusedTargets(const std::filesystem::path& medium, const std::vector<MachineProfile>& machines);
