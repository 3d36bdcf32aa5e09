#include "dry_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "medium_text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A run that takes longer than this on the simulated machine is stuck (a real run of
// setup there takes well under a second).
constexpr auto kRunTimeLimit = std::chrono::seconds(120);

// Programs of the system folder that setup may start.
const char* const kSystemPrograms[] = {"msiexec.exe", "wusa.exe", "dism.exe", "cmd.exe", "shutdown.exe", "cscript.exe"};

// The medium's tree under `to`: folders made, files hard-linked (symbolic links where the
// file system cannot), so that the medium itself is never written.
void LinkTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    fs::path target = to / fs::relative(entry.path(), from);
    std::error_code ec;
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    fs::create_hard_link(entry.path(), target, ec);
    if (ec) fs::create_symlink(fs::absolute(entry.path()), target);
  }
}

// Windows path of a medium file, from its path relative to the medium folder.
std::string MediumPath(const fs::path& relative) {
  std::string path = kMediumFolder;
  bool first = true;
  for (const auto& part : relative) {
    if (!first) path += "\\";
    path += part.string();
    first = false;
  }
  return path;
}

bool HasExtension(const fs::path& file, const char* extension) {
  std::string ext = file.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

json ProfileFor(const MachineProfile& machine, const fs::path& hostC, const fs::path& medium) {
  json profile = machine.profile;
  profile["drives"] = {{"C", hostC.string()}};
  profile["tempPath"] = "C:\\Temp\\";
  profile["windowsFolder"] = "C:\\Windows";
  profile["modulePath"] = std::string(kMediumFolder) + "Setup.exe";
  profile["currentFolder"] = std::string(kMediumFolder).substr(0, std::string(kMediumFolder).size() - 1);
  if (!profile.contains("localTime")) profile["localTime"] = "2011-07-14T09:03:27";
  json& programs = profile["programs"];
  if (!programs.is_object()) programs = json::object();
  for (const char* name : kSystemPrograms) {
    if (!programs.contains(name)) programs[name] = {{"exitCode", 0}};
  }
  // Every program of the medium installs without error.
  for (const auto& entry : fs::recursive_directory_iterator(medium)) {
    if (!entry.is_regular_file() || !HasExtension(entry.path(), ".exe")) continue;
    std::string path = MediumPath(fs::relative(entry.path(), medium));
    if (!programs.contains(path)) programs[path] = {{"exitCode", 0}};
  }
  return profile;
}

// Runs `program` with `arguments` and the two variables of the simulated machine;
// output to `output`. Its exit status, or -1 when it could not run or was stopped.
int RunSetupProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& profile,
                    const fs::path& journal, const fs::path& output) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::string machineVariable = profile.string(), journalVariable = journal.string();
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    setenv("RUVUVARA_MACHINE", machineVariable.c_str(), 1);
    setenv("RUVUVARA_JOURNAL", journalVariable.c_str(), 1);
    execv(program.c_str(), args.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + kRunTimeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The entries of a UTF-16LE log, each without its "[date time] " stamp.
std::vector<std::string> LogEntries(const fs::path& file) {
  std::string text = Utf16LeToUtf8(ReadText(file));
  static const std::regex stamp(R"(^\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\] )");
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    std::smatch m;
    if (std::regex_search(line, m, stamp)) {
      entries.push_back(m.suffix());
    } else if (!entries.empty()) {
      entries.back() += "\n" + line;  // a message with line breaks of its own
    }
  }
  return entries;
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

PrerequisiteOutcome& OutcomeOf(MachineRun& run, const std::string& name) {
  for (auto& outcome : run.prerequisites) {
    if (outcome.name == name) return outcome;
  }
  run.prerequisites.push_back({name, PrerequisiteState::Present, ""});
  return run.prerequisites.back();
}

// A command of the story: "Ran [c]: exit code N", "Started [c] without waiting for
// it.", "Could not start [c], error N (...)", "Installed the package [p] in-process: ...".
std::optional<StartedCommand> CommandOfStory(const std::string& line) {
  struct Form {
    const char* opening;
    const char* closing;
    bool started;
  } forms[] = {{"Ran [", "]: ", true},
               {"Started [", "] without waiting", true},
               {"Could not start [", "], ", false},
               {"Installed the package [", "] in-process: ", true}};
  for (const auto& form : forms) {
    if (line.rfind(form.opening, 0) != 0) continue;
    std::size_t end = line.rfind(form.closing);
    if (end == std::string::npos || end < std::string(form.opening).size()) continue;
    StartedCommand command;
    command.commandLine = line.substr(std::string(form.opening).size(), end - std::string(form.opening).size());
    command.started = form.started;
    std::string rest = line.substr(end + std::string(form.closing).size());
    if (!rest.empty() && rest.back() == '.') rest.pop_back();
    command.result = std::string(form.closing).find("without") != std::string::npos ? "not waited for" : rest;
    if (std::string(form.opening) == "Installed the package [") command.commandLine = "(in-process) " + command.commandLine;
    return command;
  }
  return std::nullopt;
}

void ReadStory(const std::string& line, MachineRun& run) {
  static const std::regex present(R"(^Prerequisite (.+) is present\.$)");
  static const std::regex notHere(R"(^Prerequisite (.+) does not apply here: (.+)$)");
  static const std::regex skipped(R"(^Prerequisite (.+) is skipped: (.+)$)");
  static const std::regex found(R"(^Prerequisite (.+) was (found|not found) by (.*)\.$)");
  static const std::regex installed(R"(^Prerequisite (.+): its installation step ended without error\.$)");
  static const std::regex restart(R"(^Prerequisite (.+): its installation asks for a restart\.$)");
  static const std::regex noEntry(R"(^No installer entry of prerequisite (.+) fits this machine (.*): nothing is installed\.$)");
  static const std::regex failed(R"(^Prerequisite (.+) failed: ([\s\S]*)$)");
  std::smatch m;
  if (std::regex_match(line, m, notHere)) {
    auto& o = OutcomeOf(run, m[1]);
    o.state = PrerequisiteState::NotApplicable;
    o.detail = m[2];
  } else if (std::regex_match(line, m, skipped)) {
    auto& o = OutcomeOf(run, m[1]);
    o.state = PrerequisiteState::Skipped;
    o.detail = m[2];
  } else if (std::regex_match(line, m, found)) {
    auto& o = OutcomeOf(run, m[1]);
    o.detail = std::string(m[2]) + " by " + std::string(m[3]);
    // Missing: its installation follows (a restart it starts may end the story here).
    if (m[2] == "not found") o.state = PrerequisiteState::Installs;
  } else if (std::regex_match(line, m, present)) {
    auto& o = OutcomeOf(run, m[1]);
    if (o.state != PrerequisiteState::NotApplicable) o.state = PrerequisiteState::Present;
  } else if (std::regex_match(line, m, restart)) {
    auto& o = OutcomeOf(run, m[1]);
    o.state = PrerequisiteState::Installs;
    o.detail = "installed; asks for a restart";
  } else if (std::regex_match(line, m, noEntry)) {
    auto& o = OutcomeOf(run, m[1]);
    o.state = PrerequisiteState::NotApplicable;
    o.detail = "no installer entry fits this machine " + std::string(m[2]);
  } else if (std::regex_match(line, m, installed)) {
    auto& o = OutcomeOf(run, m[1]);
    if (o.state != PrerequisiteState::NotApplicable) o.state = PrerequisiteState::Installs;
  } else if (std::regex_match(line, m, failed)) {
    auto& o = OutcomeOf(run, m[1]);
    std::string message = m[2];
    // A checksum that does not match refuses the file rather than failing to install it.
    o.state = message.find("has been changed since the medium was built") != std::string::npos
                  ? PrerequisiteState::Refused
                  : PrerequisiteState::Fails;
    o.detail = message;
  } else if (auto command = CommandOfStory(line)) {
    run.commands.push_back(*command);
  }
}

}  // namespace

const char* StateName(PrerequisiteState state) {
  switch (state) {
    case PrerequisiteState::Present: return "present";
    case PrerequisiteState::Installs: return "installs";
    case PrerequisiteState::Fails: return "fails";
    case PrerequisiteState::NotApplicable: return "not applicable";
    case PrerequisiteState::Refused: return "refused";
    case PrerequisiteState::Skipped: return "skipped";
  }
  return "?";
}

void ReadRunInto(const RunRecords& records, MachineRun& run) {
  bool productNext = false;
  std::string current;  // the prerequisite being installed
  static const std::regex installing(R"(^Installing (?:prerequisite|prerquisite) (.*)$)");
  for (const auto& entry : records.logEntries) {
    std::string origin, message;
    if (!SplitEntry(entry, origin, message)) {
      run.logMessages.push_back(entry);
      continue;
    }
    if (origin != "RunStory") {
      run.logMessages.push_back(entry);
      std::smatch installs;
      if (std::regex_match(message, installs, installing)) {
        current = installs[1];
        OutcomeOf(run, current).state = PrerequisiteState::Installs;
      }
      if (message == "Installing the product. ") productNext = true, current = "(the product)";
      static const std::regex ending(R"(^Setup is ending with exit code (\d+) \((.*)\)\.$)");
      std::smatch m;
      if (origin == "ExitInstance" && std::regex_match(message, m, ending)) run.exitMeaning = m[2];
      continue;
    }
    std::size_t before = run.commands.size();
    ReadStory(message, run);
    if (run.commands.size() > before) run.commands.back().prerequisite = current;
    if (productNext && run.commands.size() > before) {
      run.product = run.commands.back();
      productNext = false;
    }
  }
  for (const auto& line : records.journalLines) {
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

MachineRun DryRun(const DryRunSettings& settings, const MachineProfile& machine) {
  MachineRun run;
  run.id = machine.id;
  run.title = machine.title;
  fs::path work = fs::temp_directory_path() / ("medium-check-" + std::to_string(getpid()) + "-" + machine.id);
  fs::remove_all(work);
  try {
    fs::path hostC = work / "C";
    fs::create_directories(hostC / "Temp");
    fs::create_directories(hostC / "Windows" / "System32");
    fs::create_directories(hostC / "Windows" / "SysWOW64");
    fs::path mirror = hostC / "Medium";
    LinkTree(settings.medium, mirror);
    if (!fs::exists(mirror / "Setup.exe")) std::ofstream(mirror / "Setup.exe") << "";
    std::ofstream(work / "machine.json") << ProfileFor(machine, hostC, settings.medium).dump(2);
    std::vector<std::string> arguments = {"/s"};
    arguments.insert(arguments.end(), settings.arguments.begin(), settings.arguments.end());
    int status = RunSetupProgram(settings.setupProgram, arguments, work / "machine.json", work / "journal.jsonl",
                                 work / "output.txt");
    RunRecords records;
    for (const auto& entry : fs::directory_iterator(hostC / "Temp")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Setup_", 0) == 0 && HasExtension(entry.path(), ".log")) {
        auto entries = LogEntries(entry.path());
        records.logEntries.insert(records.logEntries.end(), entries.begin(), entries.end());
      }
    }
    std::ifstream journal(work / "journal.jsonl");
    for (std::string line; std::getline(journal, line);) records.journalLines.push_back(line);
    ReadRunInto(records, run);
    // The journal's last event holds the whole exit code (the host keeps 8 bits of it).
    run.ran = run.exitCode >= 0;
    if (!run.ran) {
      run.problem = Trimmed(ReadText(work / "output.txt"));
      if (run.problem.empty()) {
        run.problem = status < 0 ? "setup did not end in time" : "setup ended without reporting an exit code";
      }
    }
    // Files on the medium that a command names: a program that could not start, or a
    // quoted path handed to msiexec, wusa or cmd.
    for (auto& command : run.commands) {
      for (const auto& path : MediumPathsIn(command.commandLine, kMediumFolder)) {
        fs::path host = mirror;
        for (const auto& part : SplitPath(path)) host /= part;
        std::error_code ec;
        if (!fs::exists(host, ec)) command.missing.push_back(path);
      }
      // msiexec and its kind start even when their package is absent, and then fail.
      if (command.missing.empty() || command.prerequisite.empty()) continue;
      for (auto& outcome : run.prerequisites) {
        if (outcome.name == command.prerequisite && outcome.state == PrerequisiteState::Installs) {
          outcome.state = PrerequisiteState::Fails;
          outcome.detail = "the medium lacks " + command.missing.front();
        }
      }
    }
  } catch (const std::exception& e) {
    run.ran = false;
    run.problem = e.what();
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return run;
}
