// Installer files checked against the SHA-256 digest their entry in ruvuvara.xml gives
// (the optional Sha256 element: 64 hexadecimal digits, any case), so that a file that
// was changed after the medium was built is never run.
#pragma once

#include <array>
#include <cstdint>

#include "prereqlib/config/prerequisite_records.h"

// A SHA-256 digest as the 64 lower-case hexadecimal digits an entry gives.
os::Text HexDigest(const std::array<std::uint8_t, 32>& digest);

// Hashes the file at `path` just before it runs and raises CDescriptiveException,
// naming the file and the prerequisite, when its digest differs from the entry's, when
// it cannot be read, or when the entry's digest is no digest. Nothing when the entry
// names none.
void VerifyInstallerHash(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry, const os::Text& path);
