// What is wrong with a medium's ruvuvara.ini and ruvuvara.xml before anything runs:
// each finding with its file and line, what the program will do at run time, and the fix.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "check_results.h"

std::vector<Finding> FindConfigurationProblems(const std::filesystem::path& medium);

// The prerequisites and common folders that ruvuvara.ini and ruvuvara.xml name, each
// once, as written (relative to setup's folder).
std::vector<std::string> MediumFolders(const std::filesystem::path& medium);

// The file `name` in `folder`, found ignoring case as Windows finds it; empty when absent.
std::filesystem::path FileIgnoringCase(const std::filesystem::path& folder, const std::string& name);
