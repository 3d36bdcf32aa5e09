// Choosing the installer entry of a generic prerequisite that fits this machine and
// building its command: where the file lies, which arguments it gets.
#pragma once

#include "prereqlib/config/prerequisite_records.h"

// The switch of the argument text that tells setup the installer will not restart the
// machine itself; only this exact case counts.
inline constexpr wchar_t kNoRestartSwitch[] = L"/norestart";

// The command of one installer entry.
struct InstallerCommand {
  os::Text type;         // the file's extension as written (".exe", ".MSI", ...)
  os::Text path;         // the file to run
  os::Text arguments;    // what follows the path, from its separating blank on
  bool quoted = false;   // the path is written between double quotes
  bool noRestart = false;  // the arguments asked for no restart ("/norestart")

  // The path (quoted when `quoted`, or when it holds a blank) and the arguments: the
  // text that messages name and that the installer is started with.
  os::Text Command() const;
};

// True when the entry has a Path, its LCID (when given) is the system default language
// identifier in decimal, its OSArch fits and its OperatingSystems (when given) name a
// listed system that matches this one.
bool InstallerFits(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry);

// The first of the 30 entries that fits. While the record's Option/ShowWarningMessage is
// "1", each fitting entry instead shows the Option's Message as a warning captioned with
// the prerequisite's Name and is passed over. nullptr when no entry is taken.
const CXmlInstallerInfo* ChooseInstaller(const CXmlPrerequisiteInfo& info);

// The command of `entry` given the argument text of the mode (Normal or Silent).
// The file is taken at its path with %NAME% expanded when it exists there, else under
// the prerequisites folder or, when only there, the common folder; only such a located
// file gets the argument text ("/LCID" followed by the entry's LCID, or removed when
// it has none). A non-empty Parameter ("[PrerequisiteDir]" replaced by the folder the
// file was found in) takes the place of the arguments when the file was not located or
// the argument text is empty. Raises CDescriptiveException when the Path has no
// extension.
InstallerCommand BuildInstallerCommand(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry,
                                       const os::Text& argumentText);
