// Installer files that the dry runs' commands name and the medium lacks: one finding per
// file, with every machine and prerequisite that needs it, every place setup looks for
// it, and files of that name elsewhere on the medium.
#pragma once

#include <filesystem>
#include <vector>

#include "check_results.h"
#include "config_findings.h"

std::vector<Finding> FindMissingInstallers(const std::vector<MachineRun>& runs, const InstallerFolders& folders,
                                           const std::filesystem::path& medium);
