// The installation loop behind the prerequisites dialog's OK button.
#include "interactive_installation.h"

#include <type_traits>

#include "os/platform.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/run_notes.h"
#include "installation_check.h"
#include "restart_resume.h"
#include "resume_state.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_app.h"
#include "setup_messages.h"

bool g_bInstalling = false;
bool g_bCancelRequested = false;

namespace {

enum class ListRule { Ini, Xml };

bool IsDetectOnlyAndContinue(const CXmlPrerequisiteInfo* info) {
  return info && IsMechanism(info->SearchMechanism, mechanism::kDetectOnlyCheckAndContinue);
}

os::Text PrerequisiteName(CPrerequisite& prerequisite) { return prerequisite.GetInfo().DisplayName; }
os::Text PrerequisiteName(CXmlPrerequisite& prerequisite) { return prerequisite.GetInfo().Name; }

// Built-in prerequisites tell what their detection found; xml ones tell it themselves.
bool PresentBeforeInstalling(CPrerequisite& prerequisite, const os::Text& name) {
  return BuiltInPrerequisitePresent(prerequisite, name);
}
bool PresentBeforeInstalling(CXmlPrerequisite& prerequisite, const os::Text& /*name*/) {
  return prerequisite.IsInstalled();
}

// One failed prerequisite: the user decides (Yes: next one; No: the run ends). `xml` is
// the failed xml prerequisite's record, nullptr for a built-in one.
void HandleFailure(const os::Text& message, bool interactive, const CXmlPrerequisiteInfo* xml) {
  bool restart = message == LoadResourceText(IDS_RESTART_REQUIRED);
  bool optional = xml && IsDetectOnlyAndContinue(xml);
  if (restart && LeaveRestartToCaller()) {
    DeleteRunOnceValue(kRunOnceValueName);
    return;
  }
  if (interactive) {
    std::int32_t answer = os::UserInterface().MessageBox(message, GetProductDisplayName(),
                                                         os::kMbYesNo | os::kMbIconWarning);
    if (restart && answer == os::kIdYes) RestartForInstallation();
    DeleteRunOnceValue(kRunOnceValueName);
    NoteAnsweredFailure(restart, optional, answer == os::kIdYes);
    if (answer != os::kIdYes) throw CUserException();
    return;
  }
  DeleteRunOnceValue(kRunOnceValueName);
  NoteUnansweredFailure(restart, optional);
  if (xml && !optional) {
    CurrentRunOutcome().NoteStopExplained();
    throw CUserException();
  }
}

template <typename Prerequisite>
void InstallEach(std::vector<std::unique_ptr<Prerequisite>>& list, bool interactive) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (g_bCancelRequested) continue;
    Prerequisite& prerequisite = *list[i];
    os::Text name = PrerequisiteName(prerequisite);
    RecordedPrerequisite recorded(prerequisite);
    if (recorded.Detected(PresentBeforeInstalling(prerequisite, name))) {
      TellRunStory(L"Prerequisite " + name + L" is present.");
      continue;
    }
    TellRunStory(L"Prerequisite " + name + L" is missing; it is installed now.");
    CurrentPrerequisite current(name);
    try {
      InstallAndConfirm(name, [&] { prerequisite.Install(); }, [&] { return prerequisite.IsInstalled(); });
      recorded.Installed();
      DeleteRunOnceValue(kRunOnceValueName);
    } catch (const CDescriptiveException& e) {
      recorded.Failed(e.GetMessage());
      if constexpr (std::is_same_v<Prerequisite, CXmlPrerequisite>) {
        CXmlPrerequisiteInfo info = prerequisite.GetInfo();
        HandleFailure(e.GetMessage(), interactive, &info);
      } else {
        HandleFailure(e.GetMessage(), interactive, nullptr);
      }
    }
  }
}

}  // namespace

void CCorvaneSeturUvuvaraApp::InstallPrerequisitesInteractively(PrerequisiteLists& lists,
                                                                const os::Text& /*extraArguments*/) {
  g_bInstalling = true;
  bool interactive = m_cmdInfo.m_bInteractive;
  TheRunRecord().BeginPass();
  InstallEach(lists.m_iniList, interactive);
  InstallEach(lists.m_visibleXmlList, interactive);
  if (g_bCancelRequested) {
    CurrentRunOutcome().Note(RunEvent::Cancelled);
    EndSetupNow();
  }
  if (IsRebootRequired(m_szPrereqLogFile) == 0) return;
  TheRunRecord().RecordRestartAsked(RestartAskedBy::PendingRestart);
  // With /norestart, and in a resumed run (which does not restart again for a pending
  // restart: the loop guard), nobody is asked: the restart is left for later.
  if (LeaveRestartToCaller() || IsResumedRun()) {
    NotePendingRestartLeft();
    return;
  }
  // A restart is pending: the user may restart now; the resume entry brings setup back
  // after the logon to install what remains and the product.
  std::int32_t answer = os::UserInterface().MessageBox(LoadResourceText(IDS_RESTART_PENDING_QUESTION),
                                                       GetProductDisplayName(), os::kMbYesNo | os::kMbIconQuestion);
  if (answer == os::kIdYes) {
    RestartForResumeWithoutQuestion();
  } else {
    NotePendingRestartLeft();
  }
}
