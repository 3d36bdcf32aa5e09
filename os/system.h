// System facts area of the port: version, architecture, languages, clock, debugger
// output, and the cross-process instance counter.
#pragma once

#include <memory>

#include "os/types.h"

namespace os {

struct Wow64Answer {
  bool functionPresent = false;  // IsWow64Process exists in kernel32
  bool succeeded = false;        // the call succeeded
  bool wow64 = false;            // its answer
};

// A name this process holds (a named kernel object); let go when destroyed.
class IHeldName {
 public:
  virtual ~IHeldName() = default;
};

struct NameHold {
  std::unique_ptr<IHeldName> held;  // null when the name could not be had
  bool heldElsewhere = false;       // because another holder (in any process) has it
};

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual Wow64Answer IsWow64Process() = 0;
  // GetNativeSystemInfo when it exists, nullopt otherwise.
  virtual std::optional<std::uint16_t> NativeArchitecture() = 0;
  // GetSystemInfo: the architecture as the calling process sees it.
  virtual std::uint16_t SystemInfoArchitecture() = 0;
  // GetVersionExW with the extended record; nullopt when the call fails.
  virtual std::optional<OsVersion> GetVersion() = 0;
  // VerifyVersionInfoW with the given tests combined (all must hold).
  virtual bool VerifyVersion(const std::vector<VersionTest>& tests) = 0;
  virtual std::uint16_t GetSystemDefaultLangId() = 0;
  virtual std::uint16_t GetUserDefaultLangId() = 0;
  virtual SystemTime GetLocalTime() = 0;
  virtual std::uint32_t GetTickCount() = 0;
  // Milliseconds since Windows started (GetTickCount64, where the system has it; older
  // systems give GetTickCount, which wraps after 49.7 days).
  virtual std::uint64_t GetTickCount64() = 0;
  // GetSystemTimeAsFileTime: the time in UTC as 100-nanosecond intervals since 1601.
  virtual std::uint64_t GetSystemTimeAsFileTime() = 0;
  // QueryPerformanceFrequency (counts per second) and QueryPerformanceCounter; 0 when
  // the system has no performance counter.
  virtual std::int64_t QueryPerformanceFrequency() = 0;
  virtual std::int64_t QueryPerformanceCounter() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual void OutputDebugString(const Text& text) = 0;
  // True only where what an installer does cannot be known: a simulated machine that
  // stands in for any machine (a dry run of a medium). Windows: always false, so that
  // setup always checks that an installation left its prerequisite behind.
  virtual bool InstallersHaveNoEffects() = 0;

  // A counter shared by every process that opens the same name (a named kernel
  // object). Add returns the value after adding; nullopt when it cannot be used.
  virtual std::optional<std::int32_t> AddToSharedCounter(const Text& name, std::int32_t delta) = 0;
  virtual std::optional<std::int32_t> ReadSharedCounter(const Text& name) = 0;
  // Holds `name` (a mutex of that name, CreateMutexW) unless another holder has it.
  virtual NameHold HoldName(const Text& name) = 0;
};

}  // namespace os
