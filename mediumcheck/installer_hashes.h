// --write-hashes: the SHA-256 digest of every installer file that an Installer entry of
// ruvuvara.xml names, written into the entry's Sha256 element.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct WrittenHashes {
  std::string file;                // the xml file's name, as the medium gives it
  bool changed = false;            // whether new digests were written into it
  std::vector<std::string> lines;  // one per entry: what was written, or why nothing was
};

// Updates ruvuvara.xml in `medium` (written to a new file that then replaces it). Raises
// std::runtime_error when the file is a link, read-only, too large, or cannot be read,
// parsed or written.
WrittenHashes WriteInstallerHashes(const std::filesystem::path& medium);

// The file's SHA-256 digest in lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);
