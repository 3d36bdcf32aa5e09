#include "prereqlib/platform/left_installer.h"

#include <optional>

#include "os/platform.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/setup_state_key.h"

namespace {

constexpr wchar_t kIdName[] = L"InstallerProcessId";
constexpr wchar_t kCreationTimeName[] = L"InstallerCreationTime";
constexpr wchar_t kOrigin[] = L"WaitForInstallerLeftByEarlierRun";
constexpr std::uint32_t kWaitSliceMilliseconds = 10;
constexpr std::uint32_t kStoppedExitCode = 1603;

bool g_recording = false;

os::RegValue QwordValue(std::uint64_t number) {
  os::RegValue value{os::kRegQword, {}};
  for (int byte = 0; byte < 8; ++byte) value.data.push_back(static_cast<std::uint8_t>(number >> (8 * byte)));
  return value;
}

// A REG_DWORD or REG_QWORD value's number; nullopt for anything else.
std::optional<std::uint64_t> NumberOf(const std::optional<os::RegValue>& value, std::uint32_t type) {
  const std::size_t size = type == os::kRegQword ? 8 : 4;
  if (!value || value->type != type || value->data.size() != size) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t byte = 0; byte < size; ++byte) number |= static_cast<std::uint64_t>(value->data[byte]) << (8 * byte);
  return number;
}

void RemoveRecord() {
  os::Registry().DeleteValue(os::Hive::CurrentUser, kSetupStateKey, kIdName, os::RegView::Default);
  os::Registry().DeleteValue(os::Hive::CurrentUser, kSetupStateKey, kCreationTimeName, os::RegView::Default);
}

// The recorded process, when it still runs: the same id and the same creation time.
std::unique_ptr<os::IRunningProcess> RecordedProcessStillRunning() {
  auto id = NumberOf(os::Registry().QueryValue(os::Hive::CurrentUser, kSetupStateKey, kIdName, os::RegView::Default),
                     os::kRegDword);
  auto created = NumberOf(
      os::Registry().QueryValue(os::Hive::CurrentUser, kSetupStateKey, kCreationTimeName, os::RegView::Default),
      os::kRegQword);
  if (!id || !created) return nullptr;
  auto process = os::Processes().Open(static_cast<std::uint32_t>(*id));
  if (!process || process->CreationTime() != *created || process->Wait(0) != os::WaitResult::Timeout) return nullptr;
  return process;
}

void Log(const wchar_t* level, const os::Text& line) { WriteLog(RunLog().c_str(), level, kOrigin, line.c_str()); }

}  // namespace

void RecordWaitedInstallers(bool on) { g_recording = on; }

WaitedInstallerRecord::WaitedInstallerRecord(os::IRunningProcess& process) : written_(g_recording) {
  if (!written_) return;
  os::Registry().CreateKey(os::Hive::CurrentUser, kSetupStateKey, os::RegView::Default);
  os::Registry().SetValue(os::Hive::CurrentUser, kSetupStateKey, kIdName, DwordValue(process.Id()),
                          os::RegView::Default);
  os::Registry().SetValue(os::Hive::CurrentUser, kSetupStateKey, kCreationTimeName,
                          QwordValue(process.CreationTime()), os::RegView::Default);
}

WaitedInstallerRecord::~WaitedInstallerRecord() {
  if (written_) RemoveRecord();
}

void WaitForInstallerLeftByEarlierRun() {
  if (!os::Registry().QueryValue(os::Hive::CurrentUser, kSetupStateKey, kIdName, os::RegView::Default) &&
      !os::Registry().QueryValue(os::Hive::CurrentUser, kSetupStateKey, kCreationTimeName, os::RegView::Default)) {
    return;
  }
  auto process = RecordedProcessStillRunning();
  if (process) {
    const os::Text id = std::to_wstring(process->Id());
    Log(L"INFO", L"Waiting for the installation that an earlier run left running (process " + id + L") to end.");
    const std::uint32_t minutes = InstallerTimeoutMinutes();
    const std::uint32_t begin = os::System().GetTickCount();
    bool ended = false;
    while (!ended && (minutes == 0 || os::System().GetTickCount() - begin < minutes * 60u * 1000u)) {
      os::UserInterface().PumpOneMessage();
      ended = process->Wait(kWaitSliceMilliseconds) != os::WaitResult::Timeout;
    }
    if (ended) {
      Log(L"INFO", L"The installation that an earlier run left running (process " + id + L") has ended.");
    } else {
      process->Terminate(kStoppedExitCode);
      Log(L"ERROR", L"The installation that an earlier run left running (process " + id + L") did not end within " +
                        std::to_wstring(minutes) + L" minutes and was stopped.");
    }
  }
  RemoveRecord();
}
