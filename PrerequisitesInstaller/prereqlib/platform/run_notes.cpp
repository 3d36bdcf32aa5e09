#include "prereqlib/platform/run_notes.h"

#include "os/platform.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/run_observer.h"

namespace {

os::Text g_runLog;
bool g_unattended = false;

}  // namespace

void SetRunLog(const os::Text& logFile) { g_runLog = logFile; }

const os::Text& RunLog() { return g_runLog; }

void TellRunStory(const os::Text& line) { WriteLog(g_runLog.c_str(), L"INFO", L"RunStory", line.c_str()); }

void SetUnattended(bool unattended) { g_unattended = unattended; }

bool IsUnattended() { return g_unattended; }

void ShowNotice(const os::Text& text, const os::Text& caption, std::uint32_t style, const wchar_t* origin) {
  if (g_unattended) {
    WriteLog(g_runLog.c_str(), L"ERROR", origin, text.c_str());
    return;
  }
  ObserveWaiting();
  os::UserInterface().MessageBox(text, caption, style);
}
