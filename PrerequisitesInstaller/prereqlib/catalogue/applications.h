// Built-in prerequisites that are separately installed products: SQL Server Express,
// the Visual Studio 2008 shell, the Access database engine, VSTO, Perl, VMware Player
// and VIX, the product family's own packages, and the Java run-time.
#pragma once

#include "prereqlib/catalogue/member_declaration.h"

RUVUVARA_DECLARE_PREREQUISITE(CSQLServerExpress2K5Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CSQLServerExpress2K8Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVS2008ShellSP1IsolatedRedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CAccessDatabaseEngine2007Prerequsite);
RUVUVARA_DECLARE_PREREQUISITE(CVSTOR30Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CStrawberryPerl510Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(COstraSU5Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CTrellis91P1623PatchPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDeviceControlPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVMwarePlayer30Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVIX18Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CJREPrerequisite);
