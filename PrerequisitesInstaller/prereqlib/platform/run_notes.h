// What a run tells beyond the boxes and lines of its steps. A silent setup runs where
// nobody may see a window (a service account, a locked session), so a box that offers
// no choice, only OK, goes to the log there instead of waiting for a person; and the
// run tells its story (what it found, skipped and started) to the same log, so that a
// deployment engineer can see why something happened. A program that sets no log
// (the query library) keeps every box and tells nothing.
#pragma once

#include <cstdint>

#include "os/types.h"

// The run's log (setup's log): it takes the story, the boxes of an unattended run and
// the lines of steps that have no log of their own; empty: nothing is written.
void SetRunLog(const os::Text& logFile);
const os::Text& RunLog();
// An INFO line of the story, under the origin "RunStory", so that the story can be
// read apart from the lines of the steps.
void TellRunStory(const os::Text& line);

// Unattended runs log their boxes instead of showing them.
void SetUnattended(bool unattended);
bool IsUnattended();
// A message box with only an OK button. Unattended, it is not shown: its text is logged
// as ERROR under `origin`, and the call returns as after OK.
void ShowNotice(const os::Text& text, const os::Text& caption, std::uint32_t style, const wchar_t* origin);
