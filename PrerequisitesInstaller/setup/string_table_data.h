// The string table of setup as data, for platforms that serve it without resources.
#pragma once

#include <cstdint>
#include <map>

#include "os/types.h"

std::map<std::uint32_t, os::Text> SetupStringTable();
