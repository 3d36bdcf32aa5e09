#include "installation_check.h"

#include "os/platform.h"
#include "prereqlib/catalogue/prerequisite.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/text_format.h"

bool BuiltInPrerequisitePresent(CPrerequisite& prerequisite, const os::Text& displayName) {
  ClearDetectionFindings();
  if (!prerequisite.IsInstalled()) return false;
  const std::vector<os::Text>& findings = DetectionFindings();
  if (!findings.empty()) {
    os::Text found;
    for (const os::Text& finding : findings) found += (found.empty() ? L"" : L"; ") + finding;
    TellRunStory(L"Detection of " + displayName + L" found: " + found + L".");
  }
  return true;
}

InstallationCheck InstallAndConfirm(const os::Text& displayName, const std::function<void()>& install,
                                    const std::function<bool()>& isInstalled) {
  const unsigned restartsBefore = RestartRequestsSoFar();
  install();
  if (RestartRequestsSoFar() != restartsBefore) return InstallationCheck::RestartPending;
  if (os::System().InstallersHaveNoEffects()) return InstallationCheck::NotVerified;
  if (!isInstalled()) {
    throw CDescriptiveException(FillPrintfFields(LoadResourceText(IDS_STILL_NOT_INSTALLED), {displayName}));
  }
  return InstallationCheck::Confirmed;
}
