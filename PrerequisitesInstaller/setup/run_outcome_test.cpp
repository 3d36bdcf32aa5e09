// Which exit code a run ends with when several things happened: the order that
// docs/deployment.md gives.
#include "run_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(RunOutcome, TheStrongestEventDecidesTheCode) {
  using E = RunEvent;
  struct Case {
    std::vector<RunEvent> events;
    std::optional<std::uint32_t> product;  // the waited product's exit code
    std::uint32_t code;
  } cases[] = {
      {{}, std::nullopt, 0},
      {{}, 0, 0},
      {{E::RestartNeeded}, 0, 3010},
      {{E::RestartNeeded}, 1638, 1638},             // the product's failure outranks a needed restart
      {{E::Failed}, 1638, 1603},                    // a failed prerequisite outranks the product's code
      {{}, 3010, 3010},                             // the product's own restart request comes through
      {{E::RestartNeeded, E::ConfigurationUnusable}, std::nullopt, 1619},
      {{E::Failed, E::ConfigurationUnusable}, std::nullopt, 1619},
      {{E::ConfigurationUnusable, E::PlatformUnsupported}, std::nullopt, 1633},
      {{E::AlreadyRunning, E::PlatformUnsupported}, std::nullopt, 1618},
      {{E::Failed, E::Cancelled}, std::nullopt, 1602},
      {{E::Cancelled, E::RestartStarted, E::Failed}, std::nullopt, 1641},
      {{E::Cancelled, E::RestartStartedWithoutResume}, std::nullopt, 1641},
  };
  for (const auto& c : cases) {
    RunOutcome outcome;
    for (RunEvent event : c.events) outcome.Note(event);
    if (c.product) outcome.NoteProductExit(*c.product);
    EXPECT_EQ(outcome.ExitCode(), c.code) << c.events.size() << " events, product " << c.product.value_or(99999);
  }
}

// Both restarts give 1641; the meaning says whether setup comes back after the logon,
// and the one with a resume entry outranks the other.
TEST(RunOutcome, ARestartWithoutAResumeEntrySaysSo) {
  RunOutcome loopRestart;
  loopRestart.Note(RunEvent::RestartStartedWithoutResume);
  EXPECT_EQ(loopRestart.Meaning(), L"setup restarted Windows and does not go on by itself after the logon");
  loopRestart.Note(RunEvent::RestartStarted);
  EXPECT_EQ(loopRestart.Meaning(), L"setup restarted Windows to go on after the logon");
}

}  // namespace
