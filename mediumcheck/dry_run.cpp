#include "dry_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "config_findings.h"
#include "folder_index.h"
#include "os/sim/machine.h"
#include "os/sim/text.h"
#include "medium_links.h"
#include "medium_text.h"
#include "run_interruption.h"
#include "run_log_name.h"
#include "run_reader.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A run that takes longer than this on the simulated machine is stuck (a real run of
// setup there takes well under a second).
constexpr auto kRunTimeLimit = std::chrono::seconds(120);

// Programs of the system folder that setup may start.
const char* const kSystemPrograms[] = {"msiexec.exe", "wusa.exe", "dism.exe", "cmd.exe", "shutdown.exe", "cscript.exe"};

// The medium's tree under `to`, with folders made and files hard-linked (symbolic links
// where the file system cannot); CopyFilesTheProfileWrites then gives the run copies of
// its own of the files it writes. Linked folders and files of the medium are followed,
// as Windows follows a junction, so each folder stands at its own place and under each
// link to it; `entered` holds the folders being mirrored, from the top down, and a link
// back to one of them (a loop of links) ends there. A link that leads out of `medium` is
// left out (medium_links.h), and so is `work` (this run's own folder, when the medium
// holds the temporary folder). A noted SIGINT or SIGTERM stops the walk (Interrupted).
// A mirror's folders and files, and how many more it may hold.
struct MirrorBudget {
  std::size_t limit, left;
  std::set<std::pair<dev_t, ino_t>> entered;  // the folders of the path being walked
  void Spend(const fs::path& medium) {
    if (left-- == 0) {
      throw std::runtime_error("through its folder links " + medium.string() + " holds more than " +
                               std::to_string(limit) + " files and folders, as large as a copy of it would "
                               "be; link each folder from one place only");
    }
  }
};

void MirrorTree(const fs::path& medium, const fs::path& from, const fs::path& to, const fs::path& work,
                MirrorBudget& budget) {
  ThrowIfInterrupted();
  auto& entered = budget.entered;
  struct stat folder {};
  if (stat(from.c_str(), &folder) != 0 || !entered.insert({folder.st_dev, folder.st_ino}).second) return;
  struct Leave {
    std::set<std::pair<dev_t, ino_t>>& entered;
    std::pair<dev_t, ino_t> folder;
    ~Leave() { entered.erase(folder); }
  } leave{entered, {folder.st_dev, folder.st_ino}};
  budget.Spend(medium);
  fs::create_directories(to);
  for (const auto& entry : EntriesLinksLast(from)) {
    std::error_code ec;
    if (fs::equivalent(entry.path(), work, ec)) continue;
    if (entry.is_symlink(ec) && LeadsOutOf(medium, entry.path())) continue;
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory(ec)) {
      MirrorTree(medium, entry.path(), target, work, budget);
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    budget.Spend(medium);
    const fs::path source = fs::canonical(entry.path());
    fs::create_hard_link(source, target, ec);
    if (ec) fs::create_symlink(source, target);
  }
}

}  // namespace

void MirrorMedium(const fs::path& medium, const fs::path& mirror, const fs::path& work, std::size_t limit) {
  MirrorBudget budget{limit, limit, {}};
  MirrorTree(medium, medium, mirror, work, budget);
}

namespace {

// The Windows paths of files that `profile` writes in place: the keys of its `files`, and
// what effects create or give a version (`createFile`, `setFileVersion`), wherever they
// stand (programs, packages, running processes, children).
void CollectWrittenPaths(const json& profile, std::vector<std::string>& paths) {
  if (profile.is_array()) {
    for (const auto& item : profile) CollectWrittenPaths(item, paths);
    return;
  }
  if (!profile.is_object()) return;
  for (const auto& [member, value] : profile.items()) {
    if (member == "files" && value.is_object()) {
      for (const auto& [path, file] : value.items()) paths.push_back(path);
    } else if (member == "createFile" && value.is_string()) {
      paths.push_back(value.get<std::string>());
    } else if (member == "setFileVersion" && value.is_object() && value.value("path", json()).is_string()) {
      paths.push_back(value["path"].get<std::string>());
    } else {
      CollectWrittenPaths(value, paths);
    }
  }
}

// Copies `file` into a new file beside it, of a name nobody can have chosen (a mirror
// name may be a link to any medium file), and puts the copy in its place.
void ReplaceByCopy(const fs::path& file) {
  std::string name = file.string() + ".medium-check-XXXXXX";
  const int copy = mkstemp(name.data());  // O_CREAT | O_EXCL: never an existing file
  if (copy < 0) throw std::runtime_error("cannot copy " + file.string() + ": " + std::strerror(errno));
  struct Closed {
    int fd;
    ~Closed() { close(fd); }
  } closed{copy};
  const int source = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  bool copied = source >= 0 && fstat(source, &status) == 0 && fchmod(copy, status.st_mode & 07777) == 0;
  char buffer[1 << 16];
  for (ssize_t got = 1; copied && got > 0;) {
    got = read(source, buffer, sizeof buffer);
    copied = got >= 0;
    for (ssize_t put = 0; copied && put < got;) {
      const ssize_t wrote = write(copy, buffer + put, static_cast<std::size_t>(got - put));
      copied = wrote > 0;
      put += wrote;
    }
  }
  const int error = errno;
  if (source >= 0) close(source);
  if (!copied) {
    unlink(name.c_str());
    throw std::runtime_error("cannot copy " + file.string() + ": " + std::strerror(error));
  }
  fs::rename(name, file);  // takes the link's place
}

// Gives the run a copy of its own of each mirror file that the run's `profile` writes,
// so that the write stays in the work folder: through a hard or symbolic link it would
// change the medium. Paths are resolved as the run's machine resolves them (its current
// folder, names in any case); every other file stays a link to the medium's.
void CopyFilesTheProfileWrites(const json& profile, const fs::path& hostC, const fs::path& mirror) {
  std::vector<std::string> paths;
  CollectWrittenPaths(profile, paths);
  if (paths.empty()) return;
  os::sim::Machine resolver;
  resolver.WithDrive(L'C', hostC);
  resolver.currentFolder = os::sim::FromUtf8(profile.value("currentFolder", std::string()));
  for (const auto& path : paths) {
    const fs::path host = resolver.HostPath(os::sim::FromUtf8(path));
    auto [end, unused] = std::mismatch(mirror.begin(), mirror.end(), host.begin(), host.end());
    std::error_code ec;
    if (host.empty() || end != mirror.end() || !fs::is_regular_file(host, ec)) continue;
    ReplaceByCopy(host);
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

bool HasExtension(const fs::path& file, const char* extension) { return Lowered(file.extension().string()) == extension; }

// The host folder of a folder of drive C:, such as "C:\\Users\\Administrator\\".
fs::path HostFolderOnC(const fs::path& hostC, const std::string& windowsPath) {
  fs::path host = hostC;
  std::string rest = windowsPath.substr(2);
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") host /= name;
    start = end + 1;
  }
  return host;
}

json ProfileFor(const MachineProfile& machine, const fs::path& hostC, const fs::path& mirror,
               const std::string& setupName) {
  json profile = machine.profile;
  profile["drives"] = {{"C", hostC.string()}};
  // The machine's own temporary and Windows folders stay when they lie on C:, the one
  // drive a dry run has.
  for (auto [member, fallback] : {std::pair<const char*, const char*>{"tempPath", "C:\\Temp\\"},
                                  std::pair<const char*, const char*>{"windowsFolder", "C:\\Windows"}}) {
    const json& given = profile.contains(member) ? profile[member] : json();
    if (!given.is_string() || Lowered(given.get<std::string>()).rfind("c:\\", 0) != 0) profile[member] = fallback;
  }
  profile["modulePath"] = std::string(kMediumFolder) + setupName;
  profile["currentFolder"] = std::string(kMediumFolder).substr(0, std::string(kMediumFolder).size() - 1);
  if (!profile.contains("localTime")) profile["localTime"] = "2011-07-14T09:03:27";
  // A dry run cannot know what the medium's installers do: setup is told so, and records
  // its installations as not verified instead of finding them without effect.
  if (!profile.contains("installersHaveNoEffects")) profile["installersHaveNoEffects"] = true;
  json& programs = profile["programs"];
  if (!programs.is_object()) programs = json::object();
  // Names as Windows compares them: a profile's "MSIEXEC.EXE" is msiexec.exe.
  std::set<std::string> named;
  for (const auto& [name, program] : programs.items()) named.insert(Lowered(name));
  auto add = [&](const std::string& name) {
    if (named.insert(Lowered(name)).second) programs[name] = {{"exitCode", 0}};
  };
  for (const char* name : kSystemPrograms) add(name);
  // Every program of the medium (its mirror, where links are followed already) installs
  // without error.
  for (const auto& entry : fs::recursive_directory_iterator(mirror)) {
    if (!entry.is_regular_file() || !HasExtension(entry.path(), ".exe")) continue;
    add(MediumPath(entry.path().lexically_relative(mirror)));
  }
  return profile;
}

// Ends the process group of a run's setup (setup and what it started) and waits for it.
void EndRun(pid_t child, int& status) {
  kill(-child, SIGKILL);
  waitpid(child, &status, 0);
}

// How a run of setup ended when it gave no exit status of its own (RunSetupProgram).
constexpr int kNotStarted = -1;  // fork failed
constexpr int kOutOfTime = -2;   // ended after kRunTimeLimit
// kBySignal - n: ended by signal n.
constexpr int kBySignal = -3;

// Runs `program` with `arguments` and the two variables of the simulated machine, in a
// process group of its own; output to `output`. Its exit status, or one of the values
// above. A noted SIGINT or SIGTERM ends it and raises Interrupted.
int RunSetupProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& profile,
                    const fs::path& journal, const fs::path& output) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The child's environment is made here: between fork and exec a child of a process
  // with threads may only make calls that take no lock (no setenv, no allocation).
  std::vector<std::string> variables = {"RUVUVARA_MACHINE=" + profile.string(), "RUVUVARA_JOURNAL=" + journal.string()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("RUVUVARA_MACHINE=", 0) != 0 && entry.rfind("RUVUVARA_JOURNAL=", 0) != 0) variables.push_back(entry);
  }
  std::vector<char*> environment;
  for (auto& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return kNotStarted;
  if (child == 0) {
    setpgid(0, 0);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    // Files that other threads (the runs beside this one) have open stay theirs.
    close_range(3, ~0U, 0);
    execve(program.c_str(), args.data(), environment.data());
    _exit(127);
  }
  setpgid(child, child);  // as the child does, whichever comes first
  auto deadline = std::chrono::steady_clock::now() + kRunTimeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (InterruptingSignal() != 0) {
      EndRun(child, status);
      ThrowIfInterrupted();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      EndRun(child, status);
      return kOutOfTime;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kBySignal - WTERMSIG(status);
}

// Why a run that gave no exit code ended, from RunSetupProgram's `status`.
std::string HowSetupEnded(int status) {
  if (status == kNotStarted) return "setup could not be started (no new process)";
  if (status == kOutOfTime) return "setup did not end in time";
  if (status <= kBySignal) return "setup was ended by signal " + std::to_string(kBySignal - status);
  return "setup ended without reporting an exit code";
}

// Whether `line` opens with a "[MM/DD/YY HH:MM:SS] " stamp.
bool HasStamp(const std::string& line) {
  static const char kShape[] = "[00/00/00 00:00:00] ";
  if (line.size() < sizeof kShape - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const bool digit = kShape[i] == '0';
    if (digit ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != kShape[i]) return false;
  }
  return true;
}

// The entries of a UTF-16LE log, each without its "[date time] " stamp.
std::vector<std::string> LogEntries(const fs::path& file) {
  std::string text = Utf16LeToUtf8(ReadFileBytes(file));
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    if (HasStamp(line)) {
      entries.push_back(line.substr(20));
    } else if (!entries.empty()) {
      entries.back() += "\n" + line;  // a message with line breaks of its own
    }
  }
  return entries;
}

}  // namespace

const char* StateName(PrerequisiteState state) {
  switch (state) {
    case PrerequisiteState::Present: return "present";
    case PrerequisiteState::Installs: return "installs";
    case PrerequisiteState::Fails: return "fails";
    case PrerequisiteState::NotApplicable: return "not applicable";
    case PrerequisiteState::NothingInstalls: return "nothing installs";
    case PrerequisiteState::Refused: return "refused";
    case PrerequisiteState::Skipped: return "skipped";
  }
  return "?";
}

fs::path SetupBesideProgram(const fs::path& program) {
  std::error_code ec;
  const fs::path self = fs::read_symlink(program, ec);
  return ec || !self.is_absolute() ? fs::path() : self.parent_path() / "setup";
}

MachineRun DryRun(const DryRunSettings& settings, const MachineProfile& machine) {
  ThrowIfInterrupted();
  MachineRun run;
  run.id = machine.id;
  run.title = machine.title;
  run.group = machine.group;
  // A work folder of a name nobody can have chosen in advance.
  std::string pattern = (fs::temp_directory_path() / "medium-check-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    run.problem = "cannot make a work folder in " + fs::temp_directory_path().string();
    return run;
  }
  const fs::path work = pattern;
  // The work folder goes however the run ends, Interrupted included.
  struct RemovedAtEnd {
    const fs::path& folder;
    ~RemovedAtEnd() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } removed{work};
  try {
    fs::path hostC = work / "C";
    fs::path mirror = hostC / "Medium";
    // A share of the profile that lies in the medium would let the run write there.
    if (machine.profile.contains("shares") && machine.profile["shares"].is_object()) {
      const fs::path medium = fs::canonical(settings.medium);
      for (const auto& [name, share] : machine.profile["shares"].items()) {
        const json& folder = share.is_object() ? share.value("folder", json()) : share;
        if (!folder.is_string()) continue;
        std::error_code ec;
        fs::path host = fs::weakly_canonical(folder.get<std::string>(), ec);
        auto within = [](const fs::path& inner, const fs::path& outer) {
          auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
          return end == outer.end();
        };
        if (within(host, medium) || within(medium, host)) {
          throw std::runtime_error("the profile's share " + name + " lies in the medium's own folder, where the run "
                                   "could write; map it to a folder of its own");
        }
      }
    }
    MirrorMedium(settings.medium, mirror, work);
    const std::string setupName = SetupProgramName(mirror);
    if (!fs::exists(mirror / setupName)) std::ofstream(mirror / setupName) << "";
    const json profile = ProfileFor(machine, hostC, mirror, setupName);
    CopyFilesTheProfileWrites(profile, hostC, mirror);
    const fs::path hostTemp = HostFolderOnC(hostC, profile["tempPath"].get<std::string>());
    const fs::path hostWindows = HostFolderOnC(hostC, profile["windowsFolder"].get<std::string>());
    fs::create_directories(hostTemp);
    fs::create_directories(hostWindows / "System32");
    fs::create_directories(hostWindows / "SysWOW64");
    std::ofstream(work / "machine.json") << profile.dump(2);
    ThrowIfInterrupted();
    std::vector<std::string> arguments = {"/s"};
    arguments.insert(arguments.end(), settings.arguments.begin(), settings.arguments.end());
    int status = RunSetupProgram(settings.setupProgram, arguments, work / "machine.json", work / "journal.jsonl",
                                 work / "output.txt");
    RunFiles records;
    std::vector<fs::path> recordFiles;
    // Setup names its log and the record beside it after its program.
    const std::string logPrefix = os::sim::ToUtf8(RunLogPrefix(os::sim::FromUtf8(setupName)));
    for (const auto& entry : fs::directory_iterator(hostTemp)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(logPrefix, 0) == 0 && HasExtension(entry.path(), ".log")) {
        auto entries = LogEntries(entry.path());
        records.logEntries.insert(records.logEntries.end(), entries.begin(), entries.end());
      }
      if (name.rfind(logPrefix, 0) == 0 && HasExtension(entry.path(), ".json")) recordFiles.push_back(entry.path());
    }
    std::sort(recordFiles.begin(), recordFiles.end());
    for (const auto& file : recordFiles) records.runRecords.push_back(json::parse(ReadFileBytes(file), nullptr, false));
    std::ifstream journal(work / "journal.jsonl");
    for (std::string line; std::getline(journal, line);) records.journalLines.push_back(line);
    ReadRun(records, run);
    // The journal's last event holds the whole exit code (the host keeps 8 bits of it).
    run.ran = run.exitCode >= 0;
    if (!run.ran) {
      run.problem = Trimmed(ReadFileBytes(work / "output.txt"));
      if (run.problem.empty()) {
        run.problem = HowSetupEnded(status);
      }
    }
    // Files on the medium that a command names: a program that could not start, or a
    // quoted path handed to msiexec, wusa or cmd.
    const FolderIndex mirrored(mirror);
    for (auto& command : run.commands) {
      for (const auto& path : MediumPathsIn(command.commandLine, kMediumFolder)) {
        // Found as the simulated machine finds it: each part ignoring case. A program
        // named by its folder (a file name that setup found nowhere) is missing too.
        const std::string quotedProgram = Lowered("\"" + std::string(kMediumFolder) + path);
        const bool folderAsProgram = (path.back() == '\\' || path.back() == '/') &&
                                     Lowered(command.commandLine).rfind(quotedProgram, 0) == 0;
        if (folderAsProgram || mirrored.Find(path).empty()) command.missing.push_back(path);
      }
      // msiexec and its kind start even when their package is absent, and then fail.
      if (command.missing.empty() || command.outcome < 0 ||
          command.outcome >= static_cast<int>(run.prerequisites.size())) {
        continue;
      }
      PrerequisiteOutcome& outcome = run.prerequisites[static_cast<std::size_t>(command.outcome)];
      if (outcome.state == PrerequisiteState::Installs) {
        outcome.state = PrerequisiteState::Fails;
        outcome.detail = "the medium lacks " + command.missing.front();
      }
    }
  } catch (const Interrupted&) {
    throw;
  } catch (const std::exception& e) {
    run.ran = false;
    run.problem = e.what();
  }
  return run;
}
