// The silent installation of the prerequisites: the built-in ones of the ini file,
// then those defined in the xml file, each judged on its own when it fails.

#include "os/platform.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/run_notes.h"
#include "installation_check.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_app.h"
#include "setup_messages.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr wchar_t kOrigin[] = L"InstallPrerequisitesSilently";
constexpr wchar_t kOptional[] = L"Prerequisite is optional. ";
constexpr wchar_t kNotOptional[] = L"Prerequisite is not optional. ";

bool IsHiddenFromUser(const CXmlPrerequisiteInfo& info) { return LowerCase(info.HideFromUser) == L"true"; }

// How a prerequisite's installation ended, for the run's story: cleanly, asking for a
// restart, or failing with the message the failure handling then acts on.
void TellInstalledStory(const os::Text& name) {
  TellRunStory(L"Prerequisite " + name + L": its installation step ended without error.");
}
void TellUnfinishedStory(const os::Text& name, const os::Text& message) {
  if (message == LoadResourceText(IDS_RESTART_REQUIRED)) {
    TellRunStory(L"Prerequisite " + name + L": its installation asks for a restart.");
  } else {
    // One line of the story: the message's own line breaks become blanks.
    os::Text oneLine = message;
    for (auto& c : oneLine) {
      if (c == L'\n' || c == L'\r') c = L' ';
    }
    TellRunStory(L"Prerequisite " + name + L" failed: " + oneLine);
  }
}

}  // namespace

void CCorvaneSeturUvuvaraApp::InstallPrerequisitesSilently(const os::Text& /*extraArguments*/, bool hiddenOnly) {
  TheRunRecord().BeginPass();
  if (!hiddenOnly) {
    Log(L"INFO", kOrigin, L"Install prerequisites silently");
    const std::size_t count = m_silentLists.m_iniList.size();
    for (std::size_t i = 0; i < count; ++i) {
      CPrerequisite& prerequisite = *m_silentLists.m_iniList[i];
      const os::Text name = prerequisite.GetInfo().DisplayName;
      RecordedPrerequisite recorded(prerequisite);
      if (recorded.Detected(BuiltInPrerequisitePresent(prerequisite, name))) {
        TellRunStory(L"Prerequisite " + name + L" is present.");
        continue;
      }
      CurrentPrerequisite current(name);
      try {
        Log(L"INFO", kOrigin, L"Installing prerquisite " + name);
        InstallAndConfirm(
            name, [&] { prerequisite.InstallSilently(); }, [&] { return prerequisite.IsInstalled(); });
        recorded.Installed();
        TellInstalledStory(name);
        DeleteRunOnceValue(kRunOnceValueName);
      } catch (const CDescriptiveException& e) {
        TellUnfinishedStory(name, e.GetMessage());
        recorded.Failed(e.GetMessage());
        HandleSilentFailure(e.GetMessage(), nullptr);
      }
    }
  }
  for (std::size_t i = 0; i < m_silentLists.m_xmlList.size(); ++i) {
    CXmlPrerequisite& prerequisite = *m_silentLists.m_xmlList[i];
    CXmlPrerequisiteInfo info = prerequisite.GetInfo();
    RecordedPrerequisite recorded(prerequisite);
    if (info.Option.SkipInSilentMode == L"1") {
      recorded.Skipped(L"its SkipInSilentMode option is 1");
      TellRunStory(L"Prerequisite " + info.Name + L" is skipped: its SkipInSilentMode option is 1.");
      continue;
    }
    if (hiddenOnly && !IsHiddenFromUser(info)) continue;
    if (recorded.Detected(prerequisite.IsInstalled())) {
      TellRunStory(L"Prerequisite " + info.Name + L" is present.");
      continue;
    }
    CurrentPrerequisite current(info.Name);
    try {
      Log(L"INFO", kOrigin, L"Installing prerequisite " + info.Name);
      InstallAndConfirm(
          info.Name, [&] { prerequisite.InstallSilently(); }, [&] { return prerequisite.IsInstalled(); });
      recorded.Installed();
      TellInstalledStory(info.Name);
      DeleteRunOnceValue(kRunOnceValueName);
    } catch (const CDescriptiveException& e) {
      TellUnfinishedStory(info.Name, e.GetMessage());
      recorded.Failed(e.GetMessage());
      HandleSilentFailure(e.GetMessage(), &info);
    }
  }
}

void CCorvaneSeturUvuvaraApp::HandleSilentFailure(const os::Text& message, const CXmlPrerequisiteInfo* xml) {
  bool restart = message == LoadResourceText(IDS_RESTART_REQUIRED);
  if (restart && LeaveRestartToCaller()) {
    DeleteRunOnceValue(kRunOnceValueName);
    return;
  }
  Log(xml ? L"INFO" : L"ERROR", kOrigin, message);
  bool optional = xml && IsMechanism(xml->SearchMechanism, mechanism::kDetectOnlyCheckAndContinue);
  if (m_cmdInfo.m_bInteractive) {
    ObserveWaiting();
    std::int32_t answer =
        os::UserInterface().MessageBox(message, GetProductDisplayName(), os::kMbYesNo | os::kMbIconWarning);
    // A restart that cannot be started ends this handling: its message reaches the
    // caller like any other installation error.
    if (restart && answer == os::kIdYes) RestartForInstallation();
    if (xml && !(restart && answer != os::kIdYes)) Log(L"INFO", kOrigin, kOptional);
    DeleteRunOnceValue(kRunOnceValueName);
    NoteAnsweredFailure(restart, optional, answer == os::kIdYes);
    if (answer != os::kIdYes) throw CUserException();
    return;
  }
  NoteUnansweredFailure(restart, optional);
  if (!xml || optional) {
    if (xml) Log(L"INFO", kOrigin, kOptional);
    DeleteRunOnceValue(kRunOnceValueName);
    return;
  }
  Log(L"INFO", kOrigin, kNotOptional);
  DeleteRunOnceValue(kRunOnceValueName);
  CurrentRunOutcome().NoteStopExplained();
  throw CUserException();
}
