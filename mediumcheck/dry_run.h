// A dry run: the real setup program, run silently on a simulated machine that holds the
// medium, and what its journal and its log say it did. Nothing here decides what setup
// would do; every figure is read from the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "check_results.h"
#include "machine_profiles.h"

struct DryRunSettings {
  std::filesystem::path medium;        // the medium folder on this host
  std::filesystem::path setupProgram;  // the Linux build of setup
  std::vector<std::string> arguments;  // setup's arguments after /s
};

// Where the medium lies on the simulated machine.
inline constexpr char kMediumFolder[] = "C:\\Medium\\";

// Runs setup /s on `machine` with a copy of the medium's folder tree (files are linked,
// never copied or changed). Each command gets the medium paths (relative, with
// backslashes) that it names and the medium lacks.
MachineRun DryRun(const DryRunSettings& settings, const MachineProfile& machine);

// The parts of one run's log and journal, parsed (exposed for the tests).
struct RunRecords {
  std::vector<std::string> logEntries;      // "LEVEL: (origin) message", in order
  std::vector<std::string> journalLines;    // one JSON object each
};
void ReadRunInto(const RunRecords& records, MachineRun& run);
