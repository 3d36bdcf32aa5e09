#include "prereqlib/platform/run_notes.h"

#include "os/platform.h"
#include "prereqlib/platform/log.h"

namespace {

os::Text g_storyLog;
bool g_unattended = false;
os::Text g_unattendedLog;

const wchar_t* PathOrNull(const os::Text& path) { return path.empty() ? nullptr : path.c_str(); }

}  // namespace

void SetRunStoryLog(const os::Text& logFile) { g_storyLog = logFile; }

void TellRunStory(const os::Text& line) { WriteLog(PathOrNull(g_storyLog), L"INFO", L"RunStory", line.c_str()); }

void SetUnattended(bool unattended, const os::Text& logFile) {
  g_unattended = unattended;
  g_unattendedLog = logFile;
}

bool IsUnattended() { return g_unattended; }

void ShowNotice(const os::Text& text, const os::Text& caption, std::uint32_t style, const wchar_t* origin) {
  if (g_unattended) {
    WriteLog(PathOrNull(g_unattendedLog), L"ERROR", origin, text.c_str());
    return;
  }
  os::UserInterface().MessageBox(text, caption, style);
}
