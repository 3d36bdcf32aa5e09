#include "setup_main.h"

#include "prereqlib/platform/restart_request.h"
#include "restart_resume.h"
#include "setup_app.h"

int RunSetup() {
  // The shared library's prerequisites restart through setup's own operation.
  SetRestartForResumeOperation(RestartForResume);
  // Constructed here, before InitInstance, and destroyed when the run ends, so the
  // instance count covers exactly the run.
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  // setup reports no outcome through its exit code.
  return 0;
}
