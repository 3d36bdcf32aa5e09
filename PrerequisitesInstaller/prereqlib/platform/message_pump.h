// Setup's long waits run on its user-interface thread: they keep the caller's window
// messages flowing, so that an open dialog repaints and its buttons work meanwhile.
#pragma once

#include <cstdint>

// Takes, translates and dispatches every message that is waiting for the calling thread.
void PumpWaitingMessages();

// Sleeps for `milliseconds` in short slices, taking the waiting messages after each.
void SleepWhilePumpingMessages(std::uint32_t milliseconds);
