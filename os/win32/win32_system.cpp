#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include "os/system.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

DWORD VersionTypeBit(VersionField field) {
  switch (field) {
    case VersionField::Major: return VER_MAJORVERSION;
    case VersionField::Minor: return VER_MINORVERSION;
    case VersionField::Build: return VER_BUILDNUMBER;
    case VersionField::ServicePackMajor: return VER_SERVICEPACKMAJOR;
    case VersionField::ServicePackMinor: return VER_SERVICEPACKMINOR;
    case VersionField::ProductType: return VER_PRODUCT_TYPE;
  }
  return 0;
}

void SetVersionField(OSVERSIONINFOEXW& info, VersionField field, std::uint32_t value) {
  switch (field) {
    case VersionField::Major: info.dwMajorVersion = value; break;
    case VersionField::Minor: info.dwMinorVersion = value; break;
    case VersionField::Build: info.dwBuildNumber = value; break;
    case VersionField::ServicePackMajor: info.wServicePackMajor = static_cast<WORD>(value); break;
    case VersionField::ServicePackMinor: info.wServicePackMinor = static_cast<WORD>(value); break;
    case VersionField::ProductType: info.wProductType = static_cast<BYTE>(value); break;
  }
}

// The open mutex is the hold: the name exists while a holder has it open.
class HeldName : public IHeldName {
 public:
  explicit HeldName(UniqueHandle mutex) : mutex_(std::move(mutex)) {}

 private:
  UniqueHandle mutex_;
};

class Win32System : public ISystem {
 public:
  Wow64Answer IsWow64Process() override {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = GetKernel32Proc<IsWow64ProcessFn>("IsWow64Process");
    if (isWow64 == nullptr) return {};
    BOOL wow64 = FALSE;
    const BOOL ok = isWow64(::GetCurrentProcess(), &wow64);
    return {true, ok != FALSE, wow64 != FALSE};
  }

  std::optional<std::uint16_t> NativeArchitecture() override {
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    const auto getInfo = GetKernel32Proc<GetNativeSystemInfoFn>("GetNativeSystemInfo");
    if (getInfo == nullptr) return std::nullopt;
    SYSTEM_INFO info{};
    getInfo(&info);
    return info.wProcessorArchitecture;
  }

  std::uint16_t SystemInfoArchitecture() override {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.wProcessorArchitecture;
  }

  std::optional<OsVersion> GetVersion() override {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return std::nullopt;
#pragma GCC diagnostic pop
    OsVersion version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.platformId = info.dwPlatformId;
    version.servicePack = info.szCSDVersion;
    version.servicePackMajor = info.wServicePackMajor;
    version.servicePackMinor = info.wServicePackMinor;
    version.suiteMask = info.wSuiteMask;
    version.productType = info.wProductType;
    return version;
  }

  bool VerifyVersion(const std::vector<VersionTest>& tests) override {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    DWORD typeMask = 0;
    DWORDLONG conditions = 0;
    for (const VersionTest& test : tests) {
      const DWORD bit = VersionTypeBit(test.field);
      SetVersionField(info, test.field, test.value);
      typeMask |= bit;
      conditions = ::VerSetConditionMask(conditions, bit, static_cast<BYTE>(test.compare));
    }
    return ::VerifyVersionInfoW(&info, typeMask, conditions) != FALSE;
  }

  std::uint16_t GetSystemDefaultLangId() override { return ::GetSystemDefaultLangID(); }
  std::uint16_t GetUserDefaultLangId() override { return ::GetUserDefaultLangID(); }

  SystemTime GetLocalTime() override {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
            t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
  }

  std::uint32_t GetTickCount() override { return ::GetTickCount(); }

  std::uint64_t GetTickCount64() override {
    using GetTickCount64Fn = ULONGLONG(WINAPI*)();
    const auto tickCount64 = GetKernel32Proc<GetTickCount64Fn>("GetTickCount64");
    return tickCount64 ? tickCount64() : ::GetTickCount();
  }

  std::uint64_t GetSystemTimeAsFileTime() override {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  }

  std::int64_t QueryPerformanceFrequency() override {
    LARGE_INTEGER frequency{};
    return ::QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
  }

  std::int64_t QueryPerformanceCounter() override {
    LARGE_INTEGER count{};
    return ::QueryPerformanceCounter(&count) ? count.QuadPart : 0;
  }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
  void OutputDebugString(const Text& text) override { ::OutputDebugStringW(text.c_str()); }
  bool InstallersHaveNoEffects() override { return false; }

  // The counter is the count of a named semaphore. This process keeps its handle open
  // until it ends, so the count lives as long as any process holds the name.
  std::optional<std::int32_t> AddToSharedCounter(const Text& name, std::int32_t delta) override {
    const HANDLE semaphore = Semaphore(name);
    if (semaphore == nullptr) return std::nullopt;
    if (delta > 0) {
      LONG previous = 0;
      if (!::ReleaseSemaphore(semaphore, delta, &previous)) return std::nullopt;
      return previous + delta;
    }
    // Taking without waiting: a count already at zero stays there.
    for (std::int32_t i = delta; i < 0; ++i) ::WaitForSingleObject(semaphore, 0);
    return Read(semaphore);
  }

  NameHold HoldName(const Text& name) override {
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex) return {nullptr, ::GetLastError() == ERROR_ACCESS_DENIED};
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return {nullptr, true};
    return {std::make_unique<HeldName>(std::move(mutex)), false};
  }

  std::optional<std::int32_t> ReadSharedCounter(const Text& name) override {
    const HANDLE semaphore = Semaphore(name);
    if (semaphore == nullptr) return std::nullopt;
    return Read(semaphore);
  }

 private:
  // A semaphore's count can only be seen by releasing it: add one, note the count before,
  // and take the one back.
  static std::optional<std::int32_t> Read(HANDLE semaphore) {
    LONG previous = 0;
    if (!::ReleaseSemaphore(semaphore, 1, &previous)) return std::nullopt;
    ::WaitForSingleObject(semaphore, 0);
    return previous;
  }

  HANDLE Semaphore(const Text& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = semaphores_.find(name);
    if (found != semaphores_.end()) return found->second.Get();
    UniqueHandle semaphore(::CreateSemaphoreW(nullptr, 0, LONG_MAX, name.c_str()));
    if (!semaphore) return nullptr;
    return semaphores_.emplace(name, std::move(semaphore)).first->second.Get();
  }

  std::mutex mutex_;
  std::map<Text, UniqueHandle> semaphores_;
};

}  // namespace

std::unique_ptr<ISystem> MakeSystem() { return std::make_unique<Win32System>(); }

}  // namespace os::win32
