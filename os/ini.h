// Ini reader area of the port: GetPrivateProfileStringW and GetPrivateProfileSectionW.
// Section and key names match without regard to case; files are in the system code
// page, or in UTF-16 (either byte order) or UTF-8 with a byte-order mark.
#pragma once

#include "os/types.h"

namespace os {

class IIniReader {
 public:
  virtual ~IIniReader() = default;
  // The value as a buffer of `capacity` characters holds it (at most capacity - 1
  // characters); `defaultValue` when the file, section or key is missing.
  virtual Text GetString(const Text& path, const Text& section, const Text& key, const Text& defaultValue,
                         std::uint32_t capacity) = 0;
  // The section's lines ("key=value") as a buffer of `capacity` characters holds them;
  // empty when the file or section is missing.
  virtual std::vector<Text> GetSection(const Text& path, const Text& section, std::uint32_t capacity) = 0;
};

}  // namespace os
