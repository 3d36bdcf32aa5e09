/*
 * Checks property reads, the user-interface level, log lines and messages against simulated
 * installer sessions. Each session is given its properties and, where a question is asked, the
 * button to answer with; the machine keeps the messages sent and the records still open for
 * inspection.
 */
#include "msi_session.h"

#include <gtest/gtest.h>

#include "reqscan_test_machine.h"

namespace {

using os::Text;

TEST(MsiSessionTest, PropertiesReadWholeWhateverTheirLength) {
  ReqscanMachine m;
  // About a million characters, so a read through any small fixed buffer would fail or come back
  // short.
  const Text large(1 << 20, L'x');
  const os::InstallerHandle install = m.Session({{L"Empty", L""}, {L"One", L"1"}, {L"Large", large}});
  EXPECT_EQ(ReadMsiProperty(install, L"Absent"), Text());
  EXPECT_EQ(ReadMsiProperty(install, L"One"), Text(L"1"));
  EXPECT_EQ(ReadMsiProperty(install, L"Large"), large);
  // Names are exact.
  EXPECT_EQ(ReadMsiProperty(install, L"one"), Text());
  // An unknown handle gives no value at all, in contrast to an absent property, which reads as
  // empty text.
  EXPECT_EQ(ReadMsiProperty(9999, L"One"), std::nullopt);
}

TEST(MsiSessionTest, UiLevelIsTheLeadingNumberOfAShortText) {
  const std::pair<std::optional<Text>, int> cases[] = {
      {Text(L"5"), 5},   {Text(L"2"), 2},        {Text(L" 3 and more"), 3}, {Text(L"x5"), 0},
      {std::nullopt, 0}, {Text(L"-1"), -1},
      // 19 characters fit the buffer of 20; 20 do not, and an unreadable level is 0.
      {Text(L"0000000000000000004"), 4}, {Text(L"00000000000000000004"), 0},
      {Text(L"99999999999"), 2147483647},
  };
  for (const auto& [value, level] : cases) {
    SCOPED_TRACE(::testing::PrintToString(value.value_or(L"(absent)")));
    ReqscanMachine m;
    std::map<Text, Text> properties;
    // The nullopt case leaves the property out, so it tests an absent level and not an empty one.
    if (value) properties[L"UILevel"] = *value;
    EXPECT_EQ(ReadUiLevel(m.Session(properties)), level);
  }
}

TEST(MsiSessionTest, LogLinesAreCutToTheirBuffer) {
  EXPECT_EQ(FormatLogLine(L"hello"), L"-- MSI Prerequisite check Logging --   hello");
  const Text prefix = L"-- MSI Prerequisite check Logging --   ";
  // The buffer holds 520 characters: a line keeps 519 and its terminator.
  EXPECT_EQ(prefix.size(), 39u);
  EXPECT_EQ(FormatLogLine(Text(480, L'a')), prefix + Text(480, L'a')) << "519 characters fit";
  EXPECT_EQ(FormatLogLine(Text(481, L'a')), prefix + Text(480, L'a')) << "the 520th is cut";
  EXPECT_EQ(FormatLogLine(Text(2000, L'a')).size(), 519u);
  // A cut never leaves the first half of a surrogate pair at the end.
  Text pairs;
  // 300 pairs make 600 units, more than the 480 that fit after the prefix of 39.
  for (int i = 0; i < 300; ++i) pairs += L"\xD83D\xDE00";
  EXPECT_EQ(FormatLogLine(pairs), prefix + pairs.substr(0, 480)) << "an even cut keeps whole pairs";
  // The extra "a" shifts the pairs by one, so the 519th character is a first half. It is dropped
  // too, leaving 39 + 1 + 478 = 518.
  EXPECT_EQ(FormatLogLine(L"a" + pairs), prefix + L"a" + pairs.substr(0, 478)) << "a half pair goes";
}

TEST(MsiSessionTest, MessagesGoThroughARecordThatIsClosedAfterwards) {
  ReqscanMachine m;
  const os::InstallerHandle install = m.Session({}, {os::kIdYes});
  LogToMsi(L"note", install);
  EXPECT_EQ(AskYesNo(install, L"Go on?"), os::kIdYes);
  ASSERT_EQ(m.installerSessions.at(install).messages.size(), 2u);
  EXPECT_EQ(m.installerSessions.at(install).messages[0],
            std::make_pair(std::uint32_t{0x04000000}, Text(L"-- MSI Prerequisite check Logging --   note")));
  // No record is left open, neither from the log line nor from the question.
  EXPECT_TRUE(m.installerRecords.empty());
}

}  // namespace
