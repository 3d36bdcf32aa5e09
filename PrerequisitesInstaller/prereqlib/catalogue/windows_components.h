// Built-in prerequisites that are parts of Windows: the Windows Installer updates,
// MSXML, MDAC, WSE, scripting, the Remote Desktop client, and the IIS and UAC checks.
#pragma once

#include "prereqlib/catalogue/member_declaration.h"

RUVUVARA_DECLARE_PREREQUISITE(CWindowsInstaller31Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CWindowsInstaller45Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CMSXML3SP4Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CMSXML6Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CMDAC28Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CWSE20SP3Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CWSE30Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CWindowsScript56Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CScriptDebuggerPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CTSClient6forWin2K3Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CIISPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CUACPrerequisite);
