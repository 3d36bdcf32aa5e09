// The files and folders under a folder, found by their Windows paths as the simulated
// machine finds them (each part ignoring case), as PathIgnoringCase (config_findings.h)
// finds them but read once for many look-ups: a dry run asks for every medium path of
// every command, and a walk of the folder for each would cost the folder's size each
// time.
#pragma once

#include <filesystem>
#include <map>
#include <string>

class FolderIndex {
 public:
  // Reads the tree under `root`; linked folders are followed, except a link back to a
  // folder it lies in (where the walk would go round for ever, the index ends, and a
  // path it then lacks is walked for).
  explicit FolderIndex(const std::filesystem::path& root);
  // The host path of `windowsPath` (relative to the root, "\" or "/" between parts, ".."
  // going up but never above the root); empty when a part is missing. Of two names
  // that differ only in case, the first one the folder lists is taken, as
  // PathIgnoringCase takes it.
  std::filesystem::path Find(const std::string& windowsPath) const;

 private:
  std::filesystem::path root_;
  bool whole_ = true;  // no link back to a folder of the tree was left
  std::map<std::string, std::filesystem::path> paths_;  // lowered parts joined by "\"
};
