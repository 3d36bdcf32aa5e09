#include "prereqlib/platform/log.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

TEST(WriteLog, WritesWholeMessagesWithTheirLineBreaksAndNeverFails) {
  TestMachine m;
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  const os::Text path = L"C:\\Temp\\run.log";
  os::Text longMessage(5000, L'x');
  WriteLog(path.c_str(), L"INFO", L"InitInstance", longMessage.c_str());
  WriteLog(path.c_str(), L"ERROR", L"InstallProduct", L"Another instance.\nSecond line");
  EXPECT_EQ(m.ReadUtf16Text(path), L"[07/14/11 09:03:27] INFO: (InitInstance) " + longMessage +
                                  L"\r\n[07/14/11 09:03:27] ERROR: (InstallProduct) Another instance.\r\nSecond line\r\n");

  // Nowhere to write: the line is lost, nothing else happens.
  WriteLog(L"C:\\NoSuchFolder\\run.log", L"INFO", L"X", L"lost");
  WriteLog(L"Q:\\run.log", L"INFO", L"X", L"lost");
  WriteLog(L"", L"INFO", L"X", L"lost");
  EXPECT_FALSE(m.Files().GetAttributes(L"C:\\NoSuchFolder").attributes);
}

// A reader that keeps the log open (a log viewer) never costs a line; another writer
// keeps the line out of the file, and after a few short tries it goes to the debugger
// output instead of being lost silently.
TEST(WriteLog, AReaderKeepsTheLogWorkingAndALineKeptOutGoesToTheDebuggerOutput) {
  TestMachine m;
  m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
  const os::Text path = L"C:\\Temp\\run.log";
  WriteLog(path.c_str(), L"INFO", L"X", L"first");
  auto reader = m.Files().OpenForReading(path);
  ASSERT_TRUE(reader);
  WriteLog(path.c_str(), L"INFO", L"X", L"read along");
  const os::Text kBoth = L"[07/14/11 09:03:27] INFO: (X) first\r\n[07/14/11 09:03:27] INFO: (X) read along\r\n";
  EXPECT_EQ(m.ReadUtf16Text(path), kBoth);
  EXPECT_EQ(reader->Size(), 2u + 2u * kBoth.size()) << "the reader sees the file grow";

  auto writer = m.Files().OpenForAppend(path);
  ASSERT_TRUE(writer);
  std::uint32_t before = m.ticks;
  WriteLog(path.c_str(), L"ERROR", L"Y", L"kept out");
  EXPECT_GT(m.ticks, before) << "it tried again after a short sleep";
  auto debug = JournalEvents(m, "debugOutput");
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0]["text"], "[07/14/11 09:03:27] ERROR: (Y) kept out\n");
  writer.reset();
  EXPECT_EQ(m.ReadUtf16Text(path).find(L"kept out"), os::Text::npos);
}

TEST(WriteLog, ADateBeforeTheCenturyTurnKeepsTwoDigitsOfTheYear) {
  TestMachine m;
  m.WithLocalTime({2009, 1, 4, 2, 23, 5, 9, 0});
  EXPECT_EQ(FormatLogLine(m.localTime, L"INFO", nullptr, L"m"), L"[01/02/09 23:05:09] INFO: (N/A) m\n");
}

}  // namespace
