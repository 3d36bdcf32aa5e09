// What one dry run did, read as data: setup's run record (docs/run-record.md) gives
// each prerequisite's state and outcome, the commands started and the product step;
// the simulated machine's journal gives the exit code, message boxes, the restart and
// the resume entry. The log's lines are kept as text for people and never read for
// what happened, so a change of their wording changes nothing the checker decides.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_results.h"

// The files one run left behind.
struct RunFiles {
  std::vector<std::string> logEntries;     // "LEVEL: (origin) message", in order
  std::vector<nlohmann::json> runRecords;  // setup's run records, in the order of their names
  std::vector<std::string> journalLines;   // one JSON object each
};

// Adds what the run did to `run`.
void ReadRun(const RunFiles& files, MachineRun& run);

// Adds the prerequisites, commands, product command and exit meaning of `record` to
// `run`. A record that is no object adds nothing.
void ReadRunRecord(const nlohmann::json& record, MachineRun& run);
