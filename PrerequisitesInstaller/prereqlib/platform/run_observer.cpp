#include "prereqlib/platform/run_observer.h"

#include "os/platform.h"

namespace {

IRunObserver* g_observer = nullptr;

}  // namespace

IRunObserver* SetRunObserver(IRunObserver* observer) {
  IRunObserver* previous = g_observer;
  g_observer = observer;
  return previous;
}

CommandObservation::CommandObservation(const os::Text& commandLine) {
  report_.commandLine = commandLine;
  if (g_observer) report_.start = os::System().GetLocalTime();
}

void CommandObservation::NotStarted(std::uint32_t error) {
  report_.startError = error;
  Report();
}

void CommandObservation::StartedWithoutWaiting() {
  report_.started = true;
  Report();
}

void CommandObservation::Ended(std::uint32_t exitCode) {
  report_.started = true;
  report_.waited = true;
  report_.exitCode = exitCode;
  Report();
}

void CommandObservation::Report() {
  if (!g_observer) return;
  report_.end = os::System().GetLocalTime();
  g_observer->CommandEnded(report_);
}

void ObserveNotApplicable(const os::Text& reason) {
  if (g_observer) g_observer->NotApplicable(reason);
}

void ObserveDetectionFound(const os::Text& finding) {
  if (g_observer) g_observer->DetectionFound(finding);
}

void ObserveInstallerNotStarted(InstallerNotStartedReason reason) {
  if (g_observer) g_observer->InstallerNotStarted(reason);
}

void ObserveWaiting() {
  if (g_observer) g_observer->Waiting();
}
