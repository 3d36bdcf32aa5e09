// Texts of the running program's string table, by number.
#pragma once

#include <cstdint>

#include "os/types.h"

enum StringId : std::uint32_t {
  IDS_OS_INFO_UNAVAILABLE = 2004,
  IDS_DEFAULT_CAPTION = 2007,
  IDS_UNABLE_TO_INSTALL = 3003,
};

// The text of string `id`; empty when the table has none.
os::Text LoadResourceText(std::uint32_t id);
