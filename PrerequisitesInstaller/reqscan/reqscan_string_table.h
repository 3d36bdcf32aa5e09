// Reqscan's own string table as data, for the simulated machine: setup's table with the
// six texts that name no brand (resources/strings_overrides.def).
#pragma once

#include <cstdint>
#include <map>

#include "os/types.h"

std::map<std::uint32_t, os::Text> ReqscanStringTable();
