// Text helpers of the simulated machine: UTF-8 for JSON and host paths, and the
// case-insensitive comparisons Windows applies to names.
#pragma once

#include <string>

#include "os/types.h"

namespace os::sim {

std::string ToUtf8(const Text& text);
Text FromUtf8(const std::string& text);
Text Lower(Text text);
bool EqualsIgnoreCase(const Text& a, const Text& b);
bool StartsWithIgnoreCase(const Text& text, const Text& prefix);

}  // namespace os::sim
