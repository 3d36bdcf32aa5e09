#include "prereqlib/platform/installer_busy.h"

#include "os/platform.h"
#include "prereqlib/platform/message_pump.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/text_format.h"

namespace {

const wchar_t kExecutionMutex[] = L"Global\\_MSIExecute";
constexpr std::uint32_t kPollMilliseconds = 3000;
constexpr std::uint32_t kLongestWaitMilliseconds = 10 * 60 * 1000;

}  // namespace

bool IsWindowsInstallerProgram(const os::Text& programPath) {
  SplitPathParts parts = SplitPath(programPath);
  return LowerCase(parts.name + parts.extension) == L"msiexec.exe";
}

void WaitWhileWindowsInstallerBusy(const os::Text& commandLine) {
  if (!os::Processes().MutexExists(kExecutionMutex)) return;
  TellRunStory(L"Windows Installer is busy with another installation; waiting for it (at most 10 minutes) before "
               L"starting [" + commandLine + L"].");
  const std::uint32_t begin = os::System().GetTickCount();
  bool busy = true;
  while (busy && os::System().GetTickCount() - begin < kLongestWaitMilliseconds) {
    SleepWhilePumpingMessages(kPollMilliseconds);
    busy = os::Processes().MutexExists(kExecutionMutex);
  }
  const std::uint32_t seconds = (os::System().GetTickCount() - begin) / 1000;
  TellRunStory(busy ? L"Windows Installer is still busy after " + std::to_wstring(seconds) +
                          L" seconds; starting [" + commandLine + L"] all the same."
                    : L"Windows Installer is free after " + std::to_wstring(seconds) + L" seconds; starting [" +
                          commandLine + L"].");
}
