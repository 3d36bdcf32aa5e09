/*
 * Picks the installer entry that suits this machine and turns it into a command to start.
 * ChooseInstaller walks the entries in record order and tests each with InstallerFits; the entry
 * it returns goes to BuildInstallerCommand, which looks for the file at its own path, then in the
 * prerequisites folder, then in the common one. Where the file was found decides whether it gets
 * the mode's argument text or the entry's Parameter.
 */
#include "prereqlib/generic/installer_choice.h"

#include "os/platform.h"
#include "prereqlib/generic/applicability.h"
#include "prereqlib/generic/media_settings.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/run_notes.h"
#include "prereqlib/platform/run_observer.h"
#include "prereqlib/platform/text_format.h"

namespace {

constexpr std::size_t kInstallerEntries = 30;
const os::Text kLcidSwitch = L"/LCID";
const os::Text kPrerequisiteDir = L"[PrerequisiteDir]";

// The argument text with the entry's LCID after the first "/LCID", or every "/LCID"
// removed when the entry has none.
os::Text WithLcid(os::Text arguments, const os::Text& lcid) {
  std::size_t at = arguments.find(kLcidSwitch);
  if (at == os::Text::npos) return arguments;
  if (lcid.empty()) return ReplaceAll(arguments, kLcidSwitch, L"");
  // The blanks on both sides keep the number apart from what follows: with 1033, "/q /LCID/LCID"
  // becomes "/q /LCID 1033 /LCID".
  return arguments.insert(at + kLcidSwitch.size(), L" " + lcid + L" ");
}

}  // namespace

os::Text InstallerCommand::Command() const {
  bool quote = quoted || path.find_first_of(L" \t") != os::Text::npos;
  return (quote ? L"\"" + path + L"\"" : path) + arguments;
}

bool InstallerFits(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry) {
  if (entry.Path.empty()) return false;
  // Compared as text, so the entry must say "1033" for that language; "0x409" or "01033" would not
  // match.
  if (!entry.LCID.empty() && entry.LCID != std::to_wstring(os::System().GetSystemDefaultLangId())) return false;
  if (!MatchesArchitecture(entry.OSArch)) return false;
  return entry.OperatingSystems.empty() || MatchesAnyOperatingSystemName(info, entry.OperatingSystems);
}

const CXmlInstallerInfo* ChooseInstaller(const CXmlPrerequisiteInfo& info) {
  for (std::size_t i = 0; i < kInstallerEntries; ++i) {
    const CXmlInstallerInfo& entry = info.Installers[i];
    if (!InstallerFits(info, entry)) continue;
    if (info.Option.ShowWarningMessage != L"1") return &entry;
    // The loop goes on after the notice, so two fitting entries show two notices and the result is
    // still nullptr.
    ShowNotice(info.Option.Message, info.Name, os::kMbOk | os::kMbIconWarning, L"ChooseInstaller");
  }
  ObserveInstallerNotStarted(InstallerNotStartedReason::NoEntryFits);
  TellRunStory(L"No installer entry of prerequisite " + info.Name +
                                       L" fits this machine (language, architecture, system, warning option): "
                                       L"nothing is installed.");
  return nullptr;
}

InstallerCommand BuildInstallerCommand(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry,
                                       const os::Text& argumentText) {
  InstallerCommand command;
  command.type = GetFileExtension(entry.Path);
  if (command.type.empty()) throw CDescriptiveException(L"File is invalid for the prerequisite " + info.Name);

  os::Text folder;
  os::Text expanded = ExpandEnvironmentNames(entry.Path);
  // A relative path names a file of the medium: it is taken from setup's own folder,
  // never from the working folder, which is wherever the user happened to start setup
  // and may hold a planted file of the same name.
  expanded = PathOnMedium(expanded, GetSetupDirectory());
  // True when the file has to be looked for in the medium's folders. A file that exists at its own
  // path leaves this false, `folder` empty and the argument text unused.
  bool located = !FileExists(expanded);
  if (!located) {
    command.path = expanded;
  } else {
    folder = XmlPrerequisitesFolder();
    command.path = folder + entry.Path;
    // When neither folder holds the file, the prerequisites path stays in the command, so the
    // message about the failure names that path.
    if (!FileExists(command.path)) {
      os::Text common = XmlCommonFolder();
      if (FileExists(common + entry.Path)) {
        folder = common;
        command.path = common + entry.Path;
      }
    }
    command.noRestart = argumentText.find(kNoRestartSwitch) != os::Text::npos;
    // A batch file is started by its path alone.
    if (LowerCase(command.type) != L".bat") {
      command.quoted = true;
      command.arguments = L" " + WithLcid(argumentText, entry.LCID);
    }
  }
  // A located file with "/passive" ignores its Parameter. For a file run at its own path `folder`
  // is empty, so /dir "[PrerequisiteDir]" becomes /dir "".
  if (!entry.Parameter.empty() && (!located || argumentText.empty())) {
    command.quoted = true;
    command.arguments = L" " + ReplaceAll(entry.Parameter, kPrerequisiteDir, folder);
  }
  return command;
}
