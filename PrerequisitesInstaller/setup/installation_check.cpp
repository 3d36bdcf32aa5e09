#include "installation_check.h"

#include "os/platform.h"
#include "prereqlib/catalogue/prerequisite.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/run_observer.h"
#include "prereqlib/platform/text_format.h"
#include "run_record.h"

bool BuiltInPrerequisitePresent(CPrerequisite& prerequisite, const os::Text& displayName) {
  ClearDetectionFindings();
  const bool present = prerequisite.IsInstalled();
  os::Text found;
  for (const os::Text& finding : DetectionFindings()) found += (found.empty() ? L"" : L"; ") + finding;
  if (!found.empty()) ObserveDetectionFound(found);
  if (present && !found.empty()) TellRunStory(L"Detection of " + displayName + L" found: " + found + L".");
  return present;
}

void InstallAndConfirm(const os::Text& displayName, const std::function<void()>& install,
                       const std::function<bool()>& isInstalled) {
  const unsigned restartsBefore = RestartRequestsSoFar();
  install();
  if (RestartRequestsSoFar() != restartsBefore) return;
  if (os::System().InstallersHaveNoEffects()) {
    TheRunRecord().RecordStepOutcome(StepOutcome::NotVerified);
    return;
  }
  if (!isInstalled()) {
    const os::Text message = FillPrintfFields(LoadResourceText(IDS_STILL_NOT_INSTALLED), {displayName});
    TheRunRecord().RecordStepOutcome(StepOutcome::StillMissing, message);
    throw CDescriptiveException(message);
  }
}
