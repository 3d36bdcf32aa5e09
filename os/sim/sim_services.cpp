// The service area of the simulated machine. The simulated process has one thread: the
// dispatcher runs the service entry at once, and the Service Control Manager's controls
// reach the control handler while the service waits, each when the clock reaches it.
#include <algorithm>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr ServiceStatusHandle kStatusHandle = 0x5e4f;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

class SimEvent : public IEvent {
 public:
  explicit SimEvent(bool set) : set_(set) {}
  bool Set() override {
    set_ = true;
    return true;
  }
  bool IsSet() const { return set_; }

 private:
  bool set_;
};

}  // namespace

std::uint32_t Machine::SimServices::StartDispatcher(const Text& serviceName, ServiceEntry entry) {
  ServiceManager& manager = m_.serviceManager;
  m_.Record({{"event", "serviceDispatcher"},
             {"name", ToUtf8(serviceName)},
             {"connected", manager.startedThisProcess}});
  if (!manager.startedThisProcess) return kErrorFailedServiceControllerConnect;
  entry(manager.startArguments);
  return kErrorSuccess;
}

ControlHandlerRegistration Machine::SimServices::RegisterControlHandler(const Text& serviceName,
                                                                        ServiceControlHandler handler) {
  ServiceManager& manager = m_.serviceManager;
  // A process of its own serves one service, so the name is not checked.
  bool known = manager.startedThisProcess && manager.handlerRegistrationError == kErrorSuccess;
  m_.Record({{"event", "serviceControlHandler"}, {"name", ToUtf8(serviceName)}, {"registered", known}});
  if (!known) {
    std::uint32_t error = manager.handlerRegistrationError;
    return {0, error != kErrorSuccess ? error : static_cast<std::uint32_t>(kErrorServiceDoesNotExist)};
  }
  manager.handler = std::move(handler);
  return {kStatusHandle, kErrorSuccess};
}

bool Machine::SimServices::SetStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle != kStatusHandle || !m_.serviceManager.handler) return false;
  m_.Record({{"event", "serviceStatus"},
             {"serviceType", status.serviceType},
             {"state", status.currentState},
             {"controlsAccepted", status.controlsAccepted},
             {"exitCode", status.win32ExitCode},
             {"serviceSpecificExitCode", status.serviceSpecificExitCode},
             {"checkPoint", status.checkPoint},
             {"waitHint", status.waitHint}});
  return true;
}

std::unique_ptr<IEvent> Machine::SimServices::CreateEventObject(bool, bool initiallySet) {
  if (m_.serviceManager.eventCreationFails) return nullptr;
  return std::make_unique<SimEvent>(initiallySet);
}

EventOrProcess Machine::SimServices::WaitForEventOrProcess(IEvent& event, IRunningProcess& process) {
  auto* set = dynamic_cast<SimEvent*>(&event);
  if (set == nullptr) return EventOrProcess::Failed;
  auto& controls = m_.serviceManager.controls;
  for (;;) {
    if (set->IsSet()) return EventOrProcess::Event;
    auto next = std::min_element(controls.begin(), controls.end(),
                                 [](const auto& a, const auto& b) { return a.at < b.at; });
    if (next == controls.end()) {
      // No control will come: the program's end is all there is to wait for.
      WaitResult ended = process.Wait(kInfinite);
      return ended == WaitResult::Signaled ? EventOrProcess::Process : EventOrProcess::Failed;
    }
    std::uint32_t until = next->at > m_.ticks ? next->at - m_.ticks : 0;
    WaitResult ended = process.Wait(until);
    if (ended == WaitResult::Signaled) return EventOrProcess::Process;
    if (ended == WaitResult::Failed) return EventOrProcess::Failed;
    std::uint32_t code = next->code;
    controls.erase(next);
    m_.Record({{"event", "serviceControl"}, {"control", code}});
    if (m_.serviceManager.handler) m_.serviceManager.handler(code);
  }
}

}  // namespace os::sim
