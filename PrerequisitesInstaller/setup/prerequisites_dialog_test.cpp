// The prerequisites dialog and its installation loop on the simulated machine: what the
// list shows, what OK and Cancel do before and during the installation, and how
// failures and restarts are answered.
#include "prerequisites_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "interactive_installation.h"
#include "os/sim/text.h"
#include "prereqlib/generic/installer_hash.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "restart_resume.h"
#include "setup_app.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRestartText = "A restart is required to complete the installation.";

// A built-in prerequisite whose answers the test scripts.
class FakePrerequisite : public CPrerequisite {
 public:
  FakePrerequisite(const Text& name, const Text& description, bool installed, std::function<void()> install)
      : CPrerequisite(name, description), installed_(installed), install_(std::move(install)) {}
  bool IsInstalled() override { return installed_; }
  void Install() override {
    ++installs;
    if (install_) install_();
    installed_ = !installsNothing;
  }
  void InstallSilently() override {}
  int installs = 0;
  bool installsNothing = false;  // its installation ends without error, but it stays missing

 private:
  bool installed_;
  std::function<void()> install_;
};

// Runs a program named after the prerequisite, so that the simulated user can act while
// it runs; its exit code is not judged.
std::function<void()> Runs(const Text& program) {
  return [program] {
    std::uint32_t exitCode = 0;
    RunProcess(program, true, exitCode, false);
  };
}

std::function<void()> Fails(const std::string& message) {
  return [message] { throw CDescriptiveException(os::sim::FromUtf8(message)); };
}

// The medium of every dialog run: Setup.exe beside a ruvuvara.xml that names the product.
void ArrangeMedium(TestMachine& t) {
  t.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
  t.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
             "<InstallationPath>product.msi</InstallationPath></Product></Prerequisites>");
  t.WithProgram(L"msiexec.exe", {}).WithProgram(L"cmd.exe", {});
}

// A missing prerequisite added to the lists of `run`.
FakePrerequisite* AddMissing(CCorvaneSeturUvuvaraApp& run, const Text& name, std::function<void()> install) {
  auto fake = std::make_unique<FakePrerequisite>(name, L"", false, std::move(install));
  run.m_missingLists.m_iniList.push_back(fake->GetInfo());
  run.m_pLists->m_iniList.push_back(std::move(fake));
  return static_cast<FakePrerequisite*>(run.m_pLists->m_iniList.back().get());
}

class DialogTest : public testing::Test {
 protected:
  DialogTest() {
    g_bInstalling = false;
    g_bCancelRequested = false;
    ArrangeMedium(m);
    m.WithValue(os::Hive::CurrentUser, kRun, kResumeValueName, TextValue(L"\"C:\\Media\\Setup.exe\""));
    m.commandLine = L"\"C:\\Media\\Setup.exe\"";
    app.m_pLists = std::make_unique<PrerequisiteLists>();
  }

  FakePrerequisite& Add(const Text& name, bool installed, std::function<void()> install = {}) {
    auto fake = std::make_unique<FakePrerequisite>(name, name + L" does\\nthings", installed, std::move(install));
    FakePrerequisite& added = *fake;
    if (!installed) app.m_missingLists.m_iniList.push_back(fake->GetInfo());
    app.m_pLists->m_iniList.push_back(std::move(fake));
    return added;
  }

  // Runs the dialog; true when it ended the process (its code in `exitCode`).
  bool Show() {
    try {
      CCorvaneSeturUvuvaraDlg dialog(app);
      result = dialog.DoModal();
    } catch (const os::sim::ProcessExit& exit) {
      exitCode = exit.exitCode;
      return true;
    }
    return false;
  }

  std::vector<std::string> Starts() {
    std::vector<std::string> starts;
    for (const auto& line : StartedCommandLines(m)) starts.push_back(os::sim::ToUtf8(line));
    return starts;
  }

  // Text and style of every box (the caption is the dialog's).
  std::vector<json> Boxes() {
    std::vector<json> boxes;
    for (const auto& box : ShownBoxes(m)) boxes.push_back({box[0], box[2]});
    return boxes;
  }

  TestMachine m;
  CCorvaneSeturUvuvaraApp app;
  std::int32_t result = 0;
  std::uint32_t exitCode = 0;
};

TEST_F(DialogTest, ListsTheMissingIniPrerequisitesAndDescribesTheSelectedOne) {
  Add(L"First", false);
  Add(L"Present", true);
  Add(L"Second", false);
  CXmlPrerequisiteInfo xml;
  xml.Name = L"Xml One";
  app.m_missingLists.m_visibleXmlList.push_back(xml);
  m.dialogActions = {{"select", IDC_PREREQUISITE_LIST, 1}, {"button", os::kIdCancel}};
  EXPECT_FALSE(Show());
  const os::sim::SimDialog& dialog = *m.dialog;
  EXPECT_EQ(dialog.templateId, 102u);
  EXPECT_EQ(dialog.title, L"My Product");
  EXPECT_EQ(dialog.lists.at(IDC_PREREQUISITE_LIST), (std::vector<Text>{L"First", L"Second"})) << "no xml lines";
  EXPECT_EQ(dialog.texts.at(IDC_DESCRIPTION), L"Second does\nthings\n");
  EXPECT_EQ(dialog.texts.at(IDC_HEADING),
            L"The following prerequisite programs must all be installed before you can install:");
  EXPECT_EQ(dialog.texts.at(IDC_PRODUCT_LINE), L"My Product:");
  EXPECT_EQ(dialog.texts.at(IDC_NOTE).substr(0, 48), L"Click OK to begin installing these programs now.");
  EXPECT_NE(dialog.texts.at(IDC_NOTE).find(L"run the My Product Setup program again"), Text::npos);
  EXPECT_EQ(dialog.texts.at(IDC_DESCRIPTION_LABEL), L"Description:");
  EXPECT_EQ(dialog.focus, IDC_PREREQUISITE_LIST);
  EXPECT_EQ(dialog.icon, 0u) << "no Icons\\ProductIcon.ico";
  // Cancel before installing closes at once and removes the resume entry.
  EXPECT_EQ(result, os::kIdCancel);
  EXPECT_FALSE(m.Registry().QueryValue(os::Hive::CurrentUser, kRun, kResumeValueName, os::RegView::Default));
  EXPECT_TRUE(Starts().empty());
}

TEST_F(DialogTest, XmlPrerequisitesThatOnlyWarnGetNoLineAndTheNextOneShowsItsOwnDescription) {
  CXmlPrerequisiteInfo warns, shown;
  warns.Name = L"Warns";
  warns.Description = L"warning only";
  warns.Option.ShowWarningMessage = L"1";
  shown.Name = L"Shown";
  shown.Description = L"shown one";
  app.m_missingLists.m_visibleXmlList = {warns, shown};
  m.WithFile(L"C:\\Media\\Icons\\ProductIcon.ico", "icon");
  m.dialogActions = {{"button", os::kIdCancel}};
  Show();
  EXPECT_EQ(m.dialog->lists.at(IDC_PREREQUISITE_LIST), std::vector<Text>{L"Shown"});
  EXPECT_EQ(m.dialog->texts.at(IDC_DESCRIPTION), L"shown one");
  EXPECT_NE(m.dialog->icon, 0u);
}

TEST_F(DialogTest, OkInstallsWhatIsStillMissingThenTheProductAndCloses) {
  auto& first = Add(L"First", false);
  Add(L"Present", true);
  auto& second = Add(L"Second", false);
  m.dialogActions = {{"button", os::kIdOk}};
  EXPECT_FALSE(Show());
  EXPECT_EQ(first.installs, 1);
  EXPECT_EQ(second.installs, 1);
  EXPECT_EQ(result, os::kIdOk);
  EXPECT_EQ(m.dialog->enabled.at(os::kIdOk), false);
  EXPECT_EQ(Starts(), std::vector<std::string>{"msiexec.exe /i \"C:\\Media\\product.msi\""});
  EXPECT_TRUE(g_bInstalling);
}

TEST_F(DialogTest, CancelDuringAnInstallationLetsItFinishSkipsTheRestAndEndsTheProcess) {
  m.WithProgram(L"C:\\Media\\first.exe", {0, 500, false, {}, {{"button", os::kIdCancel}}});
  m.WithProgram(L"C:\\Media\\second.exe", {});
  auto& first = Add(L"First", false, Runs(L"C:\\Media\\first.exe"));
  auto& second = Add(L"Second", false, Runs(L"C:\\Media\\second.exe"));
  m.dialogActions = {{"button", os::kIdOk}};
  EXPECT_TRUE(Show()) << "the process ends after the loop";
  EXPECT_EQ(exitCode, 1602u) << "the user cancelled";
  EXPECT_EQ(first.installs, 1);
  EXPECT_EQ(second.installs, 0);
  EXPECT_EQ(Starts(), std::vector<std::string>{"C:\\Media\\first.exe"}) << "no product";
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0][0].get<std::string>().substr(0, 52), "You have cancelled the prerequisite installations. T");
  EXPECT_EQ(Boxes()[0][1], 0x10);
  EXPECT_EQ(m.dialog->enabled.at(os::kIdCancel), false);
}

// An installation that ends without error but leaves its prerequisite missing fails too.
TEST_F(DialogTest, FailuresAskTheUserAndARestartAnswerRestartsAndGoesOn) {
  const std::string kStillMissing = "Second is still not installed after its installation ended.\nDo you want to continue?";
  struct Case {
    const char* what;
    std::string message;
    std::int32_t answer;
    bool thirdInstalled, productStarted, restarted;
  } cases[] = {
      {"failure, Yes", "Unable to install x.\nDo you want to continue?", os::kIdYes, true, true, false},
      {"failure, No", "Unable to install x.\nDo you want to continue?", os::kIdNo, false, false, false},
      {"restart, Yes", kRestartText, os::kIdYes, true, true, true},
      {"restart, No", kRestartText, os::kIdNo, false, false, false},
      {"installed nothing, Yes", kStillMissing, os::kIdYes, true, true, false},
      {"installed nothing, No", kStillMissing, os::kIdNo, false, false, false},
  };
  for (const auto& c : cases) {
    TestMachine fresh;
    ArrangeMedium(fresh);
    fresh.WithMessageBoxAnswers({c.answer});
    fresh.dialogActions = {{"button", os::kIdOk}};
    g_bInstalling = g_bCancelRequested = false;
    CCorvaneSeturUvuvaraApp run;
    run.m_pLists = std::make_unique<PrerequisiteLists>();
    auto add = [&](const Text& name, std::function<void()> install) { return AddMissing(run, name, install); };
    add(L"First", {});
    bool installsNothing = c.message == kStillMissing;
    add(L"Second", installsNothing ? std::function<void()>() : Fails(c.message))->installsNothing = installsNothing;
    FakePrerequisite* third = add(L"Third", {});
    CCorvaneSeturUvuvaraDlg dialog(run);
    dialog.DoModal();
    std::vector<json> boxes = ShownBoxes(fresh);
    std::vector<Text> starts = StartedCommandLines(fresh);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0], (json{c.message, "My Product", 0x34})) << c.what;
    EXPECT_EQ(third->installs, c.thirdInstalled ? 1 : 0) << c.what;
    bool restarted = std::find(starts.begin(), starts.end(),
                               L"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0") != starts.end();
    EXPECT_EQ(restarted, c.restarted) << c.what;
    bool product = std::find(starts.begin(), starts.end(), L"msiexec.exe /i \"C:\\Media\\product.msi\"") != starts.end();
    EXPECT_EQ(product, c.productStarted) << c.what;
    EXPECT_EQ(fresh.dialog->ended, true) << c.what;
  }
}

TEST_F(DialogTest, APendingRestartAfterTheLoopIsOfferedAndYesKeepsTheProductForTheResumedRun) {
  const Text kSession = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  m.WithValue(os::Hive::LocalMachine, kSession, L"PendingFileRenameOperations", TextValue(L"\\??\\C:\\x.dll"));
  Add(L"First", false);
  m.dialogActions = {{"button", os::kIdOk}};
  m.WithMessageBoxAnswers({os::kIdYes});
  EXPECT_TRUE(Show()) << "Yes restarts";
  EXPECT_EQ(exitCode, 1641u) << "setup restarted Windows";
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0][0].get<std::string>().substr(0, 47), "Setup has determined that a restart is pending.");
  EXPECT_EQ(boxes[0][1], 0x24);
  auto entry = m.Registry().QueryValue(os::Hive::CurrentUser, kRun, kResumeValueName, os::RegView::Default);
  EXPECT_TRUE(entry) << "the resumed run installs the product";
  EXPECT_EQ(Starts(), std::vector<std::string>{"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0 /f"});
}

TEST_F(DialogTest, APendingRestartAnsweredNoGoesOnToTheProduct) {
  const Text kSession = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  m.WithValue(os::Hive::LocalMachine, kSession, L"PendingFileRenameOperations", TextValue(L"\\??\\C:\\x.dll"));
  Add(L"First", false);
  m.dialogActions = {{"button", os::kIdOk}};
  m.WithMessageBoxAnswers({os::kIdNo});
  EXPECT_FALSE(Show());
  EXPECT_EQ(Starts(), std::vector<std::string>{"msiexec.exe /i \"C:\\Media\\product.msi\""});
}

TEST_F(DialogTest, ADetectionErrorDuringTheLoopIsShownAndLeavesOnlyCancel) {
  class Broken : public FakePrerequisite {
   public:
    Broken() : FakePrerequisite(L"Broken", L"", false, {}) {}
    bool IsInstalled() override { throw CDescriptiveException(L"No search mechanism is defined for the prerequisite x"); }
  };
  app.m_missingLists.m_iniList.push_back({L"Broken", L""});
  app.m_pLists->m_iniList.push_back(std::make_unique<Broken>());
  m.dialogActions = {{"button", os::kIdOk}, {"button", os::kIdOk}, {"button", os::kIdCancel}};
  EXPECT_FALSE(Show());
  // Nothing runs any more, so Cancel closes the dialog at once (no stop request to wait
  // for: a dialog that could never close would hang the run).
  EXPECT_EQ(Boxes(), (std::vector<json>{{"No search mechanism is defined for the prerequisite x", 0}}));
  EXPECT_EQ(result, os::kIdCancel) << "the second OK did nothing: the button is disabled";
  EXPECT_TRUE(Starts().empty());
}

}  // namespace

namespace {

// After the listed prerequisites, OK installs the missing hidden ones silently, then
// the product.
TEST_F(DialogTest, OkInstallsTheHiddenXmlPrerequisitesAfterTheListedOnes) {
  m.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
             "<InstallationPath>product.msi</InstallationPath></Product>"
             "<Prerequisite><Name>Hidden Runtime</Name><HideFromUser>true</HideFromUser>"
             "<SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root>"
             "<Key>SOFTWARE\\Hidden</Key><ValueName>Installed</ValueName><Type>REG_DWORD</Type></RegKey></RegKeys>"
             "<Installers><Installer><Path>hidden.exe</Path></Installer></Installers>"
             "<CommandArguments><Silent>/q</Silent></CommandArguments></Prerequisite></Prerequisites>");
  app.m_bXmlExists = true;
  m.WithProgram(L"C:\\Media\\hidden.exe", {});
  CXmlPrerequisiteInfo hidden;
  hidden.Name = L"Hidden Runtime";
  hidden.HideFromUser = L"true";
  app.m_missingLists.m_hiddenXmlList.push_back(hidden);
  auto& listed = Add(L"Listed", false, Runs(L"C:\\Media\\listed.exe"));
  m.WithProgram(L"C:\\Media\\listed.exe", {});
  m.dialogActions = {{"button", os::kIdOk}};
  EXPECT_FALSE(Show());
  EXPECT_EQ(listed.installs, 1);
  EXPECT_EQ(Starts(), (std::vector<std::string>{"C:\\Media\\listed.exe", "C:\\Media\\hidden.exe",
                                                "msiexec.exe /i \"C:\\Media\\product.msi\""}));
  EXPECT_EQ(result, os::kIdOk);
}

// The journal's starts, ends, pumped button presses and message boxes, in order.
std::vector<std::string> WaitStory(const os::sim::Machine& m) {
  std::vector<std::string> story;
  for (const auto& entry : m.Journal()) {
    if (entry["event"] == "processStart") story.push_back("start " + entry["commandLine"].get<std::string>());
    if (entry["event"] == "processEnd") story.push_back("end " + entry["program"].get<std::string>());
    if (entry["event"] == "uiEvent") story.push_back("press " + std::to_string(entry["control"].get<int>()));
    if (entry["event"] == "messageBox") story.push_back("box");
  }
  return story;
}

// Cancel pressed during each long wait of an installation reaches the dialog while
// setup waits: the current installation still ends, the rest is skipped, and the run
// ends as a cancelled one.
TEST_F(DialogTest, CancelDuringEachWaitLetsTheCurrentInstallationFinishAndSkipsTheRest) {
  const Text kInstaller = L"C:\\Media\\first.exe";
  const os::sim::UiEvent kCancel{"button", os::kIdCancel};
  const std::string kStart = "start C:\\Media\\first.exe", kEnd = "end C:\\Media\\first.exe";
  const std::string kMsiStart = "start msiexec.exe /i C:\\Media\\first.msi",
                    kMsiEnd = "end C:\\Windows\\system32\\msiexec.exe";
  const std::string kOk = "press 1", kPress = "press 2";
  struct Case {
    const char* wait;
    std::function<void(TestMachine&)> arrange;
    bool hashed, throughMsiexec;
    std::vector<std::string> story;
  } cases[] = {
      {"hashing a large installer",
       [&](TestMachine& t) { t.eventsWhileFileHeld[L"c:\\media\\first.exe"] = {kCancel}; }, true, false,
       {kOk, kPress, "box", kStart, kEnd}},
      {"Windows Installer busy",
       [&](TestMachine& t) {
         t.mutexesHeldUntil[L"Global\\_MSIExecute"] = 10000;
         t.eventsWhileMutexHeld[L"Global\\_MSIExecute"] = {kCancel};
       },
       false, true, {kOk, kPress, "box", kMsiStart, kMsiEnd}},
      {"the installer runs",
       [&](TestMachine& t) { t.WithProgram(kInstaller, {0, 500, false, {}, {kCancel}}); }, false, false,
       {kOk, kStart, kPress, "box", kEnd}},
      {"the pause before a failed start is tried again",
       [&](TestMachine& t) {
         os::sim::Program once;
         once.startErrors = {8};  // not enough storage: tried again
         t.WithProgram(kInstaller, once);
         t.eventsAt.insert({1000, kCancel});
       },
       false, false, {kOk, kStart, kPress, "box", kStart, kEnd}},
      {"the installer's job: a child runs on",
       [&](TestMachine& t) {
         os::sim::Program parent;
         parent.child = L"C:\\Media\\child.exe";
         t.WithProgram(kInstaller, parent);
         t.WithProgram(L"C:\\Media\\child.exe", {0, 3000, false, {}, {kCancel}});
       },
       false, false, {kOk, kStart, "start C:\\Media\\child.exe", kEnd, kPress, "box", "end C:\\Media\\child.exe"}},
  };
  for (const auto& c : cases) {
    TestMachine fresh;
    ArrangeMedium(fresh);
    fresh.WithFile(kInstaller, std::string(5 * 64 * 1024 + 1, 'x')).WithProgram(kInstaller, {});
    fresh.WithFile(L"C:\\Media\\first.msi").WithProgram(L"C:\\Media\\second.exe", {});
    CXmlInstallerInfo checked;
    checked.Sha256Given = true;
    checked.Sha256 = HexDigest(*fresh.Files().Sha256(kInstaller));
    c.arrange(fresh);
    fresh.dialogActions = {{"button", os::kIdOk}};
    g_bInstalling = g_bCancelRequested = false;
    CCorvaneSeturUvuvaraApp run;
    run.m_pLists = std::make_unique<PrerequisiteLists>();
    auto add = [&](const Text& name, std::function<void()> install) { return AddMissing(run, name, install); };
    FakePrerequisite* first = add(L"First", [&] {
      CXmlPrerequisiteInfo info;
      info.Name = L"First";
      auto held = c.hashed ? VerifyInstallerHash(info, checked, kInstaller) : nullptr;
      Runs(c.throughMsiexec ? L"msiexec.exe /i C:\\Media\\first.msi" : kInstaller)();
    });
    FakePrerequisite* second = add(L"Second", Runs(L"C:\\Media\\second.exe"));
    std::optional<std::uint32_t> ended;
    try {
      CCorvaneSeturUvuvaraDlg dialog(run);
      dialog.DoModal();
    } catch (const os::sim::ProcessExit& exit) {
      ended = exit.exitCode;
    }
    EXPECT_EQ(ended, 1602u) << c.wait;
    EXPECT_EQ(first->installs, 1) << c.wait;
    EXPECT_EQ(second->installs, 0) << c.wait;
    EXPECT_EQ(WaitStory(fresh), c.story) << c.wait << ": Cancel reached the dialog during the wait";
    ASSERT_EQ(ShownBoxes(fresh).size(), 1u) << c.wait;
    EXPECT_EQ(ShownBoxes(fresh)[0][0].get<std::string>().substr(0, 50),
              "You have cancelled the prerequisite installations.")
        << c.wait;
  }
}

// Cancel while the product's script installer runs (it is waited for): the stop text,
// Cancel disabled, and the product's installer still runs to its end before the dialog
// closes.
TEST_F(DialogTest, CancelWhileTheProductInstallsLetsItFinish) {
  m.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
             "<InstallationPath>install.vbs</InstallationPath></Product></Prerequisites>");
  m.WithFile(L"C:\\Media\\install.vbs", "WScript.Quit 0");
  m.WithProgram(L"cscript.exe", {0, 500, false, {}, {{"button", os::kIdCancel}}});
  Add(L"First", false);
  m.dialogActions = {{"button", os::kIdOk}};
  EXPECT_FALSE(Show()) << "the run goes on to the dialog's end";
  EXPECT_EQ(result, os::kIdOk);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0][0].get<std::string>().substr(0, 50), "You have cancelled the prerequisite installations.");
  EXPECT_EQ(m.dialog->enabled.at(os::kIdCancel), false);
  auto ends = JournalEvents(m, "processEnd");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["exitCode"], 0) << "the product's installer was not cut short";
  EXPECT_TRUE(g_bCancelRequested);
}

}  // namespace
