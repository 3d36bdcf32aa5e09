#include "setup_main.h"

#include "setup_app.h"

int RunSetup() {
  // Constructed here, before InitInstance, and destroyed when the run ends, so the
  // instance count covers exactly the run.
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  // setup reports no outcome through its exit code.
  return 0;
}
