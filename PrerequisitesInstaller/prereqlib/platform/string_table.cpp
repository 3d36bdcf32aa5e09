#include "prereqlib/platform/string_table.h"

#include "os/platform.h"

os::Text LoadResourceText(std::uint32_t id) { return os::UserInterface().LoadString(id); }
