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

 private:
  void NameLogFile();
  void Log(const wchar_t* level, const wchar_t* origin, const os::Text& message);
};
