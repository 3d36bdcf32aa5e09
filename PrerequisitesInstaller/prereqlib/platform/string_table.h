// Texts of the running program's string table, by number.
#pragma once

#include <cstdint>

#include "os/types.h"

enum StringId : std::uint32_t {
  IDS_OS_INFO_UNAVAILABLE = 2004,
  IDS_CONFIGURATION_MISSING = 2006,
  IDS_DEFAULT_CAPTION = 2007,
  IDS_ADMINISTRATOR_REQUIRED = 2008,
  IDS_SETUP_FAILED_WITH_CODE = 2009,
  IDS_UNABLE_TO_INSTALL = 3003,
  IDS_INSTALLATION_CANCELLED = 3004,
  IDS_UNKNOWN_PREREQUISITE = 3007,
  IDS_INSTALL_FAILED_WITH_CODE = 3010,
  IDS_RESTART_REQUIRED = 3011,
  IDS_ANOTHER_INSTANCE_RUNNING = 3040,
  IDS_PENDING_RESTART = 3073,
  IDS_DISK_FULL = 3074,
  IDS_RESTART_AND_INSTALL = 3089,
  IDS_CONTINUE = 3090,
  IDS_OS_NOT_SUPPORTED = 3091,
};

// The text of string `id`; empty when the table has none.
os::Text LoadResourceText(std::uint32_t id);
