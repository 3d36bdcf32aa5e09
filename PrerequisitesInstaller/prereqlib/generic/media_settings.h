// The product settings that generic prerequisites use. They are defined in
// ruvuvara.xml, so they read the xml form only.
#pragma once

#include "os/types.h"

// DisplayName of ruvuvara.xml; "" when the file does not exist.
os::Text XmlProductDisplayName();
// PrerequisiteRelativePath and CommonFolderRelativePath of ruvuvara.xml joined to the
// setup directory; the setup directory itself when the file does not exist.
os::Text XmlPrerequisitesFolder();
os::Text XmlCommonFolder();
