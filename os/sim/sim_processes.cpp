#include <algorithm>
#include <map>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr std::uint32_t kStillActive = 259;

Text FileNameOf(const Text& path) {
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

// The file CreateProcessW starts: the application name exactly as given (Windows adds
// nothing to it); without one, the command line's program (the quoted text, or the
// text up to the first blank) with ".exe" added when its name has none, and a name
// without a folder taken from the system folder.
Text ProgramOf(const ProcessStart& start, const Text& systemFolder) {
  if (start.applicationName) return *start.applicationName;
  const Text& line = start.commandLine;
  std::size_t begin = line.find_first_not_of(L" \t");
  if (begin == Text::npos) return {};
  Text program;
  if (line[begin] == L'"') {
    std::size_t end = line.find(L'"', begin + 1);
    program = line.substr(begin + 1, end == Text::npos ? Text::npos : end - begin - 1);
  } else {
    std::size_t end = line.find_first_of(L" \t", begin);
    program = line.substr(begin, end == Text::npos ? Text::npos : end - begin);
  }
  if (program.empty()) return program;
  if (FileNameOf(program).find(L'.') == Text::npos) program += L".exe";
  if (program.find_first_of(L"\\/:") == Text::npos) program = systemFolder + L"\\" + program;
  return program;
}

class SimRunningProcess : public IRunningProcess {
 public:
  SimRunningProcess(Machine& m, Program program, Text name, bool inJob)
      : m_(m), program_(std::move(program)), name_(std::move(name)), remaining_(program_.runMilliseconds),
        inJob_(inJob), id_(m.NewProcessId()), creationTime_(m.System().GetSystemTimeAsFileTime()) {}

  WaitResult Wait(std::uint32_t milliseconds) override {
    if (ended_) return WaitResult::Signaled;
    // A program with user-interface events still runs until they have all been pumped.
    if (remaining_ > 0) {
      std::uint32_t step = std::min(milliseconds, remaining_);
      m_.AdvanceClock(step);
      remaining_ -= step;
    } else if (!m_.pendingEvents.empty()) {
      m_.AdvanceClock(milliseconds);
    }
    if (remaining_ > 0 || !m_.pendingEvents.empty()) return WaitResult::Timeout;
    End(program_.exitCode);
    return WaitResult::Signaled;
  }

  std::optional<std::uint32_t> ExitCode() override { return ended_ ? exitCode_ : kStillActive; }

  bool Terminate(std::uint32_t exitCode) override {
    if (ended_) return false;
    program_.effects.clear();
    program_.child.clear();
    End(exitCode);
    return true;
  }

  bool InJob() override { return inJob_; }

  // The job holds the process and the child it started; the child keeps running on the
  // machine's clock whether anyone waits for it or not.
  WaitResult WaitForJob(std::uint32_t milliseconds) override {
    if (!inJob_) return WaitResult::Failed;
    if (!ended_) {
      WaitResult first = Wait(milliseconds);
      if (first != WaitResult::Signaled) return first;
      return m_.IsRunning(child_) ? WaitResult::Timeout : WaitResult::Signaled;
    }
    return m_.RunBackgroundFor(child_, milliseconds) ? WaitResult::Timeout : WaitResult::Signaled;
  }

  bool TerminateJob(std::uint32_t exitCode) override {
    if (!inJob_) return false;
    if (!ended_) Terminate(exitCode);
    m_.EndBackground(child_, exitCode);
    return true;
  }

  std::uint32_t Id() override { return id_; }
  std::uint64_t CreationTime() override { return creationTime_; }

 private:
  void End(std::uint32_t exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
    if (!program_.child.empty()) child_ = m_.StartBackground(program_.child, name_);
    for (const auto& effect : program_.effects) effect(m_);
    m_.Record({{"event", "processEnd"}, {"program", ToUtf8(name_)}, {"exitCode", exitCode}});
  }

  Machine& m_;
  Program program_;
  Text name_;
  std::uint32_t remaining_;
  bool inJob_;
  bool ended_ = false;
  std::uint32_t exitCode_ = kStillActive;
  std::uint32_t child_ = 0;  // the background id of the child it started
  std::uint32_t id_;
  std::uint64_t creationTime_;
};

// The handle Start gives: the process itself stays while any handle to it is open.
class StartedHandle : public IRunningProcess {
 public:
  explicit StartedHandle(std::shared_ptr<IRunningProcess> process) : p_(std::move(process)) {}
  WaitResult Wait(std::uint32_t milliseconds) override { return p_->Wait(milliseconds); }
  std::optional<std::uint32_t> ExitCode() override { return p_->ExitCode(); }
  bool Terminate(std::uint32_t exitCode) override { return p_->Terminate(exitCode); }
  bool InJob() override { return p_->InJob(); }
  WaitResult WaitForJob(std::uint32_t milliseconds) override { return p_->WaitForJob(milliseconds); }
  bool TerminateJob(std::uint32_t exitCode) override { return p_->TerminateJob(exitCode); }
  std::uint32_t Id() override { return p_->Id(); }
  std::uint64_t CreationTime() override { return p_->CreationTime(); }

 private:
  std::shared_ptr<IRunningProcess> p_;
};

// A process opened by its id: it is in none of the caller's jobs.
class OpenedProcess : public IRunningProcess {
 public:
  bool InJob() override { return false; }
  WaitResult WaitForJob(std::uint32_t) override { return WaitResult::Failed; }
  bool TerminateJob(std::uint32_t) override { return false; }
};

// A process of this machine's starts, opened by its id: the same process, in none of
// the caller's jobs.
class OpenedStartedProcess : public StartedHandle {
 public:
  using StartedHandle::StartedHandle;
  bool InJob() override { return false; }
  WaitResult WaitForJob(std::uint32_t) override { return WaitResult::Failed; }
  bool TerminateJob(std::uint32_t) override { return false; }
};

// A process that runs on by itself; it runs on the machine's clock while it is waited for.
class OpenedBackgroundProcess : public OpenedProcess {
 public:
  OpenedBackgroundProcess(Machine& m, const BackgroundProcess& process)
      : m_(m), id_(process.id), creationTime_(process.creationTime) {}
  WaitResult Wait(std::uint32_t milliseconds) override {
    return m_.RunBackgroundFor(id_, milliseconds) ? WaitResult::Timeout : WaitResult::Signaled;
  }
  std::optional<std::uint32_t> ExitCode() override {
    if (m_.IsRunning(id_)) return kStillActive;
    auto ended = m_.endedBackgroundExitCodes.find(id_);
    if (ended == m_.endedBackgroundExitCodes.end()) return std::nullopt;
    return ended->second;
  }
  bool Terminate(std::uint32_t exitCode) override {
    if (!m_.IsRunning(id_)) return false;
    m_.EndBackground(id_, exitCode);
    return true;
  }
  std::uint32_t Id() override { return id_; }
  std::uint64_t CreationTime() override { return creationTime_; }

 private:
  Machine& m_;
  std::uint32_t id_;
  std::uint64_t creationTime_;
};

}  // namespace

namespace {

// The words of a command line as programs split them: blanks separate, double quotes
// group and are dropped.
std::vector<Text> CommandWords(const Text& commandLine) {
  std::vector<Text> words;
  Text word;
  bool quoted = false, inWord = false;
  for (wchar_t c : commandLine) {
    if (c == L'"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Windows Installer's own answer to a package that is not there: msiexec /i (or
// /package) of a missing file ends with 1619 (ERROR_INSTALL_PACKAGE_OPEN_FAILED),
// whatever a profile says the program does with the packages it can open.
bool NamesMissingPackage(const Machine& m, const Text& program, const Text& commandLine) {
  const Text name = Lower(FileNameOf(program));
  if (name != L"msiexec.exe" && name != L"msiexec") return false;
  std::vector<Text> words = CommandWords(commandLine);
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    const Text option = Lower(words[i]);
    if (option != L"/i" && option != L"-i" && option != L"/package" && option != L"-package") continue;
    std::error_code ec;
    auto host = m.HostPath(words[i + 1]);
    return host.empty() || !std::filesystem::is_regular_file(host, ec);
  }
  return false;
}

}  // namespace

// Why CreateProcessW refuses to start `program` on this machine; kErrorSuccess when it
// starts. Only a file that exists at exactly that path and that the machine knows as a
// program is one; any other file (a package, a text) is no program.
std::uint32_t Machine::SimProcesses::StartError(const ProcessStart& start, const Text& program) {
  std::error_code ec;
  // A backslash after the file's name makes the name invalid.
  if (!program.empty() && program.back() == L'\\') return kErrorInvalidName;
  auto host = m_.HostPath(program);
  if (host.empty() || !std::filesystem::is_directory(host.parent_path(), ec)) return kErrorPathNotFound;
  if (!std::filesystem::exists(host, ec)) return kErrorFileNotFound;
  if (std::filesystem::is_directory(host, ec)) return kErrorAccessDenied;
  auto known = m_.programs.find(Lower(m_.FullPath(program)));
  if (known == m_.programs.end()) return kErrorBadExeFormat;
  if (known->second.startFails) return kErrorAccessDenied;
  const std::size_t attempt = startAttempts_[Lower(m_.FullPath(program))]++;
  if (attempt < known->second.startErrors.size() && known->second.startErrors[attempt] != kErrorSuccess) {
    return known->second.startErrors[attempt];
  }
  if (start.workingFolder) {
    auto folder = m_.HostPath(*start.workingFolder);
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return kErrorDirectory;
  }
  return kErrorSuccess;
}

std::unique_ptr<IRunningProcess> Machine::SimProcesses::Start(const ProcessStart& start) {
  Text program = ProgramOf(start, m_.SystemFolder());
  nlohmann::json entry = {{"event", "processStart"},
                          {"commandLine", ToUtf8(start.commandLine)},
                          {"inheritHandles", start.inheritHandles},
                          {"creationFlags", start.creationFlags},
                          {"fsRedirectionDisabled", m_.fsRedirectionDisabled}};
  if (start.applicationName) entry["applicationName"] = ToUtf8(*start.applicationName);
  if (start.workingFolder) entry["workingFolder"] = ToUtf8(*start.workingFolder);
  if (start.showWindow) entry["showWindow"] = *start.showWindow;
  if (start.environment) {
    nlohmann::json added = nlohmann::json::array();
    for (const auto& e : *start.environment) {
      if (std::find(m_.environment.begin(), m_.environment.end(), e) == m_.environment.end()) {
        added.push_back(ToUtf8(e));
      }
    }
    entry["addedEnvironment"] = added;
  }

  std::uint32_t error = StartError(start, program);
  entry["started"] = error == kErrorSuccess;
  if (error != kErrorSuccess) entry["error"] = error;
  m_.Record(entry);
  if (error != kErrorSuccess) {
    lastStartError_ = error;
    return nullptr;
  }

  Program behaviour = m_.programs.at(Lower(m_.FullPath(program)));
  if (!behaviour.exitCodes.empty()) {
    auto earlier = static_cast<std::size_t>(std::count_if(m_.started.begin(), m_.started.end(), [&](const StartedProcess& p) {
      return EqualsIgnoreCase(p.program, program);
    }));
    behaviour.exitCode = behaviour.exitCodes[std::min(earlier, behaviour.exitCodes.size() - 1)];
  }
  if (NamesMissingPackage(m_, program, start.commandLine)) {
    behaviour.exitCode = kErrorInstallPackageOpenFailed;
    behaviour.effects.clear();
    behaviour.child.clear();
  }
  m_.started.push_back({start, program});
  for (const auto& event : behaviour.events) m_.pendingEvents.push_back(event);
  auto process = std::make_shared<SimRunningProcess>(m_, behaviour, program, start.inJob && !m_.nestedJobsRefused);
  startedById_[process->Id()] = process;
  return std::make_unique<StartedHandle>(process);
}

std::unique_ptr<IRunningProcess> Machine::SimProcesses::Open(std::uint32_t id) {
  auto started = startedById_.find(id);
  if (started != startedById_.end()) {
    if (auto process = started->second.lock()) return std::make_unique<OpenedStartedProcess>(process);
    startedById_.erase(started);
  }
  for (const auto& running : m_.backgroundProcesses) {
    if (running.id == id) return std::make_unique<OpenedBackgroundProcess>(m_, running);
  }
  return nullptr;
}

// The texts Windows gives for the errors this machine's starts report (and those a
// profile's startErrors most likely name).
Text Machine::SimProcesses::ErrorText(std::uint32_t code) {
  static const std::map<std::uint32_t, Text> kTexts = {
      {kErrorFileNotFound, L"The system cannot find the file specified.\r\n"},
      {kErrorPathNotFound, L"The system cannot find the path specified.\r\n"},
      {kErrorAccessDenied, L"Access is denied.\r\n"},
      {kErrorBadExeFormat, L"%1 is not a valid Win32 application.\r\n"},
      {kErrorDirectory, L"The directory name is invalid.\r\n"},
      {8, L"Not enough storage is available to process this command.\r\n"},
      {1359, L"An internal error occurred.\r\n"},
  };
  auto found = kTexts.find(code);
  return found == kTexts.end() ? Text() : found->second;
}

bool Machine::SimProcesses::MutexExists(const Text& name) {
  auto held = m_.mutexesHeldUntil.find(name);
  if (held == m_.mutexesHeldUntil.end() || m_.elapsedMilliseconds >= held->second) return false;
  m_.QueueUiEvents(m_.eventsWhileMutexHeld, name);
  return true;
}

Text Machine::SimProcesses::GetCommandLine() { return m_.commandLine; }

std::vector<Text> Machine::SimProcesses::GetEnvironmentStrings() { return m_.environment; }

namespace {
auto FindVariable(std::vector<Text>& environment, const Text& name) {
  return std::find_if(environment.begin(), environment.end(), [&](const Text& entry) {
    // Entries such as "=C:=C:\" begin with '=': their name runs to the second '='.
    std::size_t eq = entry.find(L'=', 1);
    return eq != Text::npos && EqualsIgnoreCase(entry.substr(0, eq), name);
  });
}
}  // namespace

std::optional<Text> Machine::SimProcesses::GetEnvironmentVariable(const Text& name) {
  auto found = FindVariable(m_.environment, name);
  if (found == m_.environment.end()) return std::nullopt;
  return found->substr(found->find(L'=', 1) + 1);
}

bool Machine::SimProcesses::SetEnvironmentVariable(const Text& name, const std::optional<Text>& value) {
  if (name.empty() || name.find(L'=') != Text::npos) return false;
  auto found = FindVariable(m_.environment, name);
  if (!value) {
    if (found != m_.environment.end()) m_.environment.erase(found);
    return true;
  }
  if (found != m_.environment.end()) {
    *found = found->substr(0, found->find(L'=', 1)) + L"=" + *value;
  } else {
    m_.environment.push_back(name + L"=" + *value);
  }
  return true;
}

void Machine::SimProcesses::ExitProcess(std::uint32_t exitCode) {
  m_.Record({{"event", "processExit"}, {"exitCode", exitCode}});
  throw ProcessExit{exitCode};
}

}  // namespace os::sim
