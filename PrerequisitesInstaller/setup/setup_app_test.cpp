#include "setup_app.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

class SetupStartUp : public testing::Test {
 protected:
  SetupStartUp() {
    m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
    m.WithModulePath(L"C:\\Media\\My Setup.exe").WithFile(L"C:\\Media\\My Setup.exe");
    m.WithInstaller(L"C:\\Windows\\system32\\msxml6.dll").WithFileVersion(L"C:\\Windows\\system32\\msxml6.dll", L"6.10.1129.0");
    m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=My Product\n");
    m.commandLine = L"\"C:\\Media\\My Setup.exe\" /s";
  }
  TestMachine m;
};

TEST_F(SetupStartUp, NamesTheLogAfterTheProgramAndTheStartTime) {
  CCorvaneSeturUvuvaraApp app;
  EXPECT_FALSE(app.InitInstance()) << "no message loop ever starts";
  EXPECT_EQ(app.m_szLogFile, L"C:\\Temp\\My_Setup_20110714_090327.log");
  // The first line, then the run flow goes on.
  const os::Text kStart =
      L"[07/14/11 09:03:27] INFO: (InitInstance) Initializing My Setup application log, and the "
      L"tempPath=C:\\Temp\\My_Setup_20110714_090327.log\r\n"
      L"[07/14/11 09:03:27] INFO: (InitInstance) Installer is running in non-interactive mode.\r\n";
  EXPECT_EQ(m.ReadUtf16Text(app.m_szLogFile).substr(0, kStart.size()), kStart);
  EXPECT_FALSE(app.m_cmdInfo.m_bInteractive);
  EXPECT_EQ(app.m_cmdInfo.m_strExtraArguments, L" /s");
  EXPECT_EQ(app.m_strCaption, L"My Product") << "the display name replaces the default caption";
  EXPECT_EQ(m.Journal().front(), (nlohmann::json{{"event", "initCommonControls"}, {"classes", 0xFF}}));
}

// Two copies started together: both have counted themselves before either checks, and
// still exactly one runs.
TEST_F(SetupStartUp, OfTwoCopiesStartedTogetherExactlyOneRuns) {
  CCorvaneSeturUvuvaraApp first;
  CCorvaneSeturUvuvaraApp second;
  first.InitInstance();
  second.InitInstance();
  const os::Text kRefusal = L"Another instance of this program is already running.";
  bool firstRefused = m.ReadUtf16Text(first.m_szLogFile).find(kRefusal) != os::Text::npos;
  bool secondRefused = m.ReadUtf16Text(second.m_szLogFile).find(kRefusal) != os::Text::npos;
  EXPECT_NE(firstRefused, secondRefused) << "one runs, the other refuses";
  EXPECT_TRUE(secondRefused) << "the copy that counted itself second refuses";
}

// A copy started in the same second as one that still runs writes a log of its own;
// one started after it ended appends to that run's log, as runs always did.
TEST_F(SetupStartUp, ACopyStartedInTheSameSecondAsARunningOneGetsALogOfItsOwn) {
  const os::Text kLog = L"C:\\Temp\\My_Setup_20110714_090327.log";
  {
    CCorvaneSeturUvuvaraApp first;
    first.InitInstance();
    EXPECT_EQ(first.m_szLogFile, kLog);
    CCorvaneSeturUvuvaraApp second;
    second.InitInstance();
    EXPECT_EQ(second.m_szLogFile, L"C:\\Temp\\My_Setup_20110714_090327_2.log");
    CCorvaneSeturUvuvaraApp third;
    third.InitInstance();
    EXPECT_EQ(third.m_szLogFile, L"C:\\Temp\\My_Setup_20110714_090327_3.log");
    EXPECT_NE(m.ReadUtf16Text(second.m_szLogFile).find(L"tempPath=" + second.m_szLogFile + L"\r\n"), os::Text::npos)
        << "its first line names its own log";
    for (const auto* app : {&first, &second, &third}) {
      os::Text text = m.ReadUtf16Text(app->m_szLogFile);
      EXPECT_EQ(text.find(L"Initializing"), text.rfind(L"Initializing")) << "one run per log";
    }
  }
  CCorvaneSeturUvuvaraApp later;
  later.InitInstance();
  EXPECT_EQ(later.m_szLogFile, kLog) << "no run holds the name any more";
  os::Text text = m.ReadUtf16Text(kLog);
  EXPECT_NE(text.find(L"Initializing"), text.rfind(L"Initializing")) << "appended to the earlier run's log";
}

TEST_F(SetupStartUp, WithoutATemporaryFolderOrItsOwnFileNothingIsLoggedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::function<void(os::sim::Machine&)> shape;
  } cases[] = {
      {"temporary folder too long", [](os::sim::Machine& machine) { machine.tempPath = L"C:\\" + os::Text(2045, L't') + L"\\"; }},
      {"no temporary folder", [](os::sim::Machine& machine) { machine.tempPath.clear(); }},
      {"program file not found", [](os::sim::Machine& machine) { machine.Files().DeleteFile(machine.modulePath); }},
  };
  for (const auto& c : cases) {
    TestMachine fresh;
    fresh.WithModulePath(L"C:\\Media\\My Setup.exe").WithFile(L"C:\\Media\\My Setup.exe");
    c.shape(fresh);
    CCorvaneSeturUvuvaraApp app;
    EXPECT_FALSE(app.InitInstance()) << c.what;
    EXPECT_EQ(app.m_szLogFile, L"") << c.what;
    EXPECT_EQ(fresh.Files().Find(L"C:\\Temp\\*.log").size(), 0u) << c.what;
  }
}

TEST_F(SetupStartUp, ALogPathLongerThanItsBufferIsCut) {
  m.tempPath = L"C:\\" + os::Text(2030, L't') + L"\\";  // counts: 2034 characters
  CCorvaneSeturUvuvaraApp app;
  app.InitInstance();
  EXPECT_EQ(app.m_szLogFile.size(), 2047u);
  EXPECT_EQ(app.m_szLogFile.substr(0, 2034), m.tempPath);
}

TEST_F(SetupStartUp, EveryRunningCopyCountsOnceWhileItRuns) {
  auto count = [&] { return CCorvaneSeturUvuvaraApp().m_instances.Count() - 1; };
  EXPECT_EQ(count(), 0);
  {
    CCorvaneSeturUvuvaraApp first;
    EXPECT_EQ(first.m_instances.Count(), 1);
    CCorvaneSeturUvuvaraApp second;
    EXPECT_EQ(second.m_instances.Count(), 2);
    EXPECT_EQ(first.m_instances.Count(), 2);
  }
  EXPECT_EQ(count(), 0);
  // Another spelling of the same program file shares the count; another file does not.
  EXPECT_EQ(CInstanceCounter::NameFor(L"C:\\Media\\My Setup.exe", true),
            CInstanceCounter::NameFor(L"c:\\media\\MY SETUP.EXE", true));
  EXPECT_NE(CInstanceCounter::NameFor(L"C:\\Media\\My Setup.exe", true),
            CInstanceCounter::NameFor(L"C:\\Other\\My Setup.exe", true));
  EXPECT_EQ(CInstanceCounter::NameFor(L"C:\\x.exe", true).find(L'\\'), 6u) << "only the Global\\ prefix";
}

}  // namespace
