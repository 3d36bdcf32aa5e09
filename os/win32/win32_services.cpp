#include <utility>

#include "os/services.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

// A process serves one service. StartServiceCtrlDispatcherW and
// RegisterServiceCtrlHandlerW take plain function pointers; these pass the calls on to
// the functions the program gave.
ServiceEntry g_serviceEntry;
ServiceControlHandler g_controlHandler;

void WINAPI ServiceMainThunk(DWORD argc, LPWSTR* argv) {
  std::vector<Text> arguments;
  for (DWORD i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  g_serviceEntry(arguments);
}

void WINAPI ControlHandlerThunk(DWORD control) { g_controlHandler(control); }

class Win32Event : public IEvent {
 public:
  explicit Win32Event(UniqueHandle event) : event_(std::move(event)) {}
  bool Set() override { return ::SetEvent(event_.Get()) != FALSE; }
  HANDLE Handle() const { return event_.Get(); }

 private:
  UniqueHandle event_;
};

class Win32Services : public IServices {
 public:
  std::uint32_t StartDispatcher(const Text& serviceName, ServiceEntry entry) override {
    g_serviceEntry = std::move(entry);
    std::vector<wchar_t> name(serviceName.begin(), serviceName.end());
    name.push_back(L'\0');
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMainThunk}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherW(table) ? ERROR_SUCCESS : ::GetLastError();
  }

  ControlHandlerRegistration RegisterControlHandler(const Text& serviceName, ServiceControlHandler handler) override {
    g_controlHandler = std::move(handler);
    const SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerW(serviceName.c_str(), ControlHandlerThunk);
    if (handle == nullptr) return {0, ::GetLastError()};
    return {reinterpret_cast<ServiceStatusHandle>(handle), ERROR_SUCCESS};
  }

  bool SetStatus(ServiceStatusHandle handle, const ServiceStatus& status) override {
    SERVICE_STATUS record{status.serviceType,  status.currentState,           status.controlsAccepted,
                          status.win32ExitCode, status.serviceSpecificExitCode, status.checkPoint,
                          status.waitHint};
    return ::SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(handle), &record) != FALSE;
  }

  std::unique_ptr<IEvent> CreateEventObject(bool manualReset, bool initiallySet) override {
    UniqueHandle event(::CreateEventW(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr));
    if (!event) return nullptr;
    return std::make_unique<Win32Event>(std::move(event));
  }

  EventOrProcess WaitForEventOrProcess(IEvent& event, IRunningProcess& process) override {
    auto* ownEvent = dynamic_cast<Win32Event*>(&event);
    const HANDLE handles[] = {ownEvent != nullptr ? ownEvent->Handle() : nullptr, ProcessHandleOf(process)};
    if (handles[0] == nullptr || handles[1] == nullptr) return EventOrProcess::Failed;
    switch (::WaitForMultipleObjects(2, handles, FALSE, INFINITE)) {
      case WAIT_OBJECT_0: return EventOrProcess::Event;
      case WAIT_OBJECT_0 + 1: return EventOrProcess::Process;
      default: return EventOrProcess::Failed;
    }
  }
};

}  // namespace

std::unique_ptr<IServices> MakeServices() { return std::make_unique<Win32Services>(); }

}  // namespace os::win32
