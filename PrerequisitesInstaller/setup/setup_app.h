// The application object of setup: the whole run happens inside InitInstance.
#pragma once

#include <memory>

#include "framework/app_framework.h"
#include "instance_counter.h"
#include "os/system.h"
#include "my_command_line_info.h"
#include "prereqlib/lists/prerequisite_lists.h"

class CCorvaneSeturUvuvaraApp : public CWinApp {
 public:
  CCorvaneSeturUvuvaraApp();
  ~CCorvaneSeturUvuvaraApp() override;
  // Always false: no message loop ever starts; the process ends when it returns.
  bool InitInstance() override;

  static constexpr std::size_t kLogPathCapacity = 2048;
  static constexpr std::size_t kLogMessageCapacity = 2048;
  static constexpr std::size_t kPrereqLogPathCapacity = 260;

  CMyCommandLineInfo m_cmdInfo;
  os::Text m_szPrereqLogFile;  // second log, named by the start-up checks
  os::Text m_szLogFile;        // the setup log; empty when it could not be named
  os::Text m_szLogMessage;     // the message being logged, cut to its buffer
  os::Text m_strCaption;       // message-box caption until the display name is known
  CInstanceCounter m_instances;
  std::unique_ptr<os::IHeldName> m_pLogNameHold;  // no other running copy takes this run's log name
  bool m_bIniExists = false;  // fixed by the start-up checks; later steps ask these
  bool m_bXmlExists = false;

  // The prerequisite lists of the run (the interactive ones are created when read).
  std::unique_ptr<PrerequisiteLists> m_pLists;
  SilentPrerequisiteLists m_silentLists;
  MissingPrerequisiteLists m_missingLists;

  // The run after the start-up checks: restart decisions, then the silent or the
  // interactive path.
  void RunFlow();
  // Installs every missing prerequisite of the silent lists without a window of its
  // own (only the hidden xml ones when `hiddenOnly`); raises CUserException to end the
  // run.
  void InstallPrerequisitesSilently(const os::Text& extraArguments, bool hiddenOnly);
  // Starts the product's installer with the command line setup was given.
  void InstallTheProduct();
  // The installation loop behind the dialog's OK button over the interactive lists;
  // raises CUserException when the user chose to stop, ends the process when the user
  // cancelled.
  void InstallPrerequisitesInteractively(PrerequisiteLists& lists, const os::Text& extraArguments);
  // The log line of the run, cut to its buffer.
  void Log(const wchar_t* level, const wchar_t* origin, const os::Text& message);

 private:
  void NameLogFile();

  // The start-up checks after the log is named; false ends the run.
  bool PassStartupChecks();
  bool RequireMsxml6();
  bool RequireSupportedSystem();
  bool RequireConfiguration();
  bool ApplyRestorePointPolicy();
  bool RequireSingleInstance();
  // InstallerTimeoutMinutes becomes the time limit of every waited installer.
  void ApplyInstallerTimeout();
  void NamePrereqLogFile();
  // A box with the default caption and the error icon, when the run is interactive.
  void ShowStartupError(const os::Text& text);

  // The steps of the run flow (run_flow.cpp).
  void TakeRestartDecision();
  void RunNonInteractive();
  void RunInteractive();
  // Asks about each missing prerequisite the list will not show; false when the user
  // cancelled.
  bool ConfirmUnlistedPrerequisites();
  void ShowPrerequisitesDialog();
  // Ends the run after an error: an ERROR line and a box, shown even in a silent run.
  void EndWithMessage(const os::Text& message);
  // Ends the run after an installation error: an ERROR line, the message when the run
  // is interactive, and the RunOnce value removed.
  void EndAfterInstallationError(const os::Text& message);
  // Ends the run after a CUserException: its log line, and a failure unless the step
  // that raised it said why the run stopped.
  void EndAfterUserException();

  // One prerequisite of the silent installation failed with `message`; `xml` is its
  // record for an xml-defined one, null for a built-in one. Returns to go on with the
  // next prerequisite, raises CUserException to end the run.
  void HandleSilentFailure(const os::Text& message, const CXmlPrerequisiteInfo* xml);
};
