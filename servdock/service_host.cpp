#include "service_host.h"

namespace {

constexpr wchar_t kTableName[] = L"Servdock.exe";
constexpr std::uint32_t kStartWaitHint = 3000;
constexpr std::uint32_t kFailureEventId = 0xFFFFFFFF;
constexpr std::size_t kFailureTextCapacity = 80;  // with its terminating zero

}  // namespace

int ServiceHost::Run() {
  auto entry = [this](const std::vector<os::Text>& arguments) { ServiceMain(arguments); };
  std::uint32_t error = os::Services().StartDispatcher(kTableName, entry);
  if (error != 0) {
    ReportServiceFailure(L"StartServiceCtrlDispatcher", error);
    return 1;
  }
  return 0;
}

void ServiceHost::ServiceMain(const std::vector<os::Text>& arguments) {
  if (!arguments.empty()) serviceName_ = arguments.front().substr(0, kServiceNameCapacity - 1);
  auto registration =
      os::Services().RegisterControlHandler(serviceName_, [this](std::uint32_t control) { ControlHandler(control); });
  if (registration.handle == 0) {
    ReportServiceFailure(L"RegisterServiceCtrlHandler", registration.error);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(statusLock_);
    statusHandle_ = registration.handle;
    status_.serviceType = os::kServiceWin32OwnProcess;
    status_.serviceSpecificExitCode = 0;
  }
  ReportServiceStatus(os::kServiceStartPending, kStartWaitHint);

  auto stopEvent = os::Services().CreateEventObject(true, false);
  if (!stopEvent) {
    ReportServiceStatus(os::kServiceStopped, 0);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(statusLock_);
    stopEvent_ = std::move(stopEvent);
  }
  ReportServiceStatus(os::kServiceRunning, 0);

  // Missing or over-long settings end the service at once.
  auto parameters = ReadServiceParameters(serviceName_);
  auto commandLine = parameters ? BuildServiceCommandLine(*parameters) : std::nullopt;
  if (commandLine) RunProgram(*parameters, *commandLine);
  ReportServiceStatus(os::kServiceStopped, 0);
}

void ServiceHost::RunProgram(const ServiceParameters& parameters, const os::Text& commandLine) {
  os::ProcessStart start;
  start.commandLine = commandLine;
  start.creationFlags = os::kCreateNoWindow;
  start.workingFolder = parameters.appDirectory;
  std::uint32_t quickFailures = 0;
  for (;;) {
    const std::uint32_t startTicks = os::System().GetTickCount();
    auto program = os::Processes().Start(start);
    if (!program) return;
    if (os::Services().WaitForEventOrProcess(*stopEvent_, *program) != os::EventOrProcess::Process) {
      // Stopped (or the wait failed): the program ends with the service.
      program->Terminate(0);
      return;
    }
    if (os::System().GetTickCount() - startTicks > parameters.minFreeRetryInterval) {
      quickFailures = 0;
    } else if (++quickFailures > parameters.maxRetryCount) {
      return;
    }
  }
}

void ServiceHost::ControlHandler(std::uint32_t control) {
  const std::lock_guard<std::mutex> lock(statusLock_);
  if (control == os::kServiceControlStop) {
    ReportLocked(os::kServiceStopPending, 0);
    if (stopEvent_) stopEvent_->Set();
  } else {
    ReportLocked(status_.currentState, 0);
  }
}

void ServiceHost::ReportServiceStatus(std::uint32_t state, std::uint32_t waitHint) {
  const std::lock_guard<std::mutex> lock(statusLock_);
  ReportLocked(state, waitHint);
}

void ServiceHost::ReportLocked(std::uint32_t state, std::uint32_t waitHint) {
  status_.currentState = state;
  status_.win32ExitCode = 0;
  status_.waitHint = waitHint;
  status_.controlsAccepted = state == os::kServiceStartPending ? 0u : std::uint32_t{os::kServiceAcceptStop};
  status_.checkPoint = state == os::kServiceRunning || state == os::kServiceStopped ? 0 : nextCheckPoint_++;
  os::Services().SetStatus(statusHandle_, status_);
}

void ServiceHost::ReportServiceFailure(const os::Text& operationName, std::uint32_t error) {
  auto source = os::EventLog().RegisterSource(serviceName_);
  if (!source) return;
  // The error as a signed number, as Windows' own messages print it.
  os::Text text = operationName + L" failed with " + std::to_wstring(static_cast<std::int32_t>(error));
  if (text.size() >= kFailureTextCapacity) text.resize(kFailureTextCapacity - 1);
  source->Report(os::kEventLogError, 0, kFailureEventId, {serviceName_, text});
}

int RunServdock() {
  ServiceHost host;
  return host.Run();
}
