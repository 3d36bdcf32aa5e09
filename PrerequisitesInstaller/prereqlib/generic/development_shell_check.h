// The check that the installation of the isolated development shell package makes
// (search mechanism "CUSTOMCHECK"): the development environment it extends must be
// installed at the service-pack level the package needs.
#pragma once

#include "prereqlib/config/prerequisite_records.h"

// Does nothing unless the record's Name is the shell package's. Otherwise reads the
// first RegKeys entry (a REG_SZ value holding the environment's program path) and
// raises CDescriptiveException when the environment is missing or its devenv.exe has
// another major version or is below Version (Minor, Build); an unreadable devenv.exe
// version or another Type passes.
void CheckDevelopmentShell(const CXmlPrerequisiteInfo& info);
