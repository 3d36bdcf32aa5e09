/*
 * Starts an installer through the launcher that fits its file type and turns the exit code into a
 * normal return or an exception. RunGenericInstaller yields the code, and JudgeGenericExitCode
 * takes it with the same command. The error texts quote command.Command(), even for a batch file,
 * where the line really run is the longer cmd.exe one.
 */
#include "prereqlib/generic/installer_run.h"

#include "os/platform.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/generic/media_settings.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/installer_exit_codes.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/restart_request.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

namespace {

using namespace exit_code;


void RunWithoutRedirectionUnderWow64(const os::Text& commandLine, std::uint32_t& exitCode, bool inExecutableFolder) {
  if (IsWow64()) {
    RunProcessNoRedirection(commandLine, true, exitCode, inExecutableFolder);
  } else {
    RunProcess(commandLine, true, exitCode, inExecutableFolder);
  }
}

}  // namespace

// No blank is put between path and arguments, so the arguments must bring their own. Path C:\a
// b\x.bat with arguments " /q" gives cmd.exe /c ""C:\a b\x.bat" /q".
os::Text BatchCommandLine(const InstallerCommand& command) {
  // "cmd /c" ends with the batch file; "/c" strips the outer pair of quotes when the
  // text after it begins with one.
  return L"cmd.exe /c \"\"" + command.path + L"\"" + command.arguments + L"\"";
}

std::uint32_t RunGenericInstaller(const InstallerCommand& command) {
  os::Text type = LowerCase(command.type);
  std::uint32_t exitCode = kNoExitCode;
  if (type == L".exe") {
    RunWithoutRedirectionUnderWow64(command.Command(), exitCode, true);
  } else if (type == L".msi") {
    RunMsiexec(command.Command(), true, exitCode);
  } else if (type == L".msu") {
    RunWusa(command.Command(), true, exitCode);
  } else if (type == L".bat") {
    // The program started here is cmd.exe, so running in the executable's folder would not mean
    // the batch file's folder.
    RunWithoutRedirectionUnderWow64(BatchCommandLine(command), exitCode, false);
  } else {
    // Replaces kNoExitCode, so that JudgeGenericExitCode takes the skipped type as a success.
    exitCode = 0;
  }
  return exitCode;
}

void JudgeGenericExitCode(std::uint32_t exitCode, const InstallerCommand& command, bool silent) {
  const os::Text what = command.Command();
  switch (exitCode) {
    case 0:
      return;
    case kRestartInitiated:
    case kRestartRequiredToo:
      // Installed; the restart it needs is the machine's business, not setup's.
      ReportRestartLeftForLater();
      return;
    case kRestartRequired:
    case kRebootRequired:
      os::System().OutputDebugString(L"System doesn't meet the requirement");
      // This must be tested before the restart is requested: with noRestart set, the need for a
      // restart is only reported and setup goes on.
      if (command.noRestart) {
        os::System().OutputDebugString(kSkipRestartForNoRestart);
        ReportRestartLeftForLater();
        return;
      }
      RequestRestartForResume(silent);
      return;
    case kDiskFull:
      throw CDescriptiveException(LoadResourceText(IDS_DISK_FULL));
    case kFatalError:
      throw CDescriptiveException(UnableToInstallText(what));
    case kUserCancel:
    case kServiceCancelled:
      throw CDescriptiveException(
          FillInserts(LoadResourceText(IDS_INSTALLATION_CANCELLED), {what, XmlProductDisplayName()}));
    default:
      throw CDescriptiveException(InstallFailedWithCodeText(what, exitCode));
  }
}
