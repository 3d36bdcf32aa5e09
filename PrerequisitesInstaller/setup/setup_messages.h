// The caption of setup's message boxes and its plain message.
#pragma once

#include "os/types.h"

// The product's display name: the ini file's DisplayName when that file exists,
// replaced by the xml file's when that one exists; empty with neither. Asked afresh at
// every call, so it follows the files.
os::Text GetProductDisplayName();

// A message box with `text`, the product display name as caption, an OK button and no
// icon; nothing when the run is not interactive.
void ShowSetupMessage(const os::Text& text, bool interactive);
