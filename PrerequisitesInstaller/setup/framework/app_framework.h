// The small application layer setup is built on: an application object whose
// InitInstance the entry point calls once, and the command-line record filled
// parameter by parameter.
#pragma once

#include "os/types.h"

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // Called once per parameter, in order. A switch ("/x" or "-x") arrives without its
  // first character and with isSwitch set.
  virtual void ParseParameter(const wchar_t* param, bool isSwitch, bool isLast) = 0;
};

class CWinApp {
 public:
  virtual ~CWinApp() = default;
  // The whole run of a dialog-based program; false ends the process.
  virtual bool InitInstance() = 0;

 protected:
  // Splits this process's command line and hands each parameter to `info`.
  void ParseCommandLine(CCommandLineInfo& info);
};
