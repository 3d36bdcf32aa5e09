// The three Windows Installer custom actions of Reqscan, behind their exports: each
// takes its input from properties of the installation, writes its result into
// properties, logs through the installation and answers a Windows Installer status code.
// CDescriptiveException from the detection is handled here; the exports catch the rest.
#pragma once

#include "os/installer_session.h"

enum ActionResult : std::uint32_t {
  kActionSuccess = 0,
  kActionUserExit = 1602,
  kActionFailure = 1603,
};

// Property names, exact.
inline constexpr wchar_t kPrerequisiteCodeProperty[] = L"msi_IsPrerequisiteInstalled.PrerequisiteCode";
inline constexpr wchar_t kIsInstalledProperty[] = L"msi_IsPrerequisiteInstalled.IsInstalled";
inline constexpr wchar_t kPrerequisiteXmlProperty[] = L"msi_IsPrerequisiteInstalled.PrerequisiteXML";
inline constexpr wchar_t kIsXmlInstalledProperty[] = L"msi_IsPrerequisiteInstalled.IsXmlInstalled";
inline constexpr wchar_t kYesNoTextProperty[] = L"msi_YesNoMessageBox.Text";

// Reads the built-in identifier and sets IsInstalled to it when the prerequisite is
// present, to "" when not. 1603 without a log line and without touching the output when
// the property cannot be read or the identifier is unknown or its detection fails.
std::uint32_t IsPrerequisiteInstalledAction(os::InstallerHandle install);
// Examines every prerequisite defined in the XML property in order; the last one
// decides IsXmlInstalled (its name when present, else ""), and a detect-only one at a
// user-interface level below 5 counts as present. 1603 when the XML cannot be read or a
// detection fails (output untouched).
std::uint32_t IsPrerequisiteXmlInstalledAction(os::InstallerHandle install);
// Asks the question of the Text property with Yes and No: 0 for Yes, 1602 otherwise.
std::uint32_t YesNoMessageBoxAction(os::InstallerHandle install);
