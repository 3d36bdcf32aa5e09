/*
 * Finds the symbolic links by which a medium reaches outside its own folder. The walk starts at
 * the medium's root and goes down folder by folder, carrying one set of folders already entered,
 * which keeps links that form a circle from going on for ever. Whether a link leads out is decided
 * on resolved paths, compared part by part.
 */
#include "medium_links.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Compares whole path parts, not characters: /medium2 is not within /medium, though its text
// begins the same. A folder is within itself.
bool Within(const fs::path& inner, const fs::path& outer) {
  auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

// The medium path of `relative`, with backslashes as the other findings give it.
std::string MediumPathText(const fs::path& relative) {
  std::string text;
  for (const auto& part : relative) text += (text.empty() ? "" : "\\") + part.string();
  return text;
}

// `folder` is `relative` below the medium; links within the medium are entered.
void CollectLinksOut(const fs::path& medium, const fs::path& folder, const fs::path& relative,
                     std::set<std::pair<dev_t, ino_t>>& entered, std::vector<Finding>& findings) {
  struct stat status {};
  // stat follows links, so a folder and a link to it give the same device and inode, and the
  // second visit ends here.
  if (stat(folder.c_str(), &status) != 0 || !entered.insert({status.st_dev, status.st_ino}).second) return;
  std::vector<fs::directory_entry> entries;
  try {
    entries = EntriesLinksLast(folder);
  } catch (const fs::filesystem_error&) {
    return;  // a folder that cannot be read holds no link this check can see
  }
  std::error_code ec;
  for (const auto& entry : entries) {
    const fs::path path = relative / entry.path().filename();
    // A link that leads out is reported and not entered, even when it names a folder.
    if (entry.is_symlink(ec) && LeadsOutOf(medium, entry.path())) {
      findings.push_back({Severity::Warning, "link-out-of-medium", MediumPathText(path), 0, "",
                          "a symbolic link to " + fs::read_symlink(entry.path(), ec).string() +
                              ", outside the medium's folder: medium-check follows it neither when it reads the "
                              "medium nor in the dry runs, and a copy of the medium does not hold what it names",
                          "put the file or folder itself on the medium, or link to a place within the medium"});
      continue;
    }
    // is_directory follows links, so a link to a folder within the medium is walked too.
    if (entry.is_directory(ec)) CollectLinksOut(medium, entry.path(), path, entered, findings);
  }
}

}  // namespace

std::vector<fs::directory_entry> EntriesLinksLast(const fs::path& folder) {
  std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
  // False sorts before true, which puts links last; within both groups the name decides. An entry
  // whose kind cannot be read sorts with the non-links.
  auto key = [](const fs::directory_entry& e) {
    std::error_code unknown;
    return std::make_pair(e.is_symlink(unknown), e.path().filename());
  };
  std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return entries;
}

bool LeadsOutOf(const fs::path& medium, const fs::path& entry) {
  std::error_code ec;
  // The root is resolved as well, since the medium's own path may run through a link; the two
  // paths would not compare otherwise.
  const fs::path root = fs::canonical(medium, ec);
  if (ec) return true;
  const fs::path target = fs::weakly_canonical(entry, ec);
  return ec || !Within(target, root);
}

std::vector<Finding> FindLinksOutOfMedium(const fs::path& medium) {
  std::vector<Finding> findings;
  std::set<std::pair<dev_t, ino_t>> entered;
  CollectLinksOut(medium, medium, fs::path(), entered, findings);
  // The walk visits links last, so the findings are sorted by path for the report.
  std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
  return findings;
}
