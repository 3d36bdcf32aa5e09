/*
 * Keeps a time stamp and a list of names in the registry, with their working copy in process-wide
 * variables. TakeResumeState reads and deletes the values of both hives and judges whether this
 * run continues after a restart; RememberRestartFor writes them again with the current name added.
 * IsRepeatedRestart compares the current name with the names taken, so it answers true only after
 * TakeResumeState accepted an earlier state.
 */
#include "resume_state.h"

#include <algorithm>
#include <optional>

#include "os/platform.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/setup_state_key.h"
#include "restart_resume.h"

namespace {

constexpr wchar_t kRestartedForName[] = L"ResumeRestartedFor";
constexpr wchar_t kWrittenAtName[] = L"ResumeWrittenAt";
// The system time counts 100-nanosecond units and the tick count milliseconds: 1 ms is 10000
// units.
constexpr std::uint64_t kFileTimeUnitsPerMillisecond = 10000;

os::Text g_currentPrerequisite;
std::vector<os::Text> g_restartedFor;
bool g_resumed = false;

std::uint64_t Now() { return os::System().GetSystemTimeAsFileTime(); }

// When Windows started, in the units of the system time.
std::uint64_t BootTime() { return Now() - os::System().GetTickCount64() * kFileTimeUnitsPerMillisecond; }

std::optional<std::uint64_t> WrittenAt(os::Hive hive) {
  auto value = os::Registry().QueryValue(hive, kSetupStateKey, kWrittenAtName, os::RegView::Default);
  if (!value) return std::nullopt;
  os::Text text = TextOf(*value);
  // Digits only, and few enough for the number (a damaged value reads as none).
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    return std::nullopt;
  }
  // Cannot overflow: the largest text let through, nineteen nines, is below 2^64 (about 1.8e19).
  return std::stoull(text);
}

}  // namespace

void SetCurrentPrerequisite(const os::Text& name) { g_currentPrerequisite = name; }
const os::Text& CurrentPrerequisiteName() { return g_currentPrerequisite; }

void ForgetResumeState() {
  g_restartedFor.clear();
  g_resumed = false;
}

void TakeResumeState() {
  ForgetResumeState();
  for (os::Hive hive : {os::Hive::CurrentUser, os::Hive::LocalMachine}) {
    bool entry = os::Registry().QueryValue(hive, kRunKey, kResumeValueName, os::RegView::Default).has_value();
    auto writtenAt = WrittenAt(hive);
    auto restartedFor = os::Registry().QueryValue(hive, kSetupStateKey, kRestartedForName, os::RegView::Default);
    // A hand-run while a stale entry waits for a logon is a new installation.
    if (entry && writtenAt && BootTime() > *writtenAt) {
      // Written at 12:00 with Windows started at 12:05 gets here; with Windows started at 11:00
      // the names are dropped.
      g_resumed = true;
      if (restartedFor) {
        for (const os::Text& name : MultiStringEntries(*restartedFor)) {
          if (!name.empty()) g_restartedFor.push_back(name);
        }
      }
    }
    // Deleted even when the state was not accepted, so that no later run can take it up.
    os::Registry().DeleteValue(hive, kSetupStateKey, kRestartedForName, os::RegView::Default);
    os::Registry().DeleteValue(hive, kSetupStateKey, kWrittenAtName, os::RegView::Default);
  }
}

bool IsResumedRun() { return g_resumed; }

bool IsRepeatedRestart() {
  return !g_currentPrerequisite.empty() &&
         std::find(g_restartedFor.begin(), g_restartedFor.end(), g_currentPrerequisite) != g_restartedFor.end();
}

void RememberRestartFor(os::Hive hive) {
  // Earlier names are written again too, so a third run still knows what restarted in the first.
  std::vector<os::Text> restartedFor = g_restartedFor;
  if (!g_currentPrerequisite.empty() && !IsRepeatedRestart()) restartedFor.push_back(g_currentPrerequisite);
  os::Registry().CreateKey(hive, kSetupStateKey, os::RegView::Default);
  os::Registry().SetValue(hive, kSetupStateKey, kWrittenAtName, TextValue(std::to_wstring(Now())), os::RegView::Default);
  os::Registry().SetValue(hive, kSetupStateKey, kRestartedForName, MultiStringValue(restartedFor), os::RegView::Default);
}
