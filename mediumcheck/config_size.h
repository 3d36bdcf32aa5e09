// The largest configuration files medium-check reads. A medium's ruvuvara.ini and
// ruvuvara.xml are some kilobytes; a file far larger than setup can use is a finding,
// and nothing reads it (neither the checks nor the dry runs), so that a hostile medium
// cannot make the check load gigabytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "check_results.h"

// ruvuvara.ini: setup reads its [Prerequisites] section into a buffer of 32767
// characters and each [Product] value into one of 1024; 32 such sections fill the limit.
std::uintmax_t IniFileLimit();
// ruvuvara.xml: the system's parser has no limit of its own, but setup reads lists of a
// fixed capacity only; 16 MiB is hundreds of times what the fullest usable file needs.
inline constexpr std::uintmax_t kXmlFileLimit = std::uintmax_t(16) << 20;

// Whether `file` (a configuration file, by its extension) is larger than its limit.
bool TooLargeToRead(const std::filesystem::path& file);

// An error for each configuration file of `medium` over its limit.
std::vector<Finding> FindOversizedConfiguration(const std::filesystem::path& medium);
