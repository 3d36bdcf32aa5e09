// What setup keeps beside its resume entry, so that a run knows whether it is the one
// the entry started after a restart, and which prerequisites restarted Windows in the
// installation so far: a prerequisite that asks for a second restart in the same
// installation would otherwise restart the machine in a loop.
#pragma once

#include <vector>

#include "os/types.h"

// The prerequisite being installed ("" between installations): a restart asked for
// while it installs is remembered beside the resume entry under its name.
void SetCurrentPrerequisite(const os::Text& name);
const os::Text& CurrentPrerequisiteName();
// The prerequisite being installed for the scope's lifetime.
class CurrentPrerequisite {
 public:
  explicit CurrentPrerequisite(const os::Text& name) { SetCurrentPrerequisite(name); }
  ~CurrentPrerequisite() { SetCurrentPrerequisite(L""); }
  CurrentPrerequisite(const CurrentPrerequisite&) = delete;
  CurrentPrerequisite& operator=(const CurrentPrerequisite&) = delete;
};

// At the start of the run, after the start-up checks: reads and removes what an
// earlier run kept. The run is the resumed one only when the resume entry is there and
// Windows started after the entry was written; only then does it go on with the
// earlier runs' prerequisites that restarted.
void TakeResumeState();
void ForgetResumeState();
bool IsResumedRun();
// The current prerequisite restarted Windows already in this installation.
bool IsRepeatedRestart();
// Beside a resume entry just written to `hive`'s Run key: the time it was written and
// the prerequisites that restarted, the current one added.
void RememberRestartFor(os::Hive hive);
