// The run after the start-up checks, through InitInstance on the simulated machine:
// the restart decisions, the silent path, the interactive path up to the dialog, and
// every failure that ends the run.
#include "run_flow.h"

#include <gtest/gtest.h>

#include <optional>

#include "os/sim/text.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/restart_request.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "setup_app.h"
#include "setup_run.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

// The name carries the simulated start time, 2011-07-14 09:03:27. A run after a simulated restart
// starts later and has another log, so Log() and Story() do not see its lines.
const Text kLog = L"C:\\Temp\\Setup_20110714_090327.log";
// The restart decision test expects text in this log exactly when a file rename is pending.
const Text kSecondLog = L"C:\\Temp\\Dazadu_Vud.My_Product.log";
const Text kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const Text kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The product's command when setup gets no arguments; tests append what setup passes on, such as "
// /quiet" for a silent run.
const Text kProduct = L"msiexec.exe /i \"C:\\Media\\Product.msi\"";
const Text kDialog = L"ERROR (InitInstance) Displaying list of prerequisites to be installed";
const Text kAllPresent = L"INFO (InitInstance) All prerequisites are present, proceeding with product installation";

// A prerequisite of the xml form, present once HKLM\SOFTWARE\Tests\<name> exists; its
// installer C:\Media\prerequisites\<name>.exe creates it.
std::string Prerequisite(const std::string& name, const std::string& more = "",
                         const std::string& mechanism = "REGISTRYCHECK") {
  // `more` goes in as the last children of the element, so a test can add options or conditions. A
  // `mechanism` that setup does not know, such as REGCHECK, makes the detection itself fail
  // instead of finding the prerequisite missing.
  return "<Prerequisite><Name>" + name + "</Name><Description>About " + name + "</Description><SearchMechanism>" +
         mechanism + "</SearchMechanism><RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Tests\\" + name +
         "</Key><ValueName>Installed</ValueName><Type>REG_DWORD</Type></RegKey></"
         "RegKeys><Installers><Installer><Path>" +
         name + ".exe</Path></Installer></Installers><CommandArguments><Silent>/q</Silent></CommandArguments>" + more +
         "</Prerequisite>";
}

// The command line setup builds from PrerequisiteRelativePath, the Path element and the Silent
// argument: for Runtime it is "C:\Media\prerequisites\Runtime.exe" in quotes, followed by /q.
Text Installed(const Text& name) { return L"\"C:\\Media\\prerequisites\\" + name + L".exe\" /q"; }

// Setup in C:\Media with MSXML 6 present, a product package and a ruvuvara.xml whose
// prerequisites the test gives.
class FlowMedium {
 public:
  // Both registry keys exist from the start, and msiexec.exe and cmd.exe succeed: the first
  // installs the product, the second is the program that the restart command goes through.
  FlowMedium() {
    WithSetupOnMedium(m);
    m.WithKey(os::Hive::CurrentUser, kRun).WithKey(os::Hive::CurrentUser, kRunOnce);
    m.WithProgram(L"msiexec.exe", Exiting(0)).WithProgram(L"cmd.exe", Exiting(0));
  }

  // `product` is placed inside the Product element, where the restart options are read;
  // `prerequisites` follows after it. Empty texts give a medium with just the product.
  void Xml(const std::string& prerequisites, const std::string& product = "") {
    m.WithFile(L"C:\\Media\\ruvuvara.xml",
               "<Prerequisites><Product><DisplayName>My Product</DisplayName><InstallationPath>Product.msi"
               "</InstallationPath><PrerequisiteRelativePath>prerequisites\\</PrerequisiteRelativePath>" +
                   product + "</Product>" + prerequisites + "</Prerequisites>");
  }
  // Entries are numbered lines such as "1=script_dbg\n". An empty text still writes the file, so
  // setup finds an ini file that lists nothing.
  void Ini(const std::string& prerequisites) {
    m.WithFile(L"C:\\Media\\ruvuvara.ini",
               "[Product]\nPrerequisiteRelativePath=prerequisites\\\n[Prerequisites]\n" + prerequisites);
  }
  // The installer of an xml prerequisite, exiting with `exitCode` (0 installs it).
  void Installer(const Text& name, std::uint32_t exitCode = 0) {
    // Only exit code 0 creates the registry value that detection looks for. With 1603 or 3010 the
    // prerequisite is still missing afterwards, and a second run tries to install it again.
    os::sim::Program program = Exiting(exitCode);
    if (exitCode == 0) {
      program.effects.push_back([name](os::sim::Machine& machine) {
        machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\" + name, L"Installed", DwordValue(1));
      });
    }
    Text path = L"C:\\Media\\prerequisites\\" + name + L".exe";
    m.WithInstaller(path).WithProgram(path, program);
  }
  // Sets the same value that a successful installer leaves, so detection cannot tell the two
  // apart.
  void Present(const Text& name) {
    m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Tests\\" + name, L"Installed", DwordValue(1));
  }

  // Runs setup with `arguments`, with setup's own restart operation, as the program
  // does; false when the process ended itself. The run's exit code in `exitCode`.
  bool Run(const Text& arguments) { return RunSetupApp(m, arguments, exitCode); }

  // The lines of the run's story, without time stamps and origin.
  std::vector<Text> Story() {
    std::vector<Text> lines;
    Text text = m.ReadUtf16Text(kLog);
    const Text kMark = L"INFO: (RunStory) ";
    for (std::size_t at = text.find(kMark); at != Text::npos; at = text.find(kMark, at)) {
      // Steps behind the mark before cutting out the line. The next search starts from here as
      // well, so it cannot find the same mark again.
      at += kMark.size();
      lines.push_back(text.substr(at, text.find(L"\r\n", at) - at));
    }
    return lines;
  }

  std::uint32_t exitCode = 0;

  // The log after its first line, one "LEVEL (origin) message" a line.
  std::vector<Text> Log() {
    // Splitting relies on each line carrying this same stamp, the simulated start time. The lists
    // compared with the result hold no RunStory lines; Story() is the helper for those.
    const Text kStamp = L"[07/14/11 09:03:27] ";
    Text text = ReplaceAll(m.ReadStepLog(kLog), L"\r\n", L"\n");
    std::vector<Text> lines;
    // A line starts with its time stamp; a message's own line breaks stay in it.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t next = text.find(L"\n" + kStamp, at);
      // The last line has no stamp after it, so its end is the final line break, at size - 1. For
      // the others the end is the line break just before the next stamp.
      std::size_t end = next == Text::npos ? text.size() - 1 : next;
      Text line = text.substr(at + kStamp.size(), end - at - kStamp.size());
      std::size_t colon = line.find(L": (");
      // Turns "INFO: (InitInstance) text" into "INFO (InitInstance) text": the colon is at 4, the
      // level is the part before it, and the rest starts at 6 with the bracket.
      lines.push_back(line.substr(0, colon) + L" " + line.substr(colon + 2));
      at = end + 1;
    }
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  std::vector<Text> Started() const { return StartedCommandLines(m); }

  std::vector<json> Boxes() const {
    std::vector<json> boxes;
    for (const auto& entry : JournalEvents(m, "messageBox")) {
      // A box becomes [text, caption, style], with a fourth element only when buttons were
      // relabelled. A box with its ordinary buttons therefore has to be compared with three
      // elements.
      json box = {entry["text"], entry["caption"], entry["style"]};
      if (entry.contains("buttons")) box.push_back(entry["buttons"]);
      boxes.push_back(box);
    }
    return boxes;
  }

  // Reads the current user's hive only. A missing value gives nullopt and not an empty text, so
  // tests can tell a removed entry from an empty one.
  std::optional<Text> RunValue(const Text& key, const Text& name) {
    auto value = m.Registry().QueryValue(os::Hive::CurrentUser, key, name, os::RegView::Default);
    if (!value) return std::nullopt;
    return TextOf(*value);
  }

  TestMachine m;
};

// A silent run (" /s" among the arguments) says that it waits for the product.
std::vector<Text> ProductLines(const Text& arguments) {
  std::vector<Text> lines = {L"INFO (InstallTheProduct) Installing the product. ",
                             L"INFO (InstallTheProduct) Command line - " + arguments,
                             L"INFO (InstallTheProduct) Installation path C:\\Media\\Product.msi"};
  // The text searched for includes the space before the switch, so arguments have to be given the
  // way setup sees them, starting with a space.
  if (arguments.find(L" /s") != Text::npos) {
    lines.push_back(L"INFO (InstallTheProduct) Setup waits for the product installer to end.");
  }
  return lines;
}

// `a` is taken by value: callers pass a braced list of the first lines, and the copy is extended
// and returned.
std::vector<Text> Join(std::vector<Text> a, const std::vector<Text>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row builds a medium with the given numbers of missing prerequisites and judges the decision
// from outside, by the log and the programs started. It thereby covers both the collecting of the
// missing lists and DecideInteractiveRun.
TEST(RunFlow, TheInteractiveRunDecidesByTheCountsOfWhatIsMissing) {
  enum Outcome { Product, HiddenThenProduct, Dialog };
  struct Case {
    // `warnOnly` is a part of `visible`, not an addition to it: with visible 2 and warnOnly 1,
    // Visible0 only warns and Visible1 does more, which calls for the dialog.
    int missingIni, visible, warnOnly, hidden;
    Outcome outcome;
  } cases[] = {
      {0, 0, 0, 0, Product},
      {0, 0, 0, 1, HiddenThenProduct},
      {0, 2, 2, 1, HiddenThenProduct},
      {0, 2, 1, 1, Dialog},
      {1, 0, 0, 1, Dialog},
      {0, 1, 0, 0, Dialog},
      {0, 2, 2, 0, Product},
      {1, 0, 0, 0, Dialog},
      {1, 2, 2, 0, Dialog},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "missing ini " << c.missingIni << ", visible " << c.visible << " (warn only "
                                    << c.warnOnly << "), hidden " << c.hidden);
    FlowMedium medium;
    // Present prerequisites of every kind are never counted.
    std::string xml = Prerequisite("Present") + Prerequisite("HiddenPresent", "<HideFromUser>true</HideFromUser>");
    // If one of these two were counted as missing, the rows that expect the product at once would
    // get a dialog or a hidden installation.
    medium.Present(L"Present");
    medium.Present(L"HiddenPresent");
    for (int i = 0; i < c.visible; ++i) {
      std::string name = "Visible" + std::to_string(i);
      xml += Prerequisite(name, i < c.warnOnly ? "<Option><ShowWarningMessage>1</ShowWarningMessage></Option>" : "");
      medium.Installer(os::sim::FromUtf8(name));
    }
    if (c.hidden) xml += Prerequisite("Hidden", "<HideFromUser>TRUE</HideFromUser>");
    // Registered in every row, also when the xml does not list Hidden; then nothing may start it,
    // which the list of started programs shows.
    medium.Installer(L"Hidden");
    medium.Xml(xml);
    // The script debugger is not on the simulated machine, so listing it makes one ini
    // prerequisite missing.
    medium.Ini(c.missingIni ? "1=script_dbg\n" : "");
    EXPECT_TRUE(medium.Run(L""));

    std::vector<Text> log = medium.Log();
    std::vector<Text> started = medium.Started();
    switch (c.outcome) {
      case Product:
        EXPECT_EQ(log, Join({kAllPresent}, ProductLines(L"")));
        EXPECT_EQ(started, std::vector<Text>{kProduct});
        break;
      case HiddenThenProduct:
        // In the row with two visible prerequisites that only warn, those are missing as well, yet
        // neither the log nor the started programs name them: only the hidden one is installed on
        // this path.
        EXPECT_EQ(log, Join({L"INFO (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
                             L"INFO (ReadXmlPrerequisiteItems) Configuration xml file exists",
                             L"INFO (InstallPrerequisitesSilently) Installing prerequisite Hidden", kAllPresent},
                            ProductLines(L"")));
        EXPECT_EQ(started, (std::vector<Text>{Installed(L"Hidden"), kProduct}));
        break;
      case Dialog:
        // What the dialog then does is its own business; nothing ran before it.
        ASSERT_FALSE(log.empty());
        // The first line being the dialog's shows that a missing hidden prerequisite, as in the
        // row with one ini and one hidden, was not installed before the dialog.
        EXPECT_EQ(log.front(), kDialog);
        break;
    }
  }
}

// The prerequisite is missing in each case, as the medium neither has it present nor gives it an
// installer. The table varies the DisplayInList text, the message and the answer.
TEST(RunFlow, APrerequisiteTheListWillNotShowIsConfirmedFirst) {
  struct Case {
    const char* what;
    std::string more;  // of the unlisted prerequisite
    // No value means that no box is expected, so no answer is put in place for one.
    std::optional<std::int32_t> answer;
    std::vector<json> boxes;
    bool productStarted;
  } cases[] = {
      {"Continue",
       "<DisplayInList>false</DisplayInList><Message>Install it yourself.</Message>",
       os::kIdOk,
       {{"Install it yourself.", "Unlisted", 0x131, json{{{"label", "Continue"}}}}},
       true},
      {"Cancel",
       "<DisplayInList>false</DisplayInList>",
       os::kIdCancel,
       {{"About Unlisted", "Unlisted", 0x131, json{{{"label", "Continue"}}}}},
       false},
      {"other texts put it out of the list without a warning",
       "<DisplayInList>FALSE</DisplayInList>",
       std::nullopt,
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowMedium medium;
    medium.Xml(Prerequisite("Unlisted", c.more));
    if (c.answer) medium.m.WithMessageBoxAnswers({*c.answer});
    // Returns true after Cancel as well: the run ends by returning from its flow, not by ending
    // the process.
    EXPECT_TRUE(medium.Run(L""));
    EXPECT_EQ(medium.Boxes(), c.boxes);
    // Continue starts the product and nothing else. The unlisted prerequisite is only warned
    // about, so its installer must not appear here either.
    EXPECT_EQ(medium.Started(), c.productStarted ? std::vector<Text>{kProduct} : std::vector<Text>{});
  }
  // Without a name the product's name is the caption.
  FlowMedium medium;
  // C:\x.dll is not on the simulated machine, so the file version search finds the prerequisite
  // missing and the warning comes up, this time with no Name to use as its caption.
  medium.Xml(
      "<Prerequisite><Description>d</Description><DisplayInList>false</DisplayInList><FilePath>C:\\x.dll"
      "</FilePath><SearchMechanism>FILEVERSIONCHECK</SearchMechanism></Prerequisite>");
  medium.Run(L"");
  // Has to stop the test on failure, since the next line reads the first box.
  ASSERT_EQ(medium.Boxes().size(), 1u);
  EXPECT_EQ(medium.Boxes()[0][1], "My Product");
}

// The ini prerequisite comes first, then the xml ones in their order in the file, hidden ones
// included, and the product last. Tools is present, so neither the log of steps nor the started
// programs mention it.
TEST(RunFlow, ASilentRunInstallsWhatIsMissingAndThenTheProduct) {
  FlowMedium medium;
  medium.Ini("1=script_dbg\n");
  medium.Xml(Prerequisite("Runtime") + Prerequisite("Tools") +
             Prerequisite("Hidden", "<HideFromUser>true</HideFromUser>"));
  medium.Present(L"Tools");
  medium.Installer(L"Runtime");
  medium.Installer(L"Hidden");
  os::sim::Program scriptDebugger;
  // The handler leaves the registry value that detection of the script debugger reads, so that it
  // counts as installed after its step.
  scriptDebugger.effects.push_back([](os::sim::Machine& machine) {
    machine.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", TextValue(L"x"));
  });
  medium.m.WithInstaller(L"C:\\Media\\prerequisites\\script_dbg\\ScriptDebuggerHandler.exe", scriptDebugger);
  EXPECT_TRUE(medium.Run(L" /s INSTALLDIR=x"));
  EXPECT_EQ(medium.Log(), Join({L"INFO (InitInstance) Installer is running in non-interactive mode.",
                                L"ERROR (ReadPrerequisiteItems) Reading prerequisite items from configuration ini",
                                L"INFO (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
                                L"INFO (ReadXmlPrerequisiteItems) Configuration xml file exists",
                                L"INFO (InstallPrerequisitesSilently) Install prerequisites silently",
                                L"INFO (InstallPrerequisitesSilently) Installing prerquisite Microsoft Script Debugger",
                                L"INFO (InstallPrerequisitesSilently) Installing prerequisite Runtime",
                                L"INFO (InstallPrerequisitesSilently) Installing prerequisite Hidden"},
                               ProductLines(L" /s INSTALLDIR=x")));
  // The /s switch reaches msiexec.exe as /quiet, while INSTALLDIR=x is passed on unchanged.
  EXPECT_EQ(medium.Started(),
            (std::vector<Text>{L"C:\\Media\\prerequisites\\script_dbg\\ScriptDebuggerHandler.exe /Settings "
                               L"C:\\Media\\prerequisites\\script_dbg\\ScriptDebuggerHandler.ini",
                               Installed(L"Runtime"), Installed(L"Hidden"), kProduct + L" /quiet INSTALLDIR=x"}));
  EXPECT_EQ(medium.Boxes(), std::vector<json>{});

  // Both prerequisites are missing and have no installer here. With the check skipped neither is
  // started, and the log has no line about reading the configuration.
  FlowMedium skipping;
  skipping.Ini("1=script_dbg\n");
  skipping.Xml(Prerequisite("Runtime"));
  EXPECT_TRUE(skipping.Run(L" SKIP_PREREQUISITES_CHECK=1 -s"));
  // The switch was given as -s but is logged as /s, which is also what ProductLines looks for to
  // add the line about waiting.
  EXPECT_EQ(skipping.Log(), Join({L"INFO (InitInstance) Installer is running in non-interactive mode.",
                                  L"INFO (InitInstance) Skipping prerequisite check."},
                                 ProductLines(L" SKIP_PREREQUISITES_CHECK=1 /s")));
  EXPECT_EQ(skipping.Started(), std::vector<Text>{kProduct + L" SKIP_PREREQUISITES_CHECK=1 /quiet"});
}

// Each case breaks one stage, in a silent or an interactive run, and checks four things: the log,
// the boxes, that the product was not started, and whether the RunOnce value is gone.
TEST(RunFlow, EveryFailureEndsTheRunAfterItsLogLine) {
  const Text kUnknown =
      L"nosuch is not a recognized prerequisite used in ruvuvara.ini. Setup.exe will close now. Contact Ostra Support "
      L"for assistance.";
  // The message has a line break of its own. Log() splits only in front of a time stamp, so the
  // text stays one entry in the expected lists.
  const Text kRuntimeFailed = L"Unable to install " + Installed(L"Runtime") + L".\nDo you want to continue?";
  const Text kNoMechanism = L"No search mechanism is defined for the prerequisite Runtime";
  struct Case {
    const char* what;
    Text arguments;
    std::string ini;
    std::string xml;
    std::uint32_t exitCode;  // of the Runtime installer
    // Used by the one case whose box offers a choice. Its style 0x34 is 0x4 for Yes and No plus
    // 0x30 for the warning icon, and No stops the run.
    std::vector<std::int32_t> answers;
    std::vector<Text> log;
    std::vector<json> boxes;
    // False where reading the configuration failed, since nothing was begun; true where detection
    // or installation failed, whether by an error message or by a user exception.
    bool runOnceRemoved;
  } cases[] = {
      {"silent, unknown ini prerequisite",
       L" /s",
       "1=nosuch\n",
       Prerequisite("Runtime"),
       0,
       {},
       {L"INFO (InitInstance) Installer is running in non-interactive mode.",
        L"ERROR (ReadPrerequisiteItems) Reading prerequisite items from configuration ini",
        L"ERROR (InitInstance) " + kUnknown},
       {},  // a silent run shows no box that offers no choice: the line above holds it
       false},
      {"silent, a required xml prerequisite fails",
       L" /s",
       "",
       Prerequisite("Runtime"),
       1603,
       {},
       {L"INFO (InitInstance) Installer is running in non-interactive mode.",
        L"INFO (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
        L"INFO (ReadXmlPrerequisiteItems) Configuration xml file exists",
        L"INFO (InstallPrerequisitesSilently) Install prerequisites silently",
        L"INFO (InstallPrerequisitesSilently) Installing prerequisite Runtime",
        L"INFO (InstallPrerequisitesSilently) " + kRuntimeFailed,
        L"INFO (InstallPrerequisitesSilently) Prerequisite is not optional. ", L"ERROR (InitInstance) User exception"},
       {},
       true},
      {"silent, detection fails",
       L" /s",
       "",
       Prerequisite("Runtime", "", "REGCHECK"),
       0,
       {},
       {L"INFO (InitInstance) Installer is running in non-interactive mode.",
        L"INFO (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
        L"INFO (ReadXmlPrerequisiteItems) Configuration xml file exists",
        L"INFO (InstallPrerequisitesSilently) Install prerequisites silently", L"ERROR (InitInstance) " + kNoMechanism},
       {},
       true},
      {"interactive, unknown ini prerequisite",
       L"",
       "1=nosuch\n",
       Prerequisite("Runtime"),
       0,
       {},
       {L"ERROR (InitInstance) " + kUnknown},
       {{os::sim::ToUtf8(kUnknown), "My Product", 0}},
       false},
      {"interactive, a hidden prerequisite fails and the user stops",
       L"",
       "",
       Prerequisite("Runtime", "<HideFromUser>true</HideFromUser>"),
       1603,
       {os::kIdNo},
       {L"INFO (ReadXmlPrerequisiteItems) Reading prerequisite items from configuration xml",
        L"INFO (ReadXmlPrerequisiteItems) Configuration xml file exists",
        L"INFO (InstallPrerequisitesSilently) Installing prerequisite Runtime",
        L"INFO (InstallPrerequisitesSilently) " + kRuntimeFailed,
        L"INFO (InstallPrerequisitesSilently) Prerequisite is optional. ", L"ERROR (InitInstance) User exception"},
       {{os::sim::ToUtf8(kRuntimeFailed), "My Product", 0x34}},
       true},
      {"interactive, detection fails",
       L"",
       "",
       Prerequisite("Runtime", "", "REGCHECK"),
       0,
       {},
       {L"ERROR (InitInstance) " + kNoMechanism},
       {{os::sim::ToUtf8(kNoMechanism), "My Product", 0}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowMedium medium;
    // Without a text no ini file is written at all, which is why those cases expect no log line
    // about reading one.
    if (!c.ini.empty()) medium.Ini(c.ini);
    medium.Xml(c.xml);
    medium.Installer(L"Runtime", c.exitCode);
    // Put there beforehand, so that its absence after the run proves a removal.
    medium.m.WithValue(os::Hive::CurrentUser, kRunOnce, L"OrvSetup", TextValue(L"x"));
    medium.m.WithMessageBoxAnswers(c.answers);
    EXPECT_TRUE(medium.Run(c.arguments));
    EXPECT_EQ(medium.Log(), c.log);
    EXPECT_EQ(medium.Boxes(), c.boxes);
    // The installer of Runtime may be among the started programs; just the product's package must
    // not be.
    for (const Text& line : medium.Started()) EXPECT_EQ(line.find(L"Product.msi"), Text::npos) << "no product";
    EXPECT_EQ(medium.RunValue(kRunOnce, L"OrvSetup").has_value(), !c.runOnceRemoved);
  }
}

// Covers both reasons for a restart, the ways each is held back, and what is left in the Run key
// afterwards. The rows that go on must also show that no old resume entry stays behind.
TEST(RunFlow, ExactlyOneRestartDecisionIsTakenFirst) {
  // What the resume entry holds after a restart. The run's arguments are appended, so a silent
  // run, stored with " /s" at the end, is resumed as a silent one.
  const Text kResume = L"\"C:\\Media\\Setup.exe\"";
  const Text kRestart = L"cmd.exe /c C:\\Windows\\system32\\shutdown.exe /r /t 0 /f";
  const std::string kQuestion =
      "The setup program has detected a pending restart request. You must restart your computer before installation.";
  // OK becomes "Restart and Install", moved 50 to the left and widened to 120 to fit the longer
  // label, and Cancel becomes "Continue". Answering kIdOk therefore means to restart, and
  // kIdCancel to go on without it.
  const json kRelabelled =
      json{{{"label", "Restart and Install"}, {"moveLeft", 50}, {"width", 120}}, {{"label", "Continue"}}};
  struct Case {
    const char* what;
    Text arguments;
    // Four conditions found at the start, besides the product's own wish for a restart: the
    // per-user flag, a pending file rename, the option to skip the restart for it, and a resume
    // entry from an earlier run.
    bool restartBeforeInstall, flagSet, pendingRename, skipRestart, earlierEntry;
    std::optional<std::int32_t> answer;
    // Kept apart because a silent run restarts for RestartBeforeInstall without a question: asked
    // is false there and restarts is true.
    bool asked, restarts;
    std::optional<Text> entryAfter;
    bool flagAfter;
  } cases[] = {
      {"restart before installing: restart", L"", true, false, false, false, false, os::kIdOk, true, true, kResume,
       true},
      {"restart before installing: a silent run restarts without asking", L" /s", true, false, false, false, false,
       std::nullopt, false, true, kResume + L" /s", true},
      {"restart before installing: asked once", L"", true, true, false, false, true, std::nullopt, false, false,
       std::nullopt, true},
      {"restart before installing: the resumed run", L"", true, false, false, false, true, std::nullopt, false, false,
       std::nullopt, true},
      {"pending restart: restart", L"", false, false, true, false, false, os::kIdOk, true, true, kResume, false},
      {"pending restart, silent: no restart, and no entry outlives the run", L" /s", false, false, true, false, true,
       std::nullopt, false, false, std::nullopt, false},
      {"pending restart skipped", L"", false, false, true, true, true, std::nullopt, false, false, std::nullopt, false},
      {"no restart: an earlier entry is removed", L"", false, false, false, false, true, std::nullopt, false, false,
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowMedium medium;
    std::string product;
    if (c.restartBeforeInstall) product += "<RestartBeforeInstall>true</RestartBeforeInstall>";
    if (c.skipRestart) product += "<SkipRestartMachineBeforeInstall>true</SkipRestartMachineBeforeInstall>";
    medium.Xml("", product);
    if (c.flagSet) medium.m.WithValue(os::Hive::CurrentUser, kRun, L"RestartFlag", TextValue(L"1"));
    if (c.earlierEntry) {
      // Written before Windows last started: this run is the resumed one.
      medium.m.WithValue(os::Hive::CurrentUser, kRun, L"OstraPrerequisite", TextValue(L"old"));
      medium.m.WithValue(os::Hive::CurrentUser, L"Software\\Ostra\\Setup Wrapper", L"ResumeWrittenAt", TextValue(L"1"));
    }
    if (c.pendingRename) {
      // Windows carries out the renames listed in this value at its next start, so a value here
      // means that a restart is pending.
      medium.m.WithValue(os::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                         L"PendingFileRenameOperations", TextValue(L"\\??\\C:\\Windows\\new.dll"));
    }
    if (c.answer) medium.m.WithMessageBoxAnswers({*c.answer});
    EXPECT_EQ(medium.Run(c.arguments), !c.restarts) << "a restart ends the process";
    // 0x31 is 0x1 for OK and Cancel plus 0x30 for the warning icon. Without the 0x100 that
    // ConfirmWarning adds, the first button is the default, which here is the restart.
    std::vector<json> question = {{kQuestion, "My Product", 0x31, kRelabelled}};
    EXPECT_EQ(medium.Boxes(), c.asked ? question : std::vector<json>{});
    // After a restart the entry has to hold the new command; in all other rows it has to be gone,
    // also where an old one was there before the run.
    EXPECT_EQ(medium.RunValue(kRun, L"OstraPrerequisite"), c.entryAfter);
    // The resumed run starts without the flag and still ends with it: TakeRestartDecision sets the
    // flag before it calls RestartForResume, which makes no second restart in that run.
    EXPECT_EQ(medium.RunValue(kRun, L"RestartFlag").has_value(), c.flagAfter);
    std::vector<Text> started = medium.Started();
    if (c.restarts) {
      // The restart command is the sole program started, so the product did not run before the
      // restart.
      EXPECT_EQ(started, std::vector<Text>{kRestart});
    } else {
      EXPECT_EQ(started, std::vector<Text>{kProduct + (c.arguments.empty() ? L"" : L" /quiet")}) << "the run went on";
    }
    // Holds in the row with the skip option too: TakeRestartDecision asks IsRebootRequired first
    // and the option second, so the pending rename is logged even when no restart follows from it.
    EXPECT_EQ(medium.m.ReadUtf16Text(kSecondLog).empty(), !c.pendingRename);
  }
}

// The log tells why each prerequisite was or was not installed: found (and by which
// search), not applying to this machine, skipped in a silent run, without a fitting
// installer entry, or run (its command line and exit code).
TEST(RunStory, EachPrerequisiteSaysWhatBecameOfIt) {
  // Each prerequisite stands for one reason: present, wrong architecture, wrong system, skipped in
  // silence, installed, and no fitting installer entry. German comes last because its failure ends
  // the run.
  FlowMedium medium;
  medium.Xml(Prerequisite("Present") + Prerequisite("ForX64", "<OSArch>x64</OSArch>") +
             Prerequisite("ForXp", "<SupportedOperatingSystems><S><Name>XP</Name><MajorVersion>5</MajorVersion>"
                                   "<MinorVersion>1</MinorVersion><Condition>EQU</Condition></S>"
                                   "</SupportedOperatingSystems>") +
             Prerequisite("NotSilently", "<Option><SkipInSilentMode>1</SkipInSilentMode></Option>") +
             Prerequisite("Runtime") +
             "<Prerequisite><Name>German</Name><SearchMechanism>REGISTRYCHECK</SearchMechanism><RegKeys><RegKey>"
             "<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Tests\\German</Key><ValueName>Installed</ValueName>"
             "<Type>REG_DWORD</Type></RegKey></RegKeys><Installers><Installer><Path>German.exe</Path>"
             "<LCID>1031</LCID></Installer></Installers></Prerequisite>");
  medium.Present(L"Present");
  medium.Installer(L"Runtime");
  // True although the run fails: the process did not end itself, and the failure shows in the exit
  // code.
  EXPECT_TRUE(medium.Run(L" /s"));
  // Nothing installed German: it is still missing, and a required prerequisite that is
  // missing ends the silent run without the product.
  EXPECT_EQ(medium.exitCode, 1603u);
  // Runtime and German are searched for twice, before and after their installation step, and the
  // second search decides: Runtime is found then, German is not. The two that do not apply here
  // are reported as present, so nothing is installed for them.
  EXPECT_EQ(medium.Story(),
            (std::vector<Text>{
                L"Prerequisite Present was found by REGISTRYCHECK.",
                L"Prerequisite Present is present.",
                L"Prerequisite ForX64 does not apply here: it is for the architecture x64.",
                L"Prerequisite ForX64 is present.",
                L"Prerequisite ForXp does not apply here: its supported systems do not include this one.",
                L"Prerequisite ForXp is present.",
                L"Prerequisite NotSilently is skipped: its SkipInSilentMode option is 1.",
                L"Prerequisite Runtime was not found by REGISTRYCHECK.",
                L"Ran [" + Installed(L"Runtime") + L"]: exit code 0.",
                L"Prerequisite Runtime was found by REGISTRYCHECK.",
                L"Prerequisite Runtime: its installation step ended without error.",
                L"Prerequisite German was not found by REGISTRYCHECK.",
                L"No installer entry of prerequisite German fits this machine (language, architecture, system, "
                L"warning option): nothing is installed.",
                L"Prerequisite German was not found by REGISTRYCHECK.",
                L"Prerequisite German failed: German is still not installed after its installation ended. Do you "
                L"want to continue?",
            }));
}

// A built-in prerequisite found present says what its detection found: the registry
// value, the file version or the installed product code.
TEST(RunStory, ABuiltInPrerequisiteFoundPresentSaysWhatItsDetectionFound) {
  // The three entries show three kinds of evidence texts: a registry value for the debugger, a
  // file version for MSXML and a version text in the registry for the data access components.
  // MSXML needs no set-up here because the medium already has it.
  FlowMedium medium;
  medium.Ini("1=script_dbg\n2=msxml6\n3=mdac28\n");
  medium.m.WithValue(os::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", TextValue(L"C:\\Dbg"));
  medium.m.WithValue(os::Hive::LocalMachine, L"Software\\Microsoft\\DataAccess", L"FullInstallVer",
                     TextValue(L"2.81.1117.0"));
  // No xml prerequisites, but the file is still needed: it names the product package that the run
  // installs at the end.
  medium.Xml("");
  EXPECT_TRUE(medium.Run(L" /s"));
  std::vector<Text> story = medium.Story();
  story.pop_back();  // the product's command
  EXPECT_EQ(story,
            (std::vector<Text>{
                L"Detection of Microsoft Script Debugger found: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\ScrptDbg "
                L"InstallDir is \"C:\\Dbg\".",
                L"Prerequisite Microsoft Script Debugger is present.",
                L"Detection of Microsoft XML Core Services (MSXML) 6 found: the file C:\\Windows\\system32\\msxml6.dll has the version "
                L"6.10.1129.0.",
                L"Prerequisite Microsoft XML Core Services (MSXML) 6 is present.",
                L"Detection of Microsoft Data Access Components 2.8 SP1 found: HKEY_LOCAL_MACHINE\\Software\\Microsoft"
                L"\\DataAccess FullInstallVer is \"2.81.1117.0\".",
                L"Prerequisite Microsoft Data Access Components 2.8 SP1 is present.",
            }));
}

// An installation that fails ends the prerequisite's story with the failure's message.
TEST(RunStory, AFailedInstallationSaysWhy) {
  FlowMedium medium;
  medium.Xml(Prerequisite("Runtime"));
  medium.Installer(L"Runtime", 1603);
  medium.Run(L" /s");
  auto story = medium.Story();
  // The three lines are the search that found nothing, the installer's command with its exit code,
  // and the failure. After a failing exit code there is no second search.
  ASSERT_EQ(story.size(), 3u);
  // rfind with position 0 can match only at the very start, so this checks the beginning of the
  // line and leaves the rest of the message open.
  EXPECT_EQ(story[2].rfind(L"Prerequisite Runtime failed: Unable to install ", 0), 0u) << os::sim::ToUtf8(story[2]);
}

// A silent run never waits for a person: a box that offers no choice goes to the log
// instead, and the run goes on as after OK. An interactive run shows it.
TEST(UnattendedRuns, BoxesWithoutAChoiceGoToTheLogInASilentRun) {
  // The same broken medium is run both ways, and the message has to turn up in exactly one place:
  // in the log of the silent run, in a box of the interactive one.
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    FlowMedium medium;
    // The elements are never closed, so the file exists but cannot be parsed.
    medium.m.WithFile(L"C:\\Media\\ruvuvara.xml", "<Prerequisites><Product>");
    medium.m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=My Product\n");
    medium.Run(silent ? L" /s" : L"");
    EXPECT_EQ(medium.exitCode, 1619u) << "the xml file could not be used";
    const Text kFormat = L"C:\\Media\\ruvuvara.xml is either not present or is not in the correct format. Place the "
                         L"correct C:\\Media\\ruvuvara.xml in the same directory as the exe for the Patch.";
    Text log = medium.m.ReadUtf16Text(kLog);
    std::size_t logged = 0;
    for (std::size_t at = log.find(L"ERROR: (LoadXmlFile) " + kFormat); at != Text::npos;
         at = log.find(L"ERROR: (LoadXmlFile) " + kFormat, at + 1)) {
      ++logged;
    }
    std::size_t shown = 0;
    // The comparison adds 1 for each box with this text and 0 for any other.
    for (const auto& box : ShownBoxes(medium.m)) shown += box[0] == os::sim::ToUtf8(kFormat);
    if (silent) {
      // Compared with zero only: how many times a run reports the file is left open.
      EXPECT_GT(logged, 0u);
      EXPECT_EQ(shown, 0u);
      // Wider than the count above: no other message may come up as a box in the silent run
      // either.
      EXPECT_TRUE(ShownBoxes(medium.m).empty()) << "no box at all";
    } else {
      EXPECT_EQ(logged, 0u);
      EXPECT_GT(shown, 0u);
    }
  }
}

// A prerequisite whose installer asks for a restart on every run: the first run
// restarts (1641) and remembers it; the resumed run that would restart again for it
// ends with 1603 and an ERROR line instead, and leaves neither entry nor memory.
TEST(RestartLoop, ASecondRestartForTheSamePrerequisiteEndsTheRun) {
  FlowMedium medium;
  medium.Xml(Prerequisite("Runtime"));
  // 3010 asks for a restart, and with a code other than 0 this installer creates no registry
  // value. Runtime is therefore still missing after the restart, is installed again and asks
  // again.
  medium.Installer(L"Runtime", 3010);
  const Text kState = L"Software\\Ostra\\Setup Wrapper";
  // False because setup ended the process for the restart; 1641 is the Windows Installer code for
  // a restart that has been started.
  EXPECT_FALSE(medium.Run(L" /s"));
  EXPECT_EQ(medium.exitCode, 1641u);
  // The entry and the remembered name have to be there together: the resumed run takes up the
  // names only when it finds the entry as well.
  ASSERT_TRUE(medium.m.Registry().QueryValue(os::Hive::CurrentUser, kRun, kResumeValueName, os::RegView::Default));
  auto remembered = medium.m.Registry().QueryValue(os::Hive::CurrentUser, kState, L"ResumeRestartedFor",
                                                   os::RegView::Default);
  ASSERT_TRUE(remembered);
  EXPECT_EQ(TextOf(*remembered), L"Runtime");

  // The time that passes matters: TakeResumeState accepts the state only when Windows started
  // after it was written. The registry keeps its values over the restart, as on a real machine.
  medium.m.Restart(60000);
  // False again, though nothing is restarted: setup ends the process itself on this path, now with
  // 1603.
  EXPECT_FALSE(medium.Run(L" /s")) << "the resumed run";
  EXPECT_EQ(medium.exitCode, 1603u);
  // Windows restarted a minute later: the log of the resumed run is named after its start.
  EXPECT_NE(medium.m.ReadUtf16Text(L"C:\\Temp\\Setup_20110714_090427.log").find(
                L"ERROR: (RestartForResume) The prerequisite Runtime asked for a restart again after the restart it "
                L"asked for; setup ends instead of restarting once more\r\n"),
            Text::npos);
  // Both are gone, so a later run by hand counts as a new installation and may restart for Runtime
  // once more.
  EXPECT_FALSE(medium.m.Registry().QueryValue(os::Hive::CurrentUser, kRun, kResumeValueName, os::RegView::Default));
  EXPECT_FALSE(
      medium.m.Registry().QueryValue(os::Hive::CurrentUser, kState, L"ResumeRestartedFor", os::RegView::Default));
  // The restart command would have been the last program started, had there been one.
  EXPECT_EQ(StartedCommandLines(medium.m).back(), Installed(L"Runtime")) << "no second restart";
}

}  // namespace

namespace {

// How an interactive or resumed run ends when a prerequisite stops it, when a restart
// is declined, or when a restart it asked for was made already.
TEST(ExitCodesOfTheRunFlow, StopsDeclinedRestartsAndResumedRuns) {
  const Text kPending = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  {
    SCOPED_TRACE("a detect-only member stops the dialog's installation");
    FlowMedium medium;
    medium.Xml("");
    medium.Ini("1=dotnet35_detect_only\n");
    // Stands for the user pressing the dialog's OK button, which begins the installation of what
    // the dialog lists.
    medium.m.dialogActions = {{"button", os::kIdOk}};
    medium.Run(L"");
    EXPECT_EQ(medium.exitCode, 1603u);
  }
  {
    SCOPED_TRACE("Continue to a prerequisite's restart");
    FlowMedium medium;
    medium.Xml(Prerequisite("Runtime"));
    // The installer succeeds but asks for a restart, which brings up the question with the
    // relabelled buttons.
    medium.Installer(L"Runtime", 3010);
    medium.m.dialogActions = {{"button", os::kIdOk}};
    medium.m.WithMessageBoxAnswers({os::kIdCancel});  // "Continue"
    EXPECT_TRUE(medium.Run(L""));
    // 3010 tells the caller that a restart is still due, as the user put it off.
    EXPECT_EQ(medium.exitCode, 3010u);
    EXPECT_EQ(medium.Started().back(), kProduct) << "the product is installed all the same";
  }
  {
    SCOPED_TRACE("a silent resumed run that sees a pending restart");
    FlowMedium medium;
    medium.Xml(Prerequisite("Runtime"));
    medium.Installer(L"Runtime");
    // Together with the written time below this makes the run a resumed one. A written time of 1
    // lies far before the simulated start of Windows, as the system time counts from the year
    // 1601.
    medium.m.WithValue(os::Hive::CurrentUser, kRun, kResumeValueName, TextValue(L"\"C:\\Media\\Setup.exe\" /s"));
    medium.m.WithValue(os::Hive::CurrentUser, L"Software\\Ostra\\Setup Wrapper", L"ResumeWrittenAt", TextValue(L"1"));
    // Still pending after the restart that the entry stands for, as when another program has asked
    // for one since.
    medium.m.WithValue(os::Hive::LocalMachine, kPending, L"PendingFileRenameOperations",
                       TextValue(L"\\??\\C:\\Windows\\new.dll"));
    EXPECT_TRUE(medium.Run(L" /s")) << "the restart happened already: the run goes on without another";
    // Runtime's installer returned 0, so the code comes from the pending rename, which
    // TakeRestartDecision noted as left for later.
    EXPECT_EQ(medium.exitCode, 3010u);
    EXPECT_FALSE(medium.m.Registry().QueryValue(os::Hive::CurrentUser, kRun, kResumeValueName, os::RegView::Default));
    // Neither the pending rename nor the resumed state keeps the silent run from its end: the
    // product is the last program started.
    EXPECT_EQ(medium.Started().back(), kProduct + L" /quiet");
  }
}

}  // namespace
