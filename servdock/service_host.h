// Servdock: runs an ordinary program as a Windows service. The Service Control Manager
// starts Servdock as the service's executable; Servdock reads the program, its
// parameters and working folder from the service's Parameters key, starts it without a
// window, restarts it when it ends, gives up after too many quick failures in a row,
// and ends it when the service is stopped. One service per process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/platform.h"
#include "service_parameters.h"

// The service name's capacity in characters, its terminating zero included.
constexpr std::size_t kServiceNameCapacity = 1024;

class ServiceHost {
 public:
  // The program's run: the service control dispatcher with the one service. The exit
  // code: 1 when the dispatcher could not start (reported to the event log), else 0.
  int Run();

  // The service entry, on the service thread: its start arguments (the first is the
  // service name).
  void ServiceMain(const std::vector<os::Text>& arguments);
  // The control handler, on the dispatcher thread.
  void ControlHandler(std::uint32_t control);

  // Sets the current state, exit code 0 and the wait hint of the status record, the
  // controls accepted (none while the start is pending, else stop) and the check point
  // (0 for running and stopped, else the next of the counter), then reports it.
  void ReportServiceStatus(std::uint32_t state, std::uint32_t waitHint);
  // One error event under the service name: the name and "<operation> failed with
  // <error>". Nothing when the event source cannot be registered.
  void ReportServiceFailure(const os::Text& operationName, std::uint32_t error);

 private:
  void ReportLocked(std::uint32_t state, std::uint32_t waitHint);
  void RunProgram(const ServiceParameters& parameters, const os::Text& commandLine);

  os::Text serviceName_ = L"Servdock.exe";
  // Both threads update the status record; each update and its report happen under
  // this lock, which also guards the status handle and the stop event's creation.
  std::mutex statusLock_;
  os::ServiceStatusHandle statusHandle_ = 0;
  os::ServiceStatus status_;
  std::uint32_t nextCheckPoint_ = 1;
  std::unique_ptr<os::IEvent> stopEvent_;  // manual reset; set by a stop control
};

// Runs Servdock on the installed port; the process's exit code.
int RunServdock();
