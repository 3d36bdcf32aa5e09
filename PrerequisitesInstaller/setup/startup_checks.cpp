// The start-up checks of setup: everything that must hold before the run may go on.
// Each check that fails has told the user (or the log) and ends the run.
#include "os/platform.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/config/supported_operating_systems.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "prereqlib/platform/version_compare.h"
#include "run_outcome.h"
#include "setup_app.h"
#include "setup_messages.h"

namespace {

constexpr wchar_t kInstallerPolicyKey[] = L"SOFTWARE\\POLICIES\\MICROSOFT\\WINDOWS\\INSTALLER";
constexpr wchar_t kLimitCheckpointing[] = L"LimitSystemRestoreCheckpointing";
constexpr std::uint32_t kMaxPath = 260;
constexpr std::size_t kDisplayNameCapacity = 2048;

// The running program's file name without folder and extension.
os::Text ProgramFileTitle() {
  SplitPathParts parts = SplitPath(os::Files().GetModuleFileName(kMaxPath));
  return parts.name;
}

}  // namespace

bool CCorvaneSeturUvuvaraApp::PassStartupChecks() {
  if (!RequireMsxml6() || !RequireSupportedSystem() || !RequireConfiguration() || !ApplyRestorePointPolicy() ||
      !RequireSingleInstance()) {
    return false;
  }
  ApplyInstallerTimeout();
  NamePrereqLogFile();
  return true;
}

void CCorvaneSeturUvuvaraApp::ShowStartupError(const os::Text& text) {
  if (m_cmdInfo.m_bInteractive) os::UserInterface().MessageBox(text, m_strCaption, os::kMbOk | os::kMbIconError);
}

bool CCorvaneSeturUvuvaraApp::RequireMsxml6() {
  try {
    auto msxml6 = CreatePrerequisite(L"msxml6");
    if (msxml6->IsInstalled()) return true;
    if (CompareOsVersion(L"6", L"0", L"", L"", L"", L"", L"GEQ")) {
      msxml6->InstallSilently();
      return true;
    }
    // Older systems cannot take the package: the reason goes to the log, and to a box
    // unless nobody may be there to see it.
    CurrentRunOutcome().Note(RunEvent::PlatformUnsupported);
    Log(L"INFO", L"InitInstance", L"MSXML 6 is missing, and Windows before Vista cannot take its package.");
    os::Text ini = GetIniConfigPath();
    os::Text caption = ConfigFileExists(ini) ? ReadIniSetting(ini, setting::kDisplayName) : os::Text();
    Log(L"ERROR", L"InitInstance", LoadResourceText(IDS_OS_NOT_SUPPORTED));
    if (!IsUnattended()) os::UserInterface().MessageBox(LoadResourceText(IDS_OS_NOT_SUPPORTED), caption, os::kMbOk);
    return false;
  } catch (const CDescriptiveException& e) {
    CurrentRunOutcome().Note(RunEvent::Failed);
    Log(L"ERROR", L"InitInstance", e.GetMessage());
    Log(L"ERROR", L"InitInstance", L"User has to install MSXML6 manually to proceed with the installation");
    if (m_cmdInfo.m_bInteractive) os::UserInterface().MessageBox(e.GetMessage(), ProgramFileTitle(), os::kMbOk);
    return false;
  }
}

bool CCorvaneSeturUvuvaraApp::RequireSupportedSystem() {
  if (IsOperatingSystemSupported()) return true;
  CurrentRunOutcome().Note(RunEvent::PlatformUnsupported);
  Log(L"ERROR", L"InitInstance", LoadResourceText(IDS_OS_NOT_SUPPORTED));
  if (!IsUnattended()) ShowSetupMessage(LoadResourceText(IDS_OS_NOT_SUPPORTED), true);
  return false;
}

bool CCorvaneSeturUvuvaraApp::RequireConfiguration() {
  m_bIniExists = ConfigFileExists(GetIniConfigPath());
  os::FileAttributes xml = os::Files().GetAttributes(GetXmlConfigPath());
  m_bXmlExists = xml.attributes && (*xml.attributes & os::kAttributeDirectory) == 0;
  if (m_bIniExists || m_bXmlExists) return true;
  // A folder of that name reads fine but is no file. The attribute test raised no error
  // then, so the code is the system's own for a folder where a file is needed,
  // ERROR_DIRECTORY: never 0, which would read as a success.
  std::uint32_t error = xml.attributes ? os::kErrorDirectory : xml.error;
  os::Text message;
  if (error == os::kErrorFileNotFound) {
    message = LoadResourceText(IDS_CONFIGURATION_MISSING);
  } else if (error == os::kErrorAccessDenied) {
    message = LoadResourceText(IDS_ADMINISTRATOR_REQUIRED);
  } else {
    message = FillPrintfFields(LoadResourceText(IDS_SETUP_FAILED_WITH_CODE), {std::to_wstring(error)});
  }
  CurrentRunOutcome().Note(RunEvent::ConfigurationUnusable);
  Log(L"ERROR", L"InitInstance", message);
  ShowStartupError(message);
  return false;
}

bool CCorvaneSeturUvuvaraApp::ApplyRestorePointPolicy() {
  os::Text required;
  try {
    if (m_bIniExists) required = ReadIniSetting(GetIniConfigPath(), setting::kSystemRestorePointRequired);
    if (m_bXmlExists) required = ReadXmlSetting(GetXmlConfigPath(), setting::kSystemRestorePointRequired);
  } catch (const CDescriptiveException& e) {
    CurrentRunOutcome().Note(RunEvent::Failed);
    Log(L"ERROR", L"InitInstance", e.GetMessage());
    ShowStartupError(e.GetMessage());
    return false;
  }
  auto limit = LimitSystemRestoreCheckpointingValue(required);
  if (!limit) return true;
  Log(L"INFO", L"InitInstance", L"RestoreOption is not set, retrieving from registry");
  auto& registry = os::Registry();
  if (!registry.CreateKey(os::Hive::LocalMachine, kInstallerPolicyKey, os::RegView::Default)) {
    const os::Text kNoPrivileges =
        L"The current user does not have sufficient privileges to complete this installation. Aborting.";
    CurrentRunOutcome().Note(RunEvent::Failed);
    Log(L"ERROR", L"InitInstance", kNoPrivileges);
    ShowStartupError(kNoPrivileges);
    return false;
  }
  registry.SetValue(os::Hive::LocalMachine, kInstallerPolicyKey, kLimitCheckpointing, DwordValue(*limit),
                    os::RegView::Default);
  return true;
}

void CCorvaneSeturUvuvaraApp::ApplyInstallerTimeout() {
  os::Text minutes;
  // A missing ini file and a malformed xml file have been reported by the restore-point
  // policy already; the xml file is read only when that found it well-formed.
  try {
    if (m_bIniExists) minutes = ReadIniSetting(GetIniConfigPath(), setting::kInstallerTimeoutMinutes);
    if (m_bXmlExists && !XmlFormatProblemSeen()) {
      minutes = ReadXmlSetting(GetXmlConfigPath(), setting::kInstallerTimeoutMinutes);
    }
  } catch (const CDescriptiveException&) {
    minutes.clear();
  }
  const std::uint32_t limit = InstallerTimeoutMinutesValue(minutes);
  SetInstallerTimeout(limit);
  if (limit != 0) {
    Log(L"INFO", L"InitInstance",
        L"An installer that has not ended within " + std::to_wstring(limit) + L" minutes is stopped.");
  }
}

bool CCorvaneSeturUvuvaraApp::RequireSingleInstance() {
  // Asked of the count this copy's own addition gave: had it read the counter now, two
  // copies started together would each see the other and both refuse.
  if (m_instances.CountWhenAdded() <= 1) return true;
  // The other copy owns the screen: this one only leaves a line in its own log.
  CurrentRunOutcome().Note(RunEvent::AlreadyRunning);
  Log(L"ERROR", L"InstallProduct", LoadResourceText(IDS_ANOTHER_INSTANCE_RUNNING));
  return false;
}

void CCorvaneSeturUvuvaraApp::NamePrereqLogFile() {
  os::Text displayName = GetProductDisplayName();
  m_strCaption = displayName;
  auto [temp, length] = os::Files().GetTempPath(static_cast<std::uint32_t>(kPrereqLogPathCapacity));
  if (length < 1 || length > kPrereqLogPathCapacity - 1) return;
  os::Text name = ReplaceSpacesWithUnderscores(CutToBuffer(displayName, kDisplayNameCapacity));
  // A very long display name is cut with the path, never failing the run.
  m_szPrereqLogFile = CutToBuffer(temp + L"Dazadu_Vud." + name + L".log", kPrereqLogPathCapacity);
}
