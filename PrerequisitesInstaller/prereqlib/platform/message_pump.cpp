#include "prereqlib/platform/message_pump.h"

#include <algorithm>

#include "os/platform.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr std::uint32_t kSliceMilliseconds = 100;

}  // namespace

void PumpWaitingMessages() {
  while (os::UserInterface().PumpOneMessage()) {
  }
}

void SleepWhilePumpingMessages(std::uint32_t milliseconds) {
  ObserveWaiting();
  PumpWaitingMessages();
  for (std::uint32_t slept = 0; slept < milliseconds;) {
    const std::uint32_t slice = std::min(kSliceMilliseconds, milliseconds - slept);
    os::System().Sleep(slice);
    slept += slice;
    PumpWaitingMessages();
  }
}
