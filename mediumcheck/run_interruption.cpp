/*
 * The handler only stores the signal's number in a flag; ordinary code polls that flag and throws
 * from there, since an exception must not leave a signal handler.
 */
#include "run_interruption.h"

#include <signal.h>

#include <string>

namespace {

// sig_atomic_t lets the handler write while other code reads; a later signal overwrites the
// number.
volatile sig_atomic_t noted = 0;

void Note(int signal) { noted = signal; }

}  // namespace

void NoteInterruptions() {
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file operations under way go on; the runs' waits look at the note
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptingSignal() { return noted; }

Interrupted::Interrupted(int signal)
    : std::runtime_error(std::string("stopped by ") +
                         (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal " + std::to_string(signal))),
      signal(signal) {}

void ThrowIfInterrupted() {
  if (noted != 0) throw Interrupted(noted);
}
