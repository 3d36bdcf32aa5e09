// For a test's lifetime, the system folder's shutdown.exe is the recording program, so
// that no restart really happens under Wine. With a `recordFile` (through the
// recorder's environment variable, which every recorder the test starts then obeys),
// it writes what it got there and ends with 0; without, it ends with 2 at once.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "os/platform.h"
#include "prereqlib/platform/registry_values.h"

class ShutdownStandIn {
 public:
  ShutdownStandIn(const os::Text& fixtures, const os::Text& folder, const std::optional<os::Text>& recordFile)
      : shutdown_(os::Files().GetSystemDirectory() + L"\\shutdown.exe"), original_(folder + L"\\shutdown.original") {
    EXPECT_TRUE(os::Files().CopyFile(shutdown_, original_, false));
    EXPECT_TRUE(os::Files().CopyFile(fixtures + L"\\recorder.exe", shutdown_, false));
    if (recordFile) os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", *recordFile);
    // Wine prefers its built-in programs in the system folder unless its per-user
    // settings say otherwise.
    os::Registry().CreateKey(os::Hive::CurrentUser, kWineOverrides, os::RegView::Default);
    os::Registry().SetValue(os::Hive::CurrentUser, kWineOverrides, L"shutdown.exe", TextValue(L"native"),
                            os::RegView::Default);
  }
  ~ShutdownStandIn() {
    os::Processes().SetEnvironmentVariable(L"RUVUVARA_RECORD_FILE", std::nullopt);
    os::Registry().DeleteValue(os::Hive::CurrentUser, kWineOverrides, L"shutdown.exe", os::RegView::Default);
    os::Files().CopyFile(original_, shutdown_, false);
  }
  ShutdownStandIn(const ShutdownStandIn&) = delete;
  ShutdownStandIn& operator=(const ShutdownStandIn&) = delete;

  const os::Text& Path() const { return shutdown_; }

 private:
  static constexpr wchar_t kWineOverrides[] = L"Software\\Wine\\DllOverrides";
  os::Text shutdown_, original_;
};
