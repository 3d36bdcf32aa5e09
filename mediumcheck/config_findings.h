// What is wrong with a medium's ruvuvara.ini and ruvuvara.xml before anything runs:
// each finding with its file and line, what the program will do at run time, and the fix.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "check_results.h"

std::vector<Finding> FindConfigurationProblems(const std::filesystem::path& medium);

// The prerequisites and common folders of ruvuvara.ini and ruvuvara.xml, each once, as
// written (relative to setup's folder; "" when a file leaves the setting empty or out,
// which is setup's own folder).
struct InstallerFolders {
  std::vector<std::string> prerequisites, common;
};
InstallerFolders MediumFolders(const std::filesystem::path& medium);

// The line of each identifier of the [Prerequisites] section that setup reads (lower
// case; the first line of one named twice), as the check of the ini file reads them.
std::map<std::string, int> IniPrerequisiteLines(const std::filesystem::path& iniFile);

// The file `name` in `folder`, found ignoring case as Windows finds it; empty when absent.
std::filesystem::path FileIgnoringCase(const std::filesystem::path& folder, const std::string& name);
// The host path of a Windows path relative to `root` ("\\" or "/" between parts), each
// part found ignoring case; empty when a part is missing or the path leaves `root`.
std::filesystem::path PathIgnoringCase(const std::filesystem::path& root, const std::string& windowsPath);
// The .exe files of the medium's top folder, by name ignoring case.
std::vector<std::filesystem::path> TopFolderPrograms(const std::filesystem::path& medium);
// The file name of setup on the medium's top folder: Setup.exe, or, without it, a program
// whose own .ini or .xml file lies beside it; "Setup.exe" when the medium has neither.
std::string SetupProgramName(const std::filesystem::path& medium);
// The names of the configuration files that setup tries in the medium's top folder, in
// that order: ruvuvara.<extension>, then the one named after setup's program
// (ConfigFileCandidates for SetupProgramName).
std::vector<std::string> ConfigurationNames(const std::filesystem::path& medium, const std::string& extension);
// The medium's ruvuvara.<extension>, or the file named after setup's program
// (Setup.<extension>) when that is not a file, as setup looks for its configuration;
// empty when neither is there or it is a link that leads out of the medium.
std::filesystem::path ConfigurationFile(const std::filesystem::path& medium, const std::string& extension);
