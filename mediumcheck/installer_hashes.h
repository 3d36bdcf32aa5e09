// --write-hashes: the SHA-256 digest of every installer file that an Installer entry of
// ruvuvara.xml names, written into the entry's Sha256 element.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Updates ruvuvara.xml in `medium` (written to a new file that then replaces it); one line
// per entry: what was written, or why nothing was. Raises std::runtime_error when the
// file cannot be read, parsed or written.
std::vector<std::string> WriteInstallerHashes(const std::filesystem::path& medium);

// The file's SHA-256 digest in lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);
