#include "prereqlib/generic/generic_product.h"

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/applicability.h"
#include "prereqlib/generic/development_shell_check.h"
#include "prereqlib/generic/installer_choice.h"
#include "prereqlib/generic/installer_hash.h"
#include "prereqlib/generic/installer_run.h"
#include "prereqlib/generic/media_settings.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/run_observer.h"
#include "prereqlib/platform/text_format.h"

namespace {

bool g_silentInstallation = false;

void ShowMessage(const os::Text& text) { ShowNotice(text, XmlProductDisplayName(), os::kMbOk, L"CGeneric_Product"); }

// What the mechanism does before anything is installed: the detect-only mechanisms and
// a privilege check with a Message only tell the user, the custom check tests the
// development environment the package needs.
void HandleMechanismMessage(const CXmlPrerequisiteInfo& info) {
  const os::Text keyword = UpperCase(info.SearchMechanism);
  bool detectOnly = keyword == mechanism::kDetectOnlyCheck || keyword == mechanism::kDetectOnlyCheckAndContinue;
  os::Text text = !info.Message.empty() && detectOnly ? ExpandNewlines(info.Message) : os::Text();
  if (keyword == mechanism::kPrivilegeCheck && !info.Message.empty()) {
    ShowMessage(ExpandNewlines(info.Message));
    throw CUserException();
  }
  if (keyword == mechanism::kDetectOnlyCheck) {
    if (!text.empty()) ShowMessage(text);
    throw CUserException();
  }
  if (keyword == mechanism::kDetectOnlyCheckAndContinue && !text.empty()) throw CDescriptiveException(text);
  if (keyword == mechanism::kCustomCheck) CheckDevelopmentShell(info);
}

}  // namespace

bool GenericSilentInstallationFlag() { return g_silentInstallation; }
void SetGenericSilentInstallationFlag(bool silent) { g_silentInstallation = silent; }

bool CGeneric_Product::IsInstalled() {
  const os::Text opening = L"Prerequisite " + m_info.Name;
  if (!MatchesArchitecture(m_info.OSArch)) {
    TellRunStory(opening + L" does not apply here: it is for the architecture " + m_info.OSArch + L".");
    ObserveNotApplicable(L"it is for the architecture " + m_info.OSArch);
    return true;
  }
  if (!AppliesToThisSystem(m_info)) {
    TellRunStory(opening + L" does not apply here: its supported systems do not include this one.");
    ObserveNotApplicable(L"its supported systems do not include this one");
    return true;
  }
  bool present = DetectBySearchMechanism(m_info);
  TellRunStory(opening + (present ? L" was found by " : L" was not found by ") + m_info.SearchMechanism + L".");
  ObserveDetectionFound((present ? L"found by " : L"not found by ") + m_info.SearchMechanism);
  return present;
}

void CGeneric_Product::Install() { InstallWith(m_info.CommandArguments.Normal); }

void CGeneric_Product::InstallSilently() {
  g_silentInstallation = true;
  if (IsMechanism(m_info.SearchMechanism, mechanism::kDetectOnlyCheck)) throw CDescriptiveException(m_info.Message);
  InstallWith(m_info.CommandArguments.Silent);
}

void CGeneric_Product::SetInfo(const CXmlPrerequisiteInfo& info) { m_info = info; }
CXmlPrerequisiteInfo CGeneric_Product::GetInfo() const { return m_info; }

void CGeneric_Product::InstallWith(const os::Text& argumentText) {
  HandleMechanismMessage(m_info);
  if (!MatchesArchitecture(m_info.OSArch)) return;
  const CXmlInstallerInfo* entry = ChooseInstaller(m_info);
  if (entry == nullptr) return;
  InstallerCommand command = BuildInstallerCommand(m_info, *entry, argumentText);
  // Held until the installer has ended: what was checked is what runs.
  const auto checked = VerifyInstallerHash(m_info, *entry, command.path);
  JudgeGenericExitCode(RunGenericInstaller(command), command, g_silentInstallation);
}

std::unique_ptr<CXmlPrerequisite> CreateXmlPrerequisite(CXmlPrerequisiteInfo info) {
  auto product = std::make_unique<CGeneric_Product>();
  product->SetInfo(info);
  return product;
}
