// The whole check of a medium: its configuration, then a dry run on each machine, then
// the findings those runs show.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "check_results.h"
#include "config_findings.h"
#include "machine_profiles.h"

struct CheckOptions {
  std::filesystem::path medium;
  std::filesystem::path setupProgram;
  std::vector<MachineProfile> machines;  // the built-in ones and the user's
  std::vector<std::string> arguments;    // setup's arguments after /s
  bool writeHashes = false;
};

// `progress` hears one line per step. Raises std::runtime_error when --write-hashes
// cannot write.
CheckResults CheckMedium(const CheckOptions& options, const std::function<void(const std::string&)>& progress);

// The findings of the medium's files and tree, before any run: its configuration files,
// the links out of it, and the systems lists' refused targets on `machines`. A
// configuration file too large to read gives that finding alone, and nothing is read.
std::vector<Finding> FindingsOfMediumFiles(const std::filesystem::path& medium,
                                           const std::vector<MachineProfile>& machines);

// Findings that the dry runs show: installer files the medium lacks, installers changed
// since their checksum was taken, prerequisites that fail, runs that fail, and a medium
// that no machine accepts. `folders` are the medium's prerequisites and common folders,
// to name every place a missing file is looked for; `medium` is searched for files of
// its name.
std::vector<Finding> FindingsOfRuns(const std::vector<MachineRun>& runs, const InstallerFolders& folders,
                                    const std::filesystem::path& medium);
