#include <iterator>
#include <utility>

#include "os/processes.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32RunningProcess : public IRunningProcess {
 public:
  Win32RunningProcess(UniqueHandle process, std::uint32_t id, UniqueHandle job, UniqueHandle port)
      : process_(std::move(process)), id_(id), job_(std::move(job)), port_(std::move(port)) {}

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

  bool InJob() override { return static_cast<bool>(port_); }

  WaitResult WaitForJob(std::uint32_t milliseconds) override {
    if (!port_) return WaitResult::Failed;
    while (!jobEmpty_) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      if (!::GetQueuedCompletionStatus(port_.Get(), &message, &key, &overlapped, milliseconds)) {
        if (::GetLastError() != WAIT_TIMEOUT) return WaitResult::Failed;
        // The port's messages are not guaranteed to arrive; the job's own count decides.
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (::QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &accounting,
                                        sizeof(accounting), nullptr) &&
            accounting.ActiveProcesses == 0) {
          jobEmpty_ = true;
          break;
        }
        return WaitResult::Timeout;
      }
      jobEmpty_ = message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO;
    }
    return WaitResult::Signaled;
  }

  bool TerminateJob(std::uint32_t exitCode) override {
    return job_ && ::TerminateJobObject(job_.Get(), exitCode) != FALSE;
  }

  std::uint32_t Id() override { return id_; }

  std::uint64_t CreationTime() override {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process_.Get(), &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }

  HANDLE Handle() const { return process_.Get(); }

 private:
  UniqueHandle process_;
  std::uint32_t id_;
  UniqueHandle job_;
  UniqueHandle port_;
  bool jobEmpty_ = false;
};

// A job object whose completion port reports its processes' comings and goings; both
// handles empty when the system cannot make one.
struct JobWithPort {
  UniqueHandle job;
  UniqueHandle port;
};

JobWithPort MakeJobWithPort() {
  JobWithPort made{UniqueHandle(::CreateJobObjectW(nullptr, nullptr)),
                   UniqueHandle(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1))};
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
  association.CompletionKey = made.job.Get();
  association.CompletionPort = made.port.Get();
  // A process may leave the job on purpose (CREATE_BREAKAWAY_FROM_JOB): it is then not
  // waited for, and its start is not refused.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!made.job || !made.port ||
      !::SetInformationJobObject(made.job.Get(), JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof(association)) ||
      !::SetInformationJobObject(made.job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return {};
  }
  return made;
}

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
    const DWORD flags = start.creationFlags | (start.inJob ? CREATE_SUSPENDED : 0);
    if (!::CreateProcessW(start.applicationName ? start.applicationName->c_str() : nullptr,
                          commandLine.data(), nullptr, nullptr, start.inheritHandles ? TRUE : FALSE,
                          flags, start.environment ? environment.data() : nullptr,
                          start.workingFolder ? start.workingFolder->c_str() : nullptr, &startup,
                          &info)) {
      lastStartError_ = ::GetLastError();
      return nullptr;
    }
    UniqueHandle thread(info.hThread);
    UniqueHandle process(info.hProcess);
    JobWithPort job;
    if (start.inJob) {
      job = MakeJobWithPort();
      if (job.job && !::AssignProcessToJobObject(job.job.Get(), process.Get())) job = {};
      ::ResumeThread(thread.Get());
    }
    return std::make_unique<Win32RunningProcess>(std::move(process), info.dwProcessId, std::move(job.job),
                                                 std::move(job.port));
  }

  // PROCESS_QUERY_INFORMATION rather than the limited right, which Windows before Vista
  // does not know.
  std::unique_ptr<IRunningProcess> Open(std::uint32_t id) override {
    UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id));
    if (!process) return nullptr;
    return std::make_unique<Win32RunningProcess>(std::move(process), id, UniqueHandle(), UniqueHandle());
  }

  std::uint32_t LastStartError() override { return lastStartError_; }

  Text ErrorText(std::uint32_t code) override {
    wchar_t buffer[1024];
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                          0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    return Text(buffer, length);
  }

  bool MutexExists(const Text& name) override {
    const UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    return mutex || ::GetLastError() == ERROR_ACCESS_DENIED;
  }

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
