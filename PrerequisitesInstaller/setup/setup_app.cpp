#include "setup_app.h"

#include "os/platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/left_installer.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/config/config_file_cache.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/run_notes.h"
#include "interactive_installation.h"
#include "restart_resume.h"
#include "run_log_name.h"
#include "run_outcome.h"
#include "run_record.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;
constexpr std::uint32_t kAllCommonControlClasses = 0xFF;

}  // namespace

CCorvaneSeturUvuvaraApp::CCorvaneSeturUvuvaraApp() : m_instances(os::Files().GetModuleFileName(kMaxPath)) {
  ResetRunOutcome();
  ForgetXmlFormatProblems();
  // The installation loop's flags belong to this run.
  g_bInstalling = false;
  g_bCancelRequested = false;
}

CCorvaneSeturUvuvaraApp::~CCorvaneSeturUvuvaraApp() {
  // The run's logs end with it.
  SetRunLog(L"");
  TheRunRecord().Stop();
  SetUnattended(false);
  RecordWaitedInstallers(false);
  ForgetResumeState();
  SetNoRestart(false);
}

bool CCorvaneSeturUvuvaraApp::InitInstance() {
  // Nothing writes the configuration files during the run: an unchanged file is parsed
  // once for all the reads of its settings and lists.
  ConfigFileCache configFiles;
  os::UserInterface().InitCommonControls(kAllCommonControlClasses);
  ParseCommandLine(m_cmdInfo);
  m_strCaption = LoadResourceText(IDS_DEFAULT_CAPTION);
  NameLogFile();
  SetNoRestart(m_cmdInfo.m_bNoRestart);
  RecordWaitedInstallers(true);
  if (!PassStartupChecks()) return false;
  RunFlow();
  return false;
}

void CCorvaneSeturUvuvaraApp::NameLogFile() {
  os::Text title;
  auto [tempPath, length] = os::Files().GetTempPath(static_cast<std::uint32_t>(kLogPathCapacity));
  if (length >= 1 && length <= kLogPathCapacity - 1) {
    os::Text module = os::Files().GetModuleFileName(kMaxPath);
    auto found = os::Files().Find(module);
    if (!found.empty()) {
      const os::Text& name = found.front().name;
      title = name.substr(0, name.rfind(L'.'));
      os::SystemTime now = os::System().GetLocalTime();
      os::Text path = tempPath + RunLogPrefix(name) + PadNumber(now.year, 4) +
                      PadNumber(now.month, 2) + PadNumber(now.day, 2) + L"_" + PadNumber(now.hour, 2) +
                      PadNumber(now.minute, 2) + PadNumber(now.second, 2) + L".log";
      m_szLogFile = HoldRunLogName(path, kLogPathCapacity, m_pLogNameHold);
    }
  }
  Log(L"INFO", L"InitInstance",
      L"Initializing " + title + L" application log, and the tempPath=" + m_szLogFile);
  SetRunLog(m_szLogFile);
  // A silent run never waits for a person: boxes that offer no choice go to the log.
  SetUnattended(!m_cmdInfo.m_bInteractive);
  TheRunRecord().Begin(m_szLogFile, os::Files().GetModuleFileName(kMaxPath), os::Processes().GetCommandLine(),
                       !m_cmdInfo.m_bInteractive);
}

void CCorvaneSeturUvuvaraApp::Log(const wchar_t* level, const wchar_t* origin, const os::Text& message) {
  m_szLogMessage = CutToBuffer(message, kLogMessageCapacity);
  WriteLog(m_szLogFile.c_str(), level, origin, m_szLogMessage.c_str());
}
