// The programs that ship on the medium beside the configuration: setup itself, the
// detection library for the product installer's custom actions, and the network wait
// tool that setup copies for a resume after a restart.
#pragma once

#include <filesystem>
#include <vector>

#include "check_results.h"

// A finding for each of them that the medium's top folder lacks (names compared
// ignoring case, as Windows compares them).
std::vector<Finding> FindMissingShippedPrograms(const std::filesystem::path& medium);
