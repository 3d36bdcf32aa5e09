#include <utility>

#include "os/processes.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32RunningProcess : public IRunningProcess {
 public:
  explicit Win32RunningProcess(UniqueHandle process) : process_(std::move(process)) {}

  WaitResult Wait(std::uint32_t milliseconds) override {
    switch (::WaitForSingleObject(process_.Get(), milliseconds)) {
      case WAIT_OBJECT_0: return WaitResult::Signaled;
      case WAIT_TIMEOUT: return WaitResult::Timeout;
      default: return WaitResult::Failed;
    }
  }

  std::optional<std::uint32_t> ExitCode() override {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.Get(), &code)) return std::nullopt;
    return code;
  }

  bool Terminate(std::uint32_t exitCode) override {
    return ::TerminateProcess(process_.Get(), exitCode) != FALSE;
  }

  HANDLE Handle() const { return process_.Get(); }

 private:
  UniqueHandle process_;
};

// NAME=value entries, each ended by a zero, and one zero more at the end. An empty list
// still needs two zeros to be a valid block.
std::vector<wchar_t> EnvironmentBlock(const std::vector<Text>& entries) {
  std::vector<wchar_t> block;
  for (const Text& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

struct EnvironmentStringsTraits {
  using Value = LPWCH;
  static LPWCH Invalid() { return nullptr; }
  static bool IsValid(LPWCH block) { return block != nullptr; }
  static void Close(LPWCH block) { ::FreeEnvironmentStringsW(block); }
};

class Win32Processes : public IProcesses {
 public:
  std::unique_ptr<IRunningProcess> Start(const ProcessStart& start) override {
    // CreateProcessW may write into the command line, so it gets a private copy.
    std::vector<wchar_t> commandLine(start.commandLine.begin(), start.commandLine.end());
    commandLine.push_back(L'\0');
    std::vector<wchar_t> environment;
    if (start.environment) environment = EnvironmentBlock(*start.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (start.showWindow) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = *start.showWindow;
    }
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(start.applicationName ? start.applicationName->c_str() : nullptr,
                          commandLine.data(), nullptr, nullptr, start.inheritHandles ? TRUE : FALSE,
                          start.creationFlags, start.environment ? environment.data() : nullptr,
                          start.workingFolder ? start.workingFolder->c_str() : nullptr, &startup,
                          &info)) {
      lastStartError_ = ::GetLastError();
      return nullptr;
    }
    UniqueHandle thread(info.hThread);
    return std::make_unique<Win32RunningProcess>(UniqueHandle(info.hProcess));
  }

  std::uint32_t LastStartError() override { return lastStartError_; }

  Text GetCommandLine() override { return ::GetCommandLineW(); }

  std::vector<Text> GetEnvironmentStrings() override {
    std::vector<Text> entries;
    const Unique<EnvironmentStringsTraits> block(::GetEnvironmentStringsW());
    if (!block) return entries;
    for (const wchar_t* entry = block.Get(); *entry != L'\0';) {
      entries.emplace_back(entry);
      entry += entries.back().size() + 1;
    }
    return entries;
  }

  std::optional<Text> GetEnvironmentVariable(const Text& name) override {
    std::vector<wchar_t> buffer(256);
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const auto size = static_cast<DWORD>(buffer.size());
      const DWORD length = ::GetEnvironmentVariableW(name.c_str(), buffer.data(), size);
      if (length == 0) {
        // A defined but empty variable also gives 0, without the error.
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return Text();
      }
      if (length < size) return Text(buffer.data(), length);
      buffer.resize(length);  // the size needed, terminator included
    }
  }

  bool SetEnvironmentVariable(const Text& name, const std::optional<Text>& value) override {
    return ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr) != FALSE;
  }

  [[noreturn]] void ExitProcess(std::uint32_t exitCode) override { ::ExitProcess(exitCode); }

 private:
  std::uint32_t lastStartError_ = ERROR_SUCCESS;
};

}  // namespace

std::unique_ptr<IProcesses> MakeProcesses() { return std::make_unique<Win32Processes>(); }

void* ProcessHandleOf(IRunningProcess& process) {
  auto* started = dynamic_cast<Win32RunningProcess*>(&process);
  return started != nullptr ? started->Handle() : nullptr;
}

}  // namespace os::win32
