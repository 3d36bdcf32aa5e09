#include "prereqlib/platform/restart_request.h"

namespace {

void NoRestart(bool /*silent*/) {}

RestartForResumeOperation g_restartForResume = NoRestart;
unsigned g_restartRequests = 0;

}  // namespace

RestartForResumeOperation SetRestartForResumeOperation(RestartForResumeOperation operation) {
  RestartForResumeOperation previous = g_restartForResume;
  g_restartForResume = operation ? operation : NoRestart;
  return previous;
}

void RequestRestartForResume(bool silent) {
  ++g_restartRequests;
  g_restartForResume(silent);
}

namespace {
void NoReport() {}
RestartLeftReport g_restartLeft = NoReport;
}  // namespace

RestartLeftReport SetRestartLeftReport(RestartLeftReport report) {
  RestartLeftReport previous = g_restartLeft;
  g_restartLeft = report ? report : NoReport;
  return previous;
}

void ReportRestartLeftForLater() {
  ++g_restartRequests;
  g_restartLeft();
}

unsigned RestartRequestsSoFar() { return g_restartRequests; }
