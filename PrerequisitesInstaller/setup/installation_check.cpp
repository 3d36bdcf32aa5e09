#include "installation_check.h"

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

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
