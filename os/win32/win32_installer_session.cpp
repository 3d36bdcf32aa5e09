#include <algorithm>
#include <mutex>
#include <type_traits>

#include "os/installer_session.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

#include <msiquery.h>

namespace os::win32 {
namespace {

// msi.dll is not a KnownDLL: loaded by full path from the system folder on first use,
// its functions resolved by name, so that the module that links this has no load-time
// import of it.
using GetPropertyFn = UINT(WINAPI*)(MSIHANDLE, LPCWSTR, LPWSTR, LPDWORD);
using SetPropertyFn = UINT(WINAPI*)(MSIHANDLE, LPCWSTR, LPCWSTR);
using CreateRecordFn = MSIHANDLE(WINAPI*)(UINT);
using RecordSetStringFn = UINT(WINAPI*)(MSIHANDLE, UINT, LPCWSTR);
using ProcessMessageFn = int(WINAPI*)(MSIHANDLE, INSTALLMESSAGE, MSIHANDLE);
using CloseHandleFn = UINT(WINAPI*)(MSIHANDLE);

static_assert(std::is_same_v<GetPropertyFn, decltype(&::MsiGetPropertyW)>);
static_assert(std::is_same_v<SetPropertyFn, decltype(&::MsiSetPropertyW)>);
static_assert(std::is_same_v<CreateRecordFn, decltype(&::MsiCreateRecord)>);
static_assert(std::is_same_v<RecordSetStringFn, decltype(&::MsiRecordSetStringW)>);
static_assert(std::is_same_v<ProcessMessageFn, decltype(&::MsiProcessMessage)>);
static_assert(std::is_same_v<CloseHandleFn, decltype(&::MsiCloseHandle)>);
static_assert(sizeof(MSIHANDLE) == sizeof(InstallerHandle));

constexpr UINT kServiceUnavailable = ERROR_INSTALL_SERVICE_FAILURE;

class Win32InstallerSession : public IInstallerSession {
 public:
  std::uint32_t GetProperty(InstallerHandle install, const Text& name, std::uint32_t capacity, Text& value,
                            std::uint32_t& length) override {
    const Api& api = Load();
    value.clear();
    length = 0;
    if (api.getProperty == nullptr) return kServiceUnavailable;
    // Always a real buffer: with none at all the call reports the length as success.
    std::vector<wchar_t> buffer(std::max<std::uint32_t>(capacity, 1), L'\0');
    DWORD size = capacity;
    const UINT rc = api.getProperty(install, name.c_str(), buffer.data(), &size);
    length = size;
    if (capacity > 0) value.assign(buffer.data(), std::find(buffer.data(), buffer.data() + capacity, L'\0'));
    return rc;
  }

  std::uint32_t SetProperty(InstallerHandle install, const Text& name, const Text& value) override {
    const Api& api = Load();
    if (api.setProperty == nullptr) return kServiceUnavailable;
    return api.setProperty(install, name.c_str(), value.c_str());
  }

  InstallerHandle CreateRecord(std::uint32_t fields) override {
    const Api& api = Load();
    return api.createRecord == nullptr ? 0 : api.createRecord(fields);
  }

  std::uint32_t RecordSetString(InstallerHandle record, std::uint32_t field, const Text& text) override {
    const Api& api = Load();
    if (api.recordSetString == nullptr) return kServiceUnavailable;
    return api.recordSetString(record, field, text.c_str());
  }

  std::int32_t ProcessMessage(InstallerHandle install, std::uint32_t kind, InstallerHandle record) override {
    const Api& api = Load();
    if (api.processMessage == nullptr) return -1;
    return api.processMessage(install, static_cast<INSTALLMESSAGE>(kind), record);
  }

  std::uint32_t CloseHandle(InstallerHandle handle) override {
    const Api& api = Load();
    if (api.closeHandle == nullptr) return kServiceUnavailable;
    return api.closeHandle(handle);
  }

 private:
  struct Api {
    UniqueLibrary library;
    GetPropertyFn getProperty = nullptr;
    SetPropertyFn setProperty = nullptr;
    CreateRecordFn createRecord = nullptr;
    RecordSetStringFn recordSetString = nullptr;
    ProcessMessageFn processMessage = nullptr;
    CloseHandleFn closeHandle = nullptr;
  };

  const Api& Load() {
    std::call_once(loaded_, [this] {
      api_.library = LoadSystemLibrary(L"msi.dll");
      const HMODULE msi = api_.library.Get();
      api_.getProperty = GetProc<GetPropertyFn>(msi, "MsiGetPropertyW");
      api_.setProperty = GetProc<SetPropertyFn>(msi, "MsiSetPropertyW");
      api_.createRecord = GetProc<CreateRecordFn>(msi, "MsiCreateRecord");
      api_.recordSetString = GetProc<RecordSetStringFn>(msi, "MsiRecordSetStringW");
      api_.processMessage = GetProc<ProcessMessageFn>(msi, "MsiProcessMessage");
      api_.closeHandle = GetProc<CloseHandleFn>(msi, "MsiCloseHandle");
    });
    return api_;
  }

  std::once_flag loaded_;
  Api api_;
};

}  // namespace

std::unique_ptr<IInstallerSession> MakeInstallerSession() { return std::make_unique<Win32InstallerSession>(); }

}  // namespace os::win32
