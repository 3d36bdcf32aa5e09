#include "run_reader.h"

#include <cstdint>

#include "run_record_commands.h"

using nlohmann::json;

namespace {

// What a dry run says of a prerequisite that no installer entry fits.
constexpr char kNoEntryFits[] =
    "missing, and no installer entry fits this machine (language, architecture, system, warning option)";
constexpr char kAsksForRestart[] = "installed; asks for a restart";

std::string Text(const json& object, const char* member) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_string()) return {};
  return object[member].get<std::string>();
}

// A message in one line, as the report's tables show it.
std::string OneLine(std::string text) {
  for (auto& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// How a command of the record ended: "exit code N" (as a signed number, as setup's log
// shows it), "not waited for", or the start error.
StartedCommand CommandOf(const json& command, const std::string& prerequisite, int outcome) {
  StartedCommand c;
  c.commandLine = Text(command, "commandLine");
  c.started = command.value("started", false);
  c.prerequisite = prerequisite;
  c.outcome = outcome;
  const json& exitCode = command.contains("exitCode") ? command["exitCode"] : json();
  if (!c.started) {
    const json& error = command.contains("startError") ? command["startError"] : json();
    c.result = "error " + (error.is_number() ? std::to_string(error.get<std::uint32_t>()) : std::string("?"));
  } else if (!command.value("waited", false)) {
    c.result = "not waited for";
  } else if (exitCode.is_number()) {
    c.result = "exit code " + std::to_string(static_cast<std::int32_t>(exitCode.get<std::uint32_t>()));
  }
  return c;
}

// The checker's view of one prerequisite entry: what setup found, then how its step ended.
PrerequisiteOutcome OutcomeOf(const json& entry) {
  PrerequisiteOutcome o;
  o.name = OneLine(Text(entry, "name"));
  o.source = Text(entry, "source");
  o.identifier = Text(entry, "identifier");
  const std::string state = Text(entry, "state");
  const std::string outcome = Text(entry, "outcome");
  const std::string notStarted = Text(entry, "installerNotStarted");
  if (state == "notApplicable" || state == "skipped") {
    o.state = state == "skipped" ? PrerequisiteState::Skipped : PrerequisiteState::NotApplicable;
    o.detail = Text(entry, "reason");
  } else if (state == "present") {
    o.state = PrerequisiteState::Present;
    o.detail = Text(entry, "detection");
  } else if (notStarted == "noEntryFits") {
    o.state = PrerequisiteState::NothingInstalls;
    o.detail = kNoEntryFits;
  } else if (notStarted == "checksumDiffers") {
    o.state = PrerequisiteState::Refused;
    o.detail = OneLine(Text(entry, "message"));
  } else if (outcome == "failed" || outcome == "stillMissing") {
    o.state = PrerequisiteState::Fails;
    o.detail = OneLine(Text(entry, "message"));
  } else if (outcome == "restartNeeded" || outcome == "restartStarted") {
    o.state = PrerequisiteState::Installs;
    o.detail = kAsksForRestart;
  } else {
    // Missing, and installed (or the run ended during its step).
    o.state = PrerequisiteState::Installs;
    o.detail = Text(entry, "detection");
  }
  return o;
}

// "LEVEL: (origin) message" split into its origin and message.
bool SplitEntry(const std::string& entry, std::string& origin, std::string& message) {
  std::size_t open = entry.find(": (");
  std::size_t close = open == std::string::npos ? std::string::npos : entry.find(") ", open);
  if (close == std::string::npos) return false;
  origin = entry.substr(open + 3, close - open - 3);
  message = entry.substr(close + 2);
  return true;
}

}  // namespace

void ReadRunRecord(const json& record, MachineRun& run) {
  if (!record.is_object()) return;
  const std::size_t first = run.prerequisites.size();  // this record's first prerequisite
  if (record.contains("prerequisites") && record["prerequisites"].is_array()) {
    for (const auto& entry : record["prerequisites"]) run.prerequisites.push_back(OutcomeOf(entry));
  }
  bool productSeen = false;
  for (const RecordedCommand& recorded : CommandsAsTheyStarted(record)) {
    StartedCommand command;
    if (recorded.step == RecordedCommand::Step::Prerequisite) {
      const std::size_t index = first + recorded.prerequisite;
      command = CommandOf(*recorded.command, run.prerequisites[index].name, static_cast<int>(index));
    } else {
      command = CommandOf(*recorded.command, recorded.step == RecordedCommand::Step::Product ? "(the product)" : "", -1);
    }
    // The product step's first command is the product's installer.
    if (recorded.step == RecordedCommand::Step::Product && !productSeen) {
      run.product = command;
      productSeen = true;
    }
    run.commands.push_back(std::move(command));
  }
  const std::string meaning = Text(record, "exitMeaning");
  if (!meaning.empty()) run.exitMeaning = meaning;
  const std::string xmlFile = Text(record, "xmlFile");
  if (!xmlFile.empty()) run.xmlFile = xmlFile;
}

// The log's entries stay text for the report, without the run's story (which tells
// what the record holds).
void ReadRun(const RunFiles& files, MachineRun& run) {
  for (const auto& entry : files.logEntries) {
    std::string origin, message;
    if (!SplitEntry(entry, origin, message) || origin != "RunStory") run.logMessages.push_back(entry);
  }
  for (const auto& record : files.runRecords) ReadRunRecord(record, run);
  for (const auto& line : files.journalLines) {
    json event = json::parse(line, nullptr, false);
    if (!event.is_object()) continue;
    const std::string kind = event.value("event", "");
    if (kind == "programEnd" || kind == "processExit") run.exitCode = event.value("exitCode", std::int64_t{-1});
    if (kind == "messageBox") run.boxes.push_back(event.value("text", ""));
    if (kind == "processStart" && event.value("commandLine", "").find("shutdown.exe") != std::string::npos &&
        event.value("started", false)) {
      run.restartAsked = true;
    }
    if (kind == "registrySet") {
      const std::string key = event.value("key", "");
      const bool startsAtLogon = key.size() >= 4 && (key.rfind("\\Run") == key.size() - 4 ||
                                                     key.find("\\RunOnce") != std::string::npos);
      if (startsAtLogon && event.contains("value") && event["value"].contains("data") &&
          event["value"]["data"].is_string()) {
        run.resumeCommand = event["value"]["data"].get<std::string>();
      }
    }
  }
}
