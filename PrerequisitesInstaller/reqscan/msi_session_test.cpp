#include "msi_session.h"

#include <gtest/gtest.h>

#include "reqscan_test_machine.h"

namespace {

using os::Text;

TEST(MsiSessionTest, PropertiesReadWholeWhateverTheirLength) {
  ReqscanMachine m;
  const Text large(1 << 20, L'x');
  const os::InstallerHandle install = m.Session({{L"Empty", L""}, {L"One", L"1"}, {L"Large", large}});
  EXPECT_EQ(ReadMsiProperty(install, L"Absent"), Text());
  EXPECT_EQ(ReadMsiProperty(install, L"One"), Text(L"1"));
  EXPECT_EQ(ReadMsiProperty(install, L"Large"), large);
  // Names are exact.
  EXPECT_EQ(ReadMsiProperty(install, L"one"), Text());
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
    if (value) properties[L"UILevel"] = *value;
    EXPECT_EQ(ReadUiLevel(m.Session(properties)), level);
  }
}

TEST(MsiSessionTest, LogLinesAreCutToTheirBuffer) {
  EXPECT_EQ(FormatLogLine(L"hello"), L"-- MSI Prerequisite check Logging --   hello");
  const Text prefix = L"-- MSI Prerequisite check Logging --   ";
  EXPECT_EQ(FormatLogLine(Text(kLogLineBuffer, L'a')), prefix + Text(kLogLineBuffer - 1 - prefix.size(), L'a'));
  // A cut never leaves the first half of a surrogate pair at the end.
  Text pairs;
  while (pairs.size() < kLogLineBuffer) pairs += L"\xD83D\xDE00";
  const Text line = FormatLogLine(L"a" + pairs);
  EXPECT_LE(line.size(), kLogLineBuffer - 1);
  EXPECT_FALSE(line.back() >= 0xD800 && line.back() <= 0xDBFF);
}

TEST(MsiSessionTest, MessagesGoThroughARecordThatIsClosedAfterwards) {
  ReqscanMachine m;
  const os::InstallerHandle install = m.Session({}, {os::kIdYes});
  LogToMsi(L"note", install);
  EXPECT_EQ(AskYesNo(install, L"Go on?"), os::kIdYes);
  ASSERT_EQ(m.installerSessions.at(install).messages.size(), 2u);
  EXPECT_EQ(m.installerSessions.at(install).messages[0],
            std::make_pair(std::uint32_t{0x04000000}, Text(L"-- MSI Prerequisite check Logging --   note")));
  EXPECT_TRUE(m.installerRecords.empty());
}

}  // namespace
