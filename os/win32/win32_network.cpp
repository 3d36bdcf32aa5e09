#include "os/network.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

// sensapi.dll is no KnownDLL: it is loaded by its full path in the system folder, never
// by name, so that a copy planted beside the program is never the one that runs.
class Win32NetworkStatus : public INetworkStatus {
 public:
  NetworkAnswer IsNetworkAlive() override {
    if (!loaded_) Load();
    if (isNetworkAlive_ == nullptr) return {false, 0, loadError_};
    DWORD flags = 0;
    ::SetLastError(ERROR_SUCCESS);
    const BOOL alive = isNetworkAlive_(&flags);
    return {alive != FALSE, flags, ::GetLastError()};
  }

 private:
  using IsNetworkAliveFn = BOOL(WINAPI*)(LPDWORD);

  void Load() {
    loaded_ = true;
    library_ = LoadSystemLibrary(L"sensapi.dll");
    isNetworkAlive_ = GetProc<IsNetworkAliveFn>(library_.Get(), "IsNetworkAlive");
    if (isNetworkAlive_ == nullptr) loadError_ = ::GetLastError();
  }

  bool loaded_ = false;
  UniqueLibrary library_;
  IsNetworkAliveFn isNetworkAlive_ = nullptr;
  DWORD loadError_ = ERROR_SUCCESS;
};

}  // namespace

std::unique_ptr<INetworkStatus> MakeNetworkStatus() { return std::make_unique<Win32NetworkStatus>(); }

}  // namespace os::win32
