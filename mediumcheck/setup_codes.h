// Setup's exit codes as the checker compares and names them, taken from setup's own
// run-outcome table, never retyped.
#pragma once

#include <cstdint>
#include <string>

#include "run_outcome.h"

inline std::int64_t SetupCode(RunEvent event) { return ExitCodeOf(event); }
inline std::string SetupCodeText(RunEvent event) { return std::to_string(ExitCodeOf(event)); }
