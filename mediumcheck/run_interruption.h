// SIGINT and SIGTERM while medium-check runs: the handler only notes the signal; the dry
// run that is under way ends setup's processes, removes its work folder and raises
// Interrupted (so does the mirror's walk, and the program once the runs are over), and
// the program then ends with 128 + the signal's number, without a report.
#pragma once

#include <stdexcept>

// Installs the handlers of SIGINT and SIGTERM (once, for the whole program).
void NoteInterruptions();

// The signal noted so far, or 0.
int InterruptingSignal();

struct Interrupted : std::runtime_error {
  explicit Interrupted(int signal);
  int signal;
};

// Raises Interrupted when a signal was noted.
void ThrowIfInterrupted();
