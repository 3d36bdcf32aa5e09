// Built-in prerequisites of the .NET Framework family: 1.1, 2.0, 3.5, 3.5 SP1 and 4.0,
// the download-link and detect-only variants, and the imaging component 4.0 needs.
#pragma once

#include "prereqlib/catalogue/member_declaration.h"

RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework11Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework20Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework20PrerequisiteDownloadLink);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework35Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework35SP1Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework35DetectOnlyPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework35SP1DetectOnlyPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework40Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CDotNetFramework40DetectOnlyPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(WindowsImagingComponentPrerequisite);
