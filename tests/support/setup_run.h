// Whole runs of setup inside the test process on a simulated machine.
#pragma once

#include "test_machine.h"
#include "prereqlib/platform/restart_request.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "setup_app.h"

// Setup as C:\Media\Setup.exe at 2011-07-14 09:03:27, with MSXML 6 present.
inline void WithSetupOnMedium(TestMachine& m) {
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
  // The product's package, which msiexec refuses (1619) when it is not there.
  m.WithFile(L"C:\\Media\\Product.msi");
  m.WithInstaller(L"C:\\Windows\\system32\\msxml6.dll")
      .WithFileVersion(L"C:\\Windows\\system32\\msxml6.dll", L"6.10.1129.0");
}

// Runs setup with `arguments` and setup's own restart operation, as the program does;
// false when the process ended itself. The run's exit code in `exitCode`.
inline bool RunSetupApp(TestMachine& m, const os::Text& arguments, std::uint32_t& exitCode) {
  m.commandLine = L"\"C:\\Media\\Setup.exe\"" + arguments;
  RestartForResumeOperation previous = SetRestartForResumeOperation(RestartForResume);
  bool returned = true;
  try {
    CCorvaneSeturUvuvaraApp app;
    app.InitInstance();
    exitCode = CloseRun();
  } catch (const os::sim::ProcessExit& exit) {
    exitCode = exit.exitCode;
    returned = false;
  }
  SetRestartForResumeOperation(previous);
  return returned;
}
