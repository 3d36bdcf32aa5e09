// Service area of the port: the calls of a program that the Service Control Manager
// runs as a service (StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerW,
// SetServiceStatus), and the event its control handler signals to the service thread
// (CreateEventW, SetEvent, WaitForMultipleObjects with a started program).
#pragma once

#include <functional>
#include <memory>

#include "os/processes.h"
#include "os/types.h"

namespace os {

enum ServiceType : std::uint32_t { kServiceWin32OwnProcess = 0x10 };

enum ServiceState : std::uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};

enum ServiceControlCode : std::uint32_t {
  kServiceControlStop = 1,
  kServiceControlInterrogate = 4,
};

enum ServiceAccept : std::uint32_t { kServiceAcceptStop = 0x1 };

enum ServiceError : std::uint32_t {
  kErrorServiceDoesNotExist = 1060,
  kErrorFailedServiceControllerConnect = 1063,
};

// SERVICE_STATUS.
struct ServiceStatus {
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t currentState = kServiceStopped;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
};

using ServiceStatusHandle = std::uintptr_t;

// The service's entry (ServiceMain): its start arguments, the first being the service's
// name.
using ServiceEntry = std::function<void(const std::vector<Text>& arguments)>;
// The control handler: one control code per call.
using ServiceControlHandler = std::function<void(std::uint32_t control)>;

struct ControlHandlerRegistration {
  ServiceStatusHandle handle = 0;  // 0 when the registration failed
  std::uint32_t error = 0;         // the system error of the failed call
};

// An event object that one thread sets and another waits for.
class IEvent {
 public:
  virtual ~IEvent() = default;
  virtual bool Set() = 0;
};

enum class EventOrProcess { Event, Process, Failed };

class IServices {
 public:
  virtual ~IServices() = default;
  // StartServiceCtrlDispatcherW with a table of the one service `serviceName`. The
  // entry runs on a thread of its own; the call returns when the service has stopped.
  // 0 then, or the system error of the failed call (1063 when the Service Control
  // Manager did not start this process).
  virtual std::uint32_t StartDispatcher(const Text& serviceName, ServiceEntry entry) = 0;
  // RegisterServiceCtrlHandlerW: `handler` is called on the dispatcher's thread.
  virtual ControlHandlerRegistration RegisterControlHandler(const Text& serviceName,
                                                            ServiceControlHandler handler) = 0;
  virtual bool SetStatus(ServiceStatusHandle handle, const ServiceStatus& status) = 0;
  // CreateEventW without a name; nullptr when it cannot be created.
  virtual std::unique_ptr<IEvent> CreateEventObject(bool manualReset, bool initiallySet) = 0;
  // Waits without time limit until the event is set or the program ends, whichever
  // comes first; a set event wins over an ended program.
  virtual EventOrProcess WaitForEventOrProcess(IEvent& event, IRunningProcess& process) = 0;
};

}  // namespace os
