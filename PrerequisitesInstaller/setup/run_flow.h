// Pieces of the run flow that stand on their own: the warning about a missing
// prerequisite the list will not show, and the choice made once the missing
// prerequisites are known.
#pragma once

#include <cstddef>

#include "os/types.h"
#include "prereqlib/lists/prerequisite_lists.h"

// A warning box with OK relabelled "Continue" and Cancel as the default button; true
// when the user chose to continue. Without interaction it shows nothing and answers
// true.
bool ConfirmWarning(const os::Text& text, const os::Text& caption, bool interactive);

// What the interactive run does once it knows what is missing.
struct InteractiveDecision {
  bool installHiddenFirst = false;  // the hidden prerequisites silently, before anything
  bool showDialog = false;          // else the product installation starts at once
};

// Decides by the counts of the missing lists: hidden ones alone (besides visible ones
// that only warn) are installed silently; a missing ini prerequisite or a visible one
// that does more than warn needs the dialog.
InteractiveDecision DecideInteractiveRun(const MissingPrerequisiteLists& missing);
