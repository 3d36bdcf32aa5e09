#include "prereqlib/catalogue/prerequisite.h"

bool CPrerequisite::CanInstall(os::Text& /*reason*/) { return true; }
bool CXmlPrerequisite::CanInstall(os::Text& /*reason*/) { return true; }
