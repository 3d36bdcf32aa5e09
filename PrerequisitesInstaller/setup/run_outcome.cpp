#include "run_outcome.h"

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/text_format.h"
#include "run_record.h"

namespace {

constexpr std::uint32_t kSuccess = kRunFinishedExitCode;
constexpr std::uint32_t kRestartRequired = 3010;       // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr std::uint32_t kConfigurationUnusable = 1619;  // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr std::uint32_t kFailure = 1603;                // ERROR_INSTALL_FAILURE
constexpr std::uint32_t kPlatformUnsupported = 1633;    // ERROR_INSTALL_PLATFORM_UNSUPPORTED
constexpr std::uint32_t kAlreadyRunning = 1618;         // ERROR_INSTALL_ALREADY_RUNNING
constexpr std::uint32_t kUserExit = 1602;               // ERROR_INSTALL_USEREXIT
constexpr std::uint32_t kRestartInitiated = 1641;       // ERROR_SUCCESS_REBOOT_INITIATED

struct EventCode {
  RunEvent event;
  std::uint32_t code;
  const wchar_t* meaning;
};

// Strongest last: when several events happened, the strongest decides. A product
// installer's own non-zero code ranks above "restart needed" and below a failure.
constexpr EventCode kEvents[] = {
    {RunEvent::RestartNeeded, kRestartRequired, L"a restart is needed to complete the installation"},
    {RunEvent::Failed, kFailure, L"the installation failed"},
    {RunEvent::ConfigurationUnusable, kConfigurationUnusable, L"the configuration could not be used"},
    {RunEvent::PlatformUnsupported, kPlatformUnsupported, L"this system is not supported"},
    {RunEvent::AlreadyRunning, kAlreadyRunning, L"another copy of setup is running"},
    {RunEvent::Cancelled, kUserExit, L"the user cancelled the installation"},
    {RunEvent::RestartStartedWithoutResume, kRestartInitiated,
     L"setup restarted Windows and does not go on by itself after the logon"},
    {RunEvent::RestartStarted, kRestartInitiated, L"setup restarted Windows to go on after the logon"},
};

std::size_t Rank(RunEvent event) {
  for (std::size_t i = 0; i < std::size(kEvents); ++i) {
    if (kEvents[i].event == event) return i;
  }
  return 0;
}

RunOutcome g_outcome;

}  // namespace

std::uint32_t ExitCodeOf(RunEvent event) { return kEvents[Rank(event)].code; }
os::Text MeaningOf(RunEvent event) { return kEvents[Rank(event)].meaning; }

void RunOutcome::Note(RunEvent event) {
  if (!strongest_ || Rank(event) > Rank(*strongest_)) strongest_ = event;
}

void RunOutcome::NoteProductExit(std::uint32_t exitCode) { productExit_ = exitCode; }

std::uint32_t RunOutcome::ExitCode() const {
  bool productFailed = productExit_ && *productExit_ != kSuccess;
  if (strongest_ && (!productFailed || Rank(*strongest_) > Rank(RunEvent::RestartNeeded))) {
    return kEvents[Rank(*strongest_)].code;
  }
  if (productFailed) return *productExit_;
  return kSuccess;
}

os::Text RunOutcome::Meaning() const {
  std::uint32_t code = ExitCode();
  if (code == kSuccess) return L"the run finished";
  if (strongest_ && kEvents[Rank(*strongest_)].code == code) return kEvents[Rank(*strongest_)].meaning;
  return L"the product installer's own exit code";
}

RunOutcome& CurrentRunOutcome() { return g_outcome; }

void ResetRunOutcome() { g_outcome = RunOutcome(); }

void NoteAnsweredFailure(bool restart, bool optional, bool goOn) {
  // No, also to a restart: the run ends here, without the product.
  if (!goOn) {
    g_outcome.Note(RunEvent::Cancelled);
    g_outcome.NoteStopExplained();
  } else if (!restart && !optional) {
    g_outcome.Note(RunEvent::Failed);
  }
}

void NoteUnansweredFailure(bool restart, bool optional) {
  if (restart) {
    g_outcome.Note(RunEvent::RestartNeeded);
  } else if (!optional) {
    g_outcome.Note(RunEvent::Failed);
  }
}

void NoteStopByUserException() {
  if (!g_outcome.StopExplained()) g_outcome.Note(RunEvent::Failed);
}

std::uint32_t CloseRun() {
  // A ruvuvara.xml that is not well-formed was read with empty values: the run could
  // not use its configuration, whatever else it did.
  if (XmlFormatProblemSeen()) g_outcome.Note(RunEvent::ConfigurationUnusable);
  std::uint32_t code = g_outcome.ExitCode();
  os::Text line = FillPrintfFields(L"Setup is ending with exit code %d (%s).",
                                   {std::to_wstring(code), g_outcome.Meaning()});
  WriteLog(RunLog().c_str(), L"INFO", L"ExitInstance", line.c_str());
  TheRunRecord().RecordExitCode(code, g_outcome.Meaning());
  return code;
}

void EndSetupNow() { os::Processes().ExitProcess(CloseRun()); }
