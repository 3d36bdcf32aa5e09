#include <algorithm>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr std::uint32_t kStillActive = 259;

// The program a command line names: the quoted text, or the text up to the first blank.
Text ProgramOf(const ProcessStart& start) {
  if (start.applicationName) return *start.applicationName;
  const Text& line = start.commandLine;
  std::size_t begin = line.find_first_not_of(L" \t");
  if (begin == Text::npos) return {};
  if (line[begin] == L'"') {
    std::size_t end = line.find(L'"', begin + 1);
    return line.substr(begin + 1, end == Text::npos ? Text::npos : end - begin - 1);
  }
  std::size_t end = line.find_first_of(L" \t", begin);
  return line.substr(begin, end == Text::npos ? Text::npos : end - begin);
}

Text FileNameOf(const Text& path) {
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

class SimRunningProcess : public IRunningProcess {
 public:
  SimRunningProcess(Machine& m, Program program, Text name)
      : m_(m), program_(std::move(program)), name_(std::move(name)), remaining_(program_.runMilliseconds) {}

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
    End(exitCode);
    return true;
  }

 private:
  void End(std::uint32_t exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
    for (const auto& effect : program_.effects) effect(m_);
    m_.Record({{"event", "processEnd"}, {"program", ToUtf8(name_)}, {"exitCode", exitCode}});
  }

  Machine& m_;
  Program program_;
  Text name_;
  std::uint32_t remaining_;
  bool ended_ = false;
  std::uint32_t exitCode_ = kStillActive;
};

}  // namespace

std::unique_ptr<IRunningProcess> Machine::SimProcesses::Start(const ProcessStart& start) {
  Text program = ProgramOf(start);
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

  auto known = m_.programs.find(Lower(program));
  if (known == m_.programs.end()) known = m_.programs.find(Lower(FileNameOf(program)));
  Program behaviour;
  bool startable = false;
  if (known != m_.programs.end()) {
    behaviour = known->second;
    startable = !behaviour.startFails;
  } else {
    // An unknown program starts when its file exists, and ends at once with 0.
    std::error_code ec;
    auto host = m_.HostPath(program);
    startable = !host.empty() && std::filesystem::is_regular_file(host, ec);
  }
  if (startable && start.workingFolder) {
    std::error_code ec;
    auto folder = m_.HostPath(*start.workingFolder);
    startable = !folder.empty() && std::filesystem::is_directory(folder, ec);
  }
  entry["started"] = startable;
  m_.Record(entry);
  if (!startable) return nullptr;

  m_.started.push_back({start, program});
  for (const auto& event : behaviour.events) m_.pendingEvents.push_back(event);
  return std::make_unique<SimRunningProcess>(m_, behaviour, program);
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
