// Flags shared by the prerequisites dialog and its installation loop, both on the
// user-interface thread: the loop has started (never cleared), and Cancel was pressed
// while it ran.
#pragma once

extern bool g_bInstalling;
extern bool g_bCancelRequested;
