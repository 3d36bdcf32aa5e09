// Reading a run record's commands (docs/run-record.md). The record keeps each command
// with the step it belongs to: the run's own (a restart command, for instance), each
// prerequisite's, the product's. A reader that wants them as they ran takes them here,
// in the order they started, so that every reader orders them alike.
#pragma once

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

struct RecordedCommand {
  enum class Step { Run, Prerequisite, Product };
  const nlohmann::json* command;  // an entry of the record, which outlives this
  Step step;
  std::size_t prerequisite;  // the index in the record's "prerequisites" when step is Prerequisite
};

// Every command of `record` by its start time; commands started in the same second keep
// the record's order of steps (the run's own, the prerequisites in order, the product).
std::vector<RecordedCommand> CommandsAsTheyStarted(const nlohmann::json& record);
