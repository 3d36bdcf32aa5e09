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

TEST(WriteLog, ADateBeforeTheCenturyTurnKeepsTwoDigitsOfTheYear) {
  TestMachine m;
  m.WithLocalTime({2009, 1, 4, 2, 23, 5, 9, 0});
  EXPECT_EQ(FormatLogLine(m.localTime, L"INFO", nullptr, L"m"), L"[01/02/09 23:05:09] INFO: (N/A) m\n");
}

}  // namespace
