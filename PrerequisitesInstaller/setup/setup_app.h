// The application object of setup: the whole run happens inside InitInstance.
#pragma once

#include "framework/app_framework.h"
#include "instance_counter.h"
#include "my_command_line_info.h"

class CCorvaneSeturUvuvaraApp : public CWinApp {
 public:
  CCorvaneSeturUvuvaraApp();
  // Always false: no message loop ever starts; the process ends when it returns.
  bool InitInstance() override;

  static constexpr std::size_t kLogPathCapacity = 2048;
  static constexpr std::size_t kLogMessageCapacity = 2048;
  static constexpr std::size_t kPrereqLogPathCapacity = 260;

  CMyCommandLineInfo m_cmdInfo;
  os::Text m_szPrereqLogFile;  // second log, named by the start-up checks
  os::Text m_szLogFile;        // the setup log; empty when it could not be named
  os::Text m_szLogMessage;     // the message being logged, cut to its buffer
  os::Text m_strCaption;       // message-box caption until the display name is known
  CInstanceCounter m_instances;
  bool m_bIniExists = false;  // fixed by the start-up checks; later steps ask these
  bool m_bXmlExists = false;

 private:
  void NameLogFile();
  void Log(const wchar_t* level, const wchar_t* origin, const os::Text& message);

  // The start-up checks after the log is named; false ends the run.
  bool PassStartupChecks();
  bool RequireMsxml6();
  bool RequireSupportedSystem();
  bool RequireConfiguration();
  bool ApplyRestorePointPolicy();
  bool RequireSingleInstance();
  void NamePrereqLogFile();
  // A box with the default caption and the error icon, when the run is interactive.
  void ShowStartupError(const os::Text& text);
};
