// Console area of the port: what a console program with narrow text (the system's ANSI
// code page) uses: its console window, debugger output, a message box and the start of
// a program by its command line.
#pragma once

#include <string>

#include "os/types.h"

namespace os {

class IConsole {
 public:
  virtual ~IConsole() = default;
  // GetConsoleWindow, then ShowWindow(SW_HIDE); false when the process has no console
  // window.
  virtual bool HideWindow() = 0;
  virtual void OutputDebugStringA(const std::string& text) = 0;
  // MessageBoxA without owner window; the button pressed.
  virtual std::int32_t MessageBoxA(const std::string& text, const std::string& caption, std::uint32_t style) = 0;
  // CreateProcessA without application name (the command line names the program), with
  // no handles inherited, the caller's environment and working folder and a default
  // start-up record. The process runs on its own: its handles are closed at once.
  // False when it could not be started.
  virtual bool CreateProcessA(const std::string& commandLine, std::uint32_t creationFlags) = 0;
};

}  // namespace os
