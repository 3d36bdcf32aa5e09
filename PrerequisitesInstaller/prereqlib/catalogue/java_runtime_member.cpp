// The Java run-time member: the version it needs comes from its identifier (through the
// factory), its installer is whatever program lies in the version's folder, and after
// installing it publishes the run-time's home folder as the machine variable JREPATH.
#include "os/platform.h"
#include "prereqlib/catalogue/applications.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/platform/installer_exit_codes.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/text_format.h"

namespace {

const os::Text kJavaKey = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
const os::Text kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// Registry texts are UTF-16: two bytes a character, the terminator included.
constexpr std::size_t kCurrentVersionBytes = 16 * 2;
constexpr std::size_t kJavaHomeBytes = 256 * 2;

void Debug(const os::Text& text) { os::System().OutputDebugString(text); }

os::Text JavaFolder() { return L"JRE" + RequiredJreVersion() + L"\\"; }

// The first program the version's folder holds; empty when it holds none.
os::Text FirstInstallerIn(const os::Text& folder) {
  for (const auto& found : os::Files().Find(folder + L"*.exe")) {
    if (found.attributes & os::kAttributeDirectory) continue;
    Debug(found.name);
    return found.name;
  }
  return L"";
}

os::Text LocateJavaInstaller() {
  os::Text file = FirstInstallerIn(PrerequisitesFolder() + JavaFolder());
  return LocateInstaller(JavaFolder(), file);
}

// Publishes the home folder of the run-time that CurrentVersion names as the machine
// variable JREPATH. It never raises: a failure only goes to the debugger output.
void PublishJavaHome() {
  auto& registry = os::Registry();
  if (!registry.KeyExists(os::Hive::LocalMachine, kJavaKey, os::RegView::Default)) {
    Debug(L"Failed to open registry " + kJavaKey + L"..");
    return;
  }
  auto version = ReadLocalMachineString(kJavaKey, L"CurrentVersion", kCurrentVersionBytes);
  if (!version) {
    Debug(L"Failed to query value of " + kJavaKey + L"\\CurrentVersion..");
    return;
  }
  os::Text versionKey = kJavaKey + L"\\" + *version;
  if (!registry.KeyExists(os::Hive::LocalMachine, versionKey, os::RegView::Default)) {
    Debug(L"Failed to open registry " + versionKey);
    return;
  }
  // A home folder longer than the buffer cannot be read; it is never cut short.
  auto javaHome = ReadLocalMachineString(versionKey, L"JavaHome", kJavaHomeBytes);
  if (!javaHome) {
    Debug(L"Failed to query value of " + kJavaKey + L"\\CurrentVersion\\" + *version + L"\\JavaHome");
    return;
  }
  // Opening an existing key with full access; the key is never created here.
  if (!registry.KeyExists(os::Hive::LocalMachine, kEnvironmentKey, os::RegView::Default) ||
      !registry.CreateKey(os::Hive::LocalMachine, kEnvironmentKey, os::RegView::Default)) {
    Debug(L"Error opening key " + kEnvironmentKey);
    return;
  }
  Debug(L"Success opening key " + kEnvironmentKey);
  if (!registry.SetValue(os::Hive::LocalMachine, kEnvironmentKey, L"JREPATH", TextValue(*javaHome),
                         os::RegView::Default)) {
    Debug(L"Error while writing JREPATH to Registry.");
  }
}

// Rule A; JREPATH is published first after a success, after a restart request and,
// interactively, after the fatal error 1603.
void RunJavaInstaller(const os::Text& path, const os::Text& commandLine, InstallMode mode) {
  std::uint32_t exitCode = RunInstaller(commandLine);
  bool installed = exitCode == 0 || exitCode == exit_code::kRestartRequired ||
                   (exitCode == exit_code::kFatalError && mode == InstallMode::Interactive);
  if (installed) PublishJavaHome();
  ApplyOutcome(OutcomeRule::A, mode, exitCode, path);
}

}  // namespace

// Installed when CurrentVersion, read as a number, is at least the required version.
bool CJREPrerequisite::IsInstalled() {
  if (!os::Registry().KeyExists(os::Hive::LocalMachine, kJavaKey, os::RegView::Default)) return false;
  auto version = ReadLocalMachineString(kJavaKey, L"CurrentVersion", kCurrentVersionBytes);
  if (!version) return false;
  return LeadingFloatingNumber(*version) - LeadingFloatingNumber(RequiredJreVersion()) >= 0;
}

void CJREPrerequisite::Install() {
  os::Text path = LocateJavaInstaller();
  RunJavaInstaller(path, PathCommand(path), InstallMode::Interactive);
}

void CJREPrerequisite::InstallSilently() {
  os::Text path = LocateJavaInstaller();
  RunJavaInstaller(path, QuotedCommand(path, L" /s /v"), InstallMode::Silent);
}
