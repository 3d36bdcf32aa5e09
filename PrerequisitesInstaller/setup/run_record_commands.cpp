/*
 * Gathers pointers to the command entries of a parsed record, step by step, then sorts them by
 * their start text. Parts that are absent or of another type add nothing.
 */
#include "run_record_commands.h"

#include <algorithm>
#include <string>

using nlohmann::json;

namespace {

// A command without a text start yields an empty string, which sorts ahead of all times.
std::string StartOf(const json& command) {
  return command.is_object() && command.contains("start") && command["start"].is_string()
             ? command["start"].get<std::string>()
             : std::string();
}

void Add(std::vector<RecordedCommand>& commands, const json& owner, RecordedCommand::Step step, std::size_t index) {
  // Checked first because operator[] on a const json requires the key to exist; a null product
  // stops here too.
  if (!owner.is_object() || !owner.contains("commands") || !owner["commands"].is_array()) return;
  for (const auto& command : owner["commands"]) commands.push_back({&command, step, index});
}

}  // namespace

std::vector<RecordedCommand> CommandsAsTheyStarted(const json& record) {
  std::vector<RecordedCommand> commands;
  if (!record.is_object()) return commands;
  // The order of the Add calls settles ties in the stable sort: a run command and a product
  // command both at 09:03:27 stay run first.
  Add(commands, record, RecordedCommand::Step::Run, 0);
  if (record.contains("prerequisites") && record["prerequisites"].is_array()) {
    const json& prerequisites = record["prerequisites"];
    for (std::size_t i = 0; i < prerequisites.size(); ++i) {
      Add(commands, prerequisites[i], RecordedCommand::Step::Prerequisite, i);
    }
  }
  if (record.contains("product")) Add(commands, record["product"], RecordedCommand::Step::Product, 0);
  // Times are "YYYY-MM-DDTHH:MM:SS": their text sorts as the times do.
  std::stable_sort(commands.begin(), commands.end(), [](const RecordedCommand& a, const RecordedCommand& b) {
    return StartOf(*a.command) < StartOf(*b.command);
  });
  return commands;
}
