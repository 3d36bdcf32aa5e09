// Where a dry run's finding comes from in the configuration: the line of the entry that
// defines the prerequisite it concerns, so that a review tool shows the finding there.
#pragma once

#include <filesystem>
#include <vector>

#include "check_results.h"

// Gives each finding without a line whose `where` names a prerequisite of the runs (the
// findings of the dry runs are about one) the file and line of that
// prerequisite's entry: its [Prerequisites] line in ruvuvara.ini (a built-in one) or its
// <Name> in ruvuvara.xml, as the runs' records say where it came from. A finding that
// names a medium file of its own (a missing installer) keeps it.
void PlaceAtConfigurationEntries(std::vector<Finding>& findings, const std::vector<MachineRun>& runs,
                                 const std::filesystem::path& medium);
