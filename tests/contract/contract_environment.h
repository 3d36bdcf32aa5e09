// What a contract test needs from the machine it runs on. The same cases run against
// the simulated machine (natively) and against Windows (under Wine); each side
// provides this environment, so the simulation cannot drift from Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/platform.h"

struct RecordedStart {
  os::Text commandLine;
  os::Text workingFolder;
  std::vector<os::Text> environment;
};

class ContractEnvironment {
 public:
  virtual ~ContractEnvironment() = default;
  virtual os::IPlatform& Platform() = 0;
  // A new empty folder for the current test, with a trailing backslash.
  virtual os::Text NewScratchFolder() = 0;
  // Puts the recording program at `path` (its folder must exist); started as
  // `"path" "recordFile" exitCode`, it exits with `exitCode`.
  virtual void PlaceRecorder(const os::Text& path, std::uint32_t exitCode) = 0;
  // Puts the relaunching program at `path`: started as
  // `"path" exitCode childMilliseconds "markerFile"`, it starts a child and exits with
  // `exitCode` at once; the child creates `markerFile` after `childMilliseconds`.
  virtual void PlaceRelauncher(const os::Text& path, std::uint32_t exitCode, std::uint32_t childMilliseconds,
                               const os::Text& markerFile) = 0;
  // Puts the sleeping program at `path`: started as
  // `"path" /child milliseconds "markerFile"`, it sleeps, creates `markerFile` and exits
  // with 0.
  virtual void PlaceSleeper(const os::Text& path, std::uint32_t milliseconds, const os::Text& markerFile) = 0;
  // Another process creates and owns the named mutex, keeps it for `milliseconds` and
  // releases it; returns once the mutex is held.
  virtual void HoldMutexElsewhere(const os::Text& name, std::uint32_t milliseconds) = 0;
  // What the recording program that wrote `recordFile` was given.
  virtual RecordedStart Recorded(const os::Text& recordFile) = 0;
  // The test package, which installs versioned.dll (version 1.2.3.4).
  virtual os::Text ContractPackage() = 0;
  virtual os::Text InstalledVersionedDll() = 0;
  // A file that has no version resource.
  virtual os::Text UnversionedFile() = 0;
  // Sets an existing file's last-write time (100-nanosecond intervals since 1601, UTC).
  virtual void SetWriteTime(const os::Text& path, std::uint64_t fileTime) = 0;
};

std::unique_ptr<ContractEnvironment> MakeContractEnvironment();

// Whether the cases run under Wine, where a few answers differ from Windows' (each case
// says which); every Wine prefix has this key.
inline bool UnderWine() {
  return os::Registry().KeyExists(os::Hive::LocalMachine, L"Software\\Wine", os::RegView::Default);
}
