#include "custom_actions.h"

#include "msi_session.h"
#include "os/platform.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/platform/exceptions.h"
#include "prerequisite_query.h"
#include "xml_definitions.h"

namespace {

constexpr int kFullInterface = 5;

// The debugger stop of every action: a plain box that waits until it is closed.
void OfferDebuggerStop(const wchar_t* action) {
  if (IsDebugHookEnabled()) os::UserInterface().MessageBox(os::Text(action) + L" ready for debug", L"", os::kMbOk);
}

// The start of an action that works on the text of one property: the debugger stop,
// then the property; one that cannot be read is logged to the installation.
std::optional<os::Text> BeginPropertyAction(os::InstallerHandle install, const wchar_t* action,
                                            const wchar_t* property) {
  OfferDebuggerStop(action);
  std::optional<os::Text> text = ReadMsiProperty(install, property);
  if (!text) LogToMsi(os::Text(L"Failed to retrieve property ") + property, install);
  return text;
}

}  // namespace

std::uint32_t IsPrerequisiteInstalledAction(os::InstallerHandle install) {
  OfferDebuggerStop(L"msi_IsPrerequisiteInstalled");
  std::optional<os::Text> code = ReadMsiProperty(install, kPrerequisiteCodeProperty);
  if (!code) return kActionFailure;
  bool installed = false;
  try {
    installed = IsPrerequisiteInstalledById(*code);
  } catch (const CDescriptiveException&) {
    return kActionFailure;
  }
  SetMsiProperty(install, kIsInstalledProperty, installed ? *code : os::Text());
  return kActionSuccess;
}

std::uint32_t IsPrerequisiteXmlInstalledAction(os::InstallerHandle install) {
  std::optional<os::Text> xml = BeginPropertyAction(install, L"msi_IsPrerequisiteXmlInstalled", kPrerequisiteXmlProperty);
  if (!xml) return kActionFailure;
  const int level = ReadUiLevel(install);

  os::Text name;
  os::Text searchMechanism;
  bool installed = false;
  {
    XmlPrerequisiteList prerequisites = ReadXmlPrerequisiteDefinitions(*xml);
    for (auto& prerequisite : prerequisites) {
      const CXmlPrerequisiteInfo info = prerequisite->GetInfo();
      name = info.Name;
      searchMechanism = info.SearchMechanism;
      LogToMsi(L"Checking for prerequisite " + name, install);
      try {
        installed = prerequisite->IsInstalled();
      } catch (const CDescriptiveException& e) {
        LogToMsi(L"Failed to check for prerequisite " + name + L". Error returned is " + e.GetMessage() + L".",
                 install);
        return kActionFailure;
      }
      prerequisite.reset();
    }
  }

  if (installed) {
    LogToMsi(L"Prerequisite " + name + L" is already installed.", install);
    SetMsiProperty(install, kIsXmlInstalledProperty, name);
  } else {
    LogToMsi(L"Prerequisite " + name + L" is not installed.", install);
    SetMsiProperty(install, kIsXmlInstalledProperty, L"");
  }
  if (IsMechanism(searchMechanism, mechanism::kDetectOnlyCheckAndContinue)) {
    LogToMsi(L"Prerequisite " + name + L" is optional, user can ignore and continue.", install);
    if (level < kFullInterface) SetMsiProperty(install, kIsXmlInstalledProperty, name);
  } else {
    LogToMsi(L"Prerequisite " + name + L" is not optional and installation could not be continued.", install);
  }
  return kActionSuccess;
}

std::uint32_t YesNoMessageBoxAction(os::InstallerHandle install) {
  std::optional<os::Text> text = BeginPropertyAction(install, L"msi_YesNoMessageBox", kYesNoTextProperty);
  if (!text) return kActionFailure;
  if (AskYesNo(install, *text) == os::kIdYes) {
    LogToMsi(L"User has decided to continue with the prerequisite installation", install);
    return kActionSuccess;
  }
  LogToMsi(L"User has decided not to continue with the prerequisite installation", install);
  return kActionUserExit;
}
