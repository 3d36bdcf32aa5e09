// Texts of the running program's string table, by number.
#pragma once

#include <cstdint>

#include "os/types.h"

enum StringId : std::uint32_t {
  IDS_OS_INFO_UNAVAILABLE = 2004,
  IDS_DEFAULT_CAPTION = 2007,
  IDS_UNABLE_TO_INSTALL = 3003,
  IDS_INSTALLATION_CANCELLED = 3004,
  IDS_UNKNOWN_PREREQUISITE = 3007,
  IDS_INSTALL_FAILED_WITH_CODE = 3010,
  IDS_RESTART_REQUIRED = 3011,
  IDS_DISK_FULL = 3074,
};

// The text of string `id`; empty when the table has none.
os::Text LoadResourceText(std::uint32_t id);
