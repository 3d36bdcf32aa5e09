// Installer files checked against the SHA-256 digest their entry in ruvuvara.xml gives
// (the optional Sha256 element: 64 hexadecimal digits, any case), so that a file that
// was changed after the medium was built is never run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "os/files.h"

#include "prereqlib/config/prerequisite_records.h"

// A SHA-256 digest as the 64 lower-case hexadecimal digits an entry gives.
os::Text HexDigest(const std::array<std::uint8_t, 32>& digest);

// Holds the file at `path` open so that nobody can write, rename or delete it, hashes it
// through that handle just before it runs (window messages keep flowing) and raises
// CDescriptiveException, naming the file and the prerequisite, when its digest differs
// from the entry's, when it cannot be read, or when the entry's digest is no digest (an
// empty or blank element included). The held file is returned: the caller keeps it
// until the installer has ended, so that what was checked is what runs. nullptr when
// the entry has no Sha256 element.
std::unique_ptr<os::IHeldFile> VerifyInstallerHash(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry,
                                                   const os::Text& path);
