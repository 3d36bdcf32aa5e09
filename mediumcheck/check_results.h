// What a check of an installation medium found: configuration findings and, for each
// machine, what a silent run of setup did there. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Severity { Error, Warning };

// One problem of the medium, with where it is, what it does at run time and the fix.
struct Finding {
  Severity severity = Severity::Error;
  std::string code;     // stable name, e.g. "unknown-identifier"
  std::string file;     // "ruvuvara.ini", "ruvuvara.xml", or a medium path
  int line = 0;         // 1-based; 0 when the finding has no line
  std::string where;    // element path or section, when it helps; the prerequisite a dry run's finding concerns
  std::string message;  // what happens at run time
  std::string fix;
};

// A prerequisite as one run saw it. NothingInstalls: missing, and no installer entry
// fits the machine.
enum class PrerequisiteState { Present, Installs, Fails, NotApplicable, NothingInstalls, Refused, Skipped };
const char* StateName(PrerequisiteState state);

struct PrerequisiteOutcome {
  std::string name;
  PrerequisiteState state = PrerequisiteState::Present;
  std::string detail;      // how it was found, why it does not apply, the failure
  std::string source;      // "ini" (a built-in one) or "xml", as the run record says
  std::string identifier;  // its [Prerequisites] identifier (lower case) or its xml Name
};

// A program the run started (or could not start), in order.
struct StartedCommand {
  std::string commandLine;
  bool started = true;
  std::string result;  // "exit code 0", "not waited for", "error 2 (...)", "result 0"
  std::string prerequisite;          // whose installation started it; "" before any
  int outcome = -1;                  // that prerequisite's place in MachineRun::prerequisites
  std::vector<std::string> missing;  // medium files it names that the medium lacks
};

// One silent run of setup on one machine profile.
struct MachineRun {
  std::string id;     // "7-sp1-x64", or the profile file's name
  std::string title;  // "Windows 7 SP1 x64"
  std::string group;  // the systems it is listed with (MachineProfile::group)
  bool ran = false;   // false: the run could not be made (see `problem`)
  std::string problem;
  std::int64_t exitCode = -1;
  std::string exitMeaning;
  std::string xmlFile;  // the record's "absent", "parsed" or "malformed"; "" when it does not say
  std::vector<PrerequisiteOutcome> prerequisites;
  std::vector<StartedCommand> commands;
  std::optional<StartedCommand> product;  // the product installer's command
  bool restartAsked = false;
  std::string resumeCommand;             // what runs after the logon, when registered
  std::vector<std::string> logMessages;  // the log's entries, without the run's story
  std::vector<std::string> boxes;        // message boxes shown
};

struct CheckResults {
  std::string medium;
  std::vector<Finding> findings;
  std::vector<MachineRun> runs;
  std::vector<std::string> hashesWritten;  // --write-hashes: one line per element
  bool baselineGiven = false;              // --baseline: findings may be accepted
  std::vector<bool> accepted;              // with a baseline: whether it accepts each finding
  bool Accepted(std::size_t finding) const { return finding < accepted.size() && accepted[finding]; }
  std::string hashesFile;       // --write-hashes: the xml file's name as the medium gives it
  bool hashesFileChanged = false;  // whether new digests were written into it
  // Whether a finding of severity error is not accepted by the baseline.
  bool HasErrors() const;
};
