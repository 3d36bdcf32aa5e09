// After a prerequisite's installation step ended as a success, its own detection is
// asked once more: an installer that ends with 0 but installs nothing (a wrong package,
// a launch condition it ignores, no installer entry that fits this system) is a failed
// step, not a success.
#pragma once

#include <functional>

#include "os/types.h"

class CPrerequisite;

// A built-in prerequisite's detection before its installation; when it is present, the
// log says what its detection found (the product code, registry value or file version).
bool BuiltInPrerequisitePresent(CPrerequisite& prerequisite, const os::Text& displayName);

// Runs `install`, then checks its result as above, unless the step asked for or left a
// restart (the prerequisite may appear only after it) or the installers' effects are
// unknown (a dry run: the record says "not verified"). Still missing: raises
// CDescriptiveException with the "still not installed" text naming `displayName`, where
// the installation's own failures are raised, so that the same failure rules apply.
void InstallAndConfirm(const os::Text& displayName, const std::function<void()>& install,
                       const std::function<bool()>& isInstalled);
