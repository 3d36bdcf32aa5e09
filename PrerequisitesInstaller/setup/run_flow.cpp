// The run after the start-up checks: the restart decisions, then the silent or the
// interactive path.
#include "run_flow.h"

#include <algorithm>

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/left_installer.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/run_notes.h"
#include "prerequisites_dialog.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_app.h"
#include "setup_messages.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr wchar_t kOrigin[] = L"InitInstance";
constexpr wchar_t kUserException[] = L"User exception";
constexpr std::uint32_t kDefaultButton2 = 0x100;
constexpr wchar_t kRestartBeforeInstallReason[] =
    L"The product asks for a restart before its installation (RestartBeforeInstall is true in ruvuvara.xml), and "
    L"no RestartFlag in the Run key shows that it was made for this user";

}  // namespace

bool ConfirmWarning(const os::Text& text, const os::Text& caption, bool interactive) {
  if (!interactive) return true;
  // OK becomes "Continue"; Cancel keeps its label and place.
  os::UserInterface().InstallButtonRelabelHook({LoadResourceText(IDS_CONTINUE), L"", 0, 0});
  // 0x1 + 0x30 + 0x100 = 0x131: OK and Cancel, the warning icon, and the second button as default,
  // so that Enter alone does not continue past the warning.
  std::uint32_t style = os::kMbOkCancel | os::kMbIconWarning | kDefaultButton2;
  ObserveWaiting();
  return os::UserInterface().MessageBox(text, caption, style) == os::kIdOk;
}

// With two visible prerequisites missing that both only warn and one hidden, the hidden one is
// installed first and no dialog comes up. If one of the two does more than warn, the dialog comes
// up and nothing is installed before it. Missing unlisted ones are not counted here:
// ConfirmUnlistedPrerequisites has dealt with them before.
InteractiveDecision DecideInteractiveRun(const MissingPrerequisiteLists& missing) {
  std::size_t missingIni = missing.m_iniList.size();
  std::size_t missingVisible = missing.m_visibleXmlList.size();
  std::size_t missingHidden = missing.m_hiddenXmlList.size();
  auto warnOnly = static_cast<std::size_t>(
      std::count_if(missing.m_visibleXmlList.begin(), missing.m_visibleXmlList.end(),
                    [](const CXmlPrerequisiteInfo& info) { return info.Option.ShowWarningMessage == L"1"; }));
  bool visibleOnlyWarn = missingVisible == 0 || missingVisible == warnOnly;
  InteractiveDecision decision;
  // The two flags are never set together: this one needs no missing ini prerequisite and visible
  // ones that only warn, and the next is the exact opposite of that.
  decision.installHiddenFirst = missingHidden > 0 && missingIni == 0 && visibleOnlyWarn;
  decision.showDialog = missingIni != 0 || !visibleOnlyWarn;
  return decision;
}

void CCorvaneSeturUvuvaraApp::RunFlow() {
  // Only now: a copy refused at the start-up checks leaves another run's installer alone.
  WaitForInstallerLeftByEarlierRun();
  try {
    TakeRestartDecision();
    if (m_cmdInfo.m_bInteractive) {
      RunInteractive();
    } else {
      RunNonInteractive();
    }
  } catch (const CDescriptiveException& e) {
    // Nothing leaves the run unreported: whatever a step did not handle ends it here.
    EndAfterInstallationError(e.GetMessage());
  } catch (const CUserException&) {
    EndAfterUserException();
  }
}

// Shows no box of its own, in contrast to EndAfterInstallationError; the log gets a fixed line
// because the exception's content is not used.
void CCorvaneSeturUvuvaraApp::EndAfterUserException() {
  Log(L"ERROR", kOrigin, kUserException);
  NoteStopByUserException();
}

void CCorvaneSeturUvuvaraApp::TakeRestartDecision() {
  // Only now: a copy refused at the start-up checks leaves the resume state alone.
  TakeResumeEntry();
  // At most one reason is acted on in a run: when this branch is taken, a pending restart is not
  // looked at.
  if (IsRestartBeforeInstallRequested() && !IsRestartFlagSet()) {
    // The product wants a restart before its installation, once per user; a silent
    // run takes the restart without asking.
    TheRunRecord().RecordRestartAsked(RestartAskedBy::RestartBeforeInstall);
    Log(L"INFO", kOrigin, kRestartBeforeInstallReason);
    // Set before the restart, because RestartForResume may end the process. Set later, the flag
    // could be missing in the next run, which would then ask for the same restart again.
    SetRestartFlag();
    RestartForResume(!m_cmdInfo.m_bInteractive);
  } else if (IsRebootRequired(m_szPrereqLogFile) != 0 && !IsRestartSkipped()) {
    TheRunRecord().RecordRestartAsked(RestartAskedBy::PendingRestart);
    // A silent run does not restart for this reason; it falls through to the note and goes on with
    // the installation.
    if (m_cmdInfo.m_bInteractive) RestartForResume(false);
    // Still here: the pending restart was left for later.
    NotePendingRestartLeft();
  }
}

// Each stage has its own handlers because the endings differ: an unusable configuration, a failed
// prerequisite and a failed product are noted differently, and the first two return before the
// product is reached.
void CCorvaneSeturUvuvaraApp::RunNonInteractive() {
  Log(L"INFO", kOrigin, L"Installer is running in non-interactive mode.");
  if (m_cmdInfo.m_bSkipPrerequisitesCheck) {
    Log(L"INFO", kOrigin, L"Skipping prerequisite check.");
  } else {
    try {
      if (m_bIniExists) ReadPrerequisiteItems(m_szLogFile, m_silentLists);
      if (m_bXmlExists) ReadXmlPrerequisiteItems(m_szLogFile, m_silentLists);
    } catch (const CDescriptiveException& e) {
      // Nothing has been installed at this point, so this ending leaves the RunOnce value in
      // place.
      CurrentRunOutcome().Note(RunEvent::ConfigurationUnusable);
      EndWithMessage(e.GetMessage());
      return;
    }
    try {
      InstallPrerequisitesSilently(m_cmdInfo.m_strExtraArguments, false);
    } catch (const CUserException&) {
      EndAfterUserException();
      return;
    } catch (const CDescriptiveException& e) {
      EndAfterInstallationError(e.GetMessage());
      return;
    }
  }
  try {
    InstallTheProduct();
  } catch (const CDescriptiveException& e) {
    CurrentRunOutcome().Note(RunEvent::Failed);
    EndWithMessage(e.GetMessage());
  }
}

void CCorvaneSeturUvuvaraApp::RunInteractive() {
  // Held in a member because ShowPrerequisitesDialog goes through the same lists later.
  m_pLists = std::make_unique<PrerequisiteLists>();
  try {
    LoadIniPrerequisites(*m_pLists);
    LoadXmlPrerequisites(*m_pLists);
  } catch (const CDescriptiveException& e) {
    CurrentRunOutcome().Note(RunEvent::ConfigurationUnusable);
    EndWithMessage(e.GetMessage());
    return;
  }
  try {
    // When the check is skipped nothing is collected. With empty missing lists no warning comes
    // up, both decision flags stay false and the product installation starts at once.
    if (!m_cmdInfo.m_bSkipPrerequisitesCheck) {
      if (m_bIniExists) CollectMissingPrerequisites(*m_pLists, m_missingLists.m_iniList);
      if (m_bXmlExists) {
        CollectMissingXmlPrerequisites(*m_pLists, XmlListKind::Visible, m_missingLists.m_visibleXmlList);
        CollectMissingXmlPrerequisites(*m_pLists, XmlListKind::Unlisted, m_missingLists.m_unlistedXmlList);
        CollectMissingXmlPrerequisites(*m_pLists, XmlListKind::Hidden, m_missingLists.m_hiddenXmlList);
      }
      RecordCollectedPrerequisites(*m_pLists, m_missingLists);
    }
    if (!ConfirmUnlistedPrerequisites()) {
      CurrentRunOutcome().Note(RunEvent::Cancelled);
      return;
    }
    InteractiveDecision decision = DecideInteractiveRun(m_missingLists);
    if (decision.installHiddenFirst) {
      // The items loaded above went to m_pLists; the silent installation has its own lists, filled
      // here. The ini items are not read, since this branch needs their missing count to be zero.
      ReadXmlPrerequisiteItems(m_szLogFile, m_silentLists);
      InstallPrerequisitesSilently(m_cmdInfo.m_strExtraArguments, true);
    }
    // Control passes to the dialog for good: after it closes, the run does not fall through to the
    // product installation below.
    if (decision.showDialog) {
      ShowPrerequisitesDialog();
      return;
    }
    Log(L"INFO", kOrigin, L"All prerequisites are present, proceeding with product installation");
    InstallTheProduct();
  } catch (const CUserException&) {
    EndAfterUserException();
  } catch (const CDescriptiveException& e) {
    // Also a prerequisite whose detection failed: the run cannot tell what is missing.
    EndAfterInstallationError(e.GetMessage());
  }
}

bool CCorvaneSeturUvuvaraApp::ConfirmUnlistedPrerequisites() {
  for (const CXmlPrerequisiteInfo& info : m_missingLists.m_unlistedXmlList) {
    // The comparison is exact: an entry written as "FALSE" is in the unlisted list too, but gets
    // no warning.
    if (info.DisplayInList != L"false") continue;
    const os::Text& text = info.Message.empty() ? info.Description : info.Message;
    os::Text caption = info.Name.empty() ? GetProductDisplayName() : info.Name;
    // The first Cancel ends the whole run; the warnings of the remaining entries are not shown.
    if (!ConfirmWarning(text, caption, m_cmdInfo.m_bInteractive)) return false;
  }
  return true;
}

void CCorvaneSeturUvuvaraApp::ShowPrerequisitesDialog() {
  // A prerequisite that says it cannot be installed here stops the run before the
  // dialog offers it.
  auto canInstall = [](auto& prerequisite) {
    // An installed prerequisite passes without being asked whether it could be installed, so a
    // reason against installing it cannot stop the run. The generic parameter lets one check serve
    // the elements of both lists.
    if (prerequisite->IsInstalled()) return true;
    os::Text reason;
    if (prerequisite->CanInstall(reason)) return true;
    ObserveWaiting();
    os::UserInterface().MessageBox(reason, GetProductDisplayName(), os::kMbOk);
    CurrentRunOutcome().Note(RunEvent::Failed);
    return false;
  };
  for (auto& prerequisite : m_pLists->m_iniList) {
    if (!canInstall(prerequisite)) return;
  }
  for (auto& prerequisite : m_pLists->m_visibleXmlList) {
    if (!canInstall(prerequisite)) return;
  }
  CCorvaneSeturUvuvaraDlg dialog(*this);
  Log(L"ERROR", kOrigin, L"Displaying list of prerequisites to be installed");
  ObserveWaiting();
  dialog.DoModal();
}

// Does not note an outcome: each caller does that first, with the event that fits its stage.
void CCorvaneSeturUvuvaraApp::EndWithMessage(const os::Text& message) {
  Log(L"ERROR", kOrigin, message);
  // Shown even in a silent run, unless nobody may be there to see it: the line above
  // holds the text.
  if (!IsUnattended()) ShowSetupMessage(message, true);
}

// For failures once detection or installation has begun. Unlike EndWithMessage it notes the
// failure itself and removes the RunOnce value, so that Windows does not run that entry at the
// next logon.
void CCorvaneSeturUvuvaraApp::EndAfterInstallationError(const os::Text& message) {
  CurrentRunOutcome().Note(RunEvent::Failed);
  Log(L"ERROR", kOrigin, message);
  ShowSetupMessage(message, m_cmdInfo.m_bInteractive);
  DeleteRunOnceValue(kRunOnceValueName);
}
