// Links of a medium whose targets lie outside its folder. A copy of the medium (onto a
// disc, a share, a download) does not hold what they name, so medium-check follows none
// of them: the dry runs' mirror leaves them out, --write-hashes digests no file behind
// one, and each is a finding. Links whose targets lie within the medium are followed.
#pragma once

#include <filesystem>
#include <vector>

#include "check_results.h"

// Whether `entry` (a path below `medium`) is, or passes through, a link whose target
// lies outside `medium`; a path that cannot be resolved counts as outside.
bool LeadsOutOf(const std::filesystem::path& medium, const std::filesystem::path& entry);

// The entries of `folder` by name, links after the others: where a folder is reached
// both itself and through a link, the tree is walked through the folder itself. Raises
// std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::filesystem::directory_entry> EntriesLinksLast(const std::filesystem::path& folder);

// One warning per link of the medium's tree that leads out of it, with its medium path.
// Links within the medium are followed, each folder entered once.
std::vector<Finding> FindLinksOutOfMedium(const std::filesystem::path& medium);
