#include "setup_main.h"

#include "prereqlib/platform/restart_request.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_app.h"

int RunSetup() {
  // The shared library's prerequisites restart through setup's own operation.
  SetRestartForResumeOperation(RestartForResume);
  SetRestartLeftReport([] {
    CurrentRunOutcome().Note(RunEvent::RestartNeeded);
    TheRunRecord().RecordStepOutcome(StepOutcome::RestartNeeded);
  });
  // Constructed here, before InitInstance, and destroyed when the run ends, so the
  // instance count covers exactly the run.
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  // The exit code tells a deployment tool how the run ended.
  return static_cast<int>(CloseRun());
}
