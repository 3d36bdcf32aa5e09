#include "framework/app_framework.h"

#include "framework/command_line_split.h"
#include "os/platform.h"

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  std::vector<os::Text> args = SplitCommandLine(os::Processes().GetCommandLine());
  for (std::size_t i = 1; i < args.size(); ++i) {
    const os::Text& arg = args[i];
    bool isSwitch = !arg.empty() && (arg[0] == L'/' || arg[0] == L'-');
    info.ParseParameter(isSwitch ? arg.c_str() + 1 : arg.c_str(), isSwitch, i + 1 == args.size());
  }
}
