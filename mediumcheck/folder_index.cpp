#include "folder_index.h"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "config_findings.h"
#include "medium_text.h"

namespace fs = std::filesystem;

namespace {

// The folders being read, from the root down: a link back to one of them ends there.
using Entered = std::set<std::pair<dev_t, ino_t>>;

// Reads `folder` under `key`; false when a link back to a folder it lies in was left.
bool Read(const fs::path& folder, const std::string& key, Entered& entered, std::map<std::string, fs::path>& paths) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return true;
  if (!entered.insert({status.st_dev, status.st_ino}).second) return false;
  struct Leave {
    Entered& entered;
    std::pair<dev_t, ino_t> folder;
    ~Leave() { entered.erase(folder); }
  } leave{entered, {status.st_dev, status.st_ino}};
  bool whole = true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = key + (key.empty() ? "" : "\\") + Lowered(entry.path().filename().string());
    if (!paths.emplace(name, entry.path()).second) continue;  // a name that differs only in case
    std::error_code kind;
    if (entry.is_directory(kind) && !Read(entry.path(), name, entered, paths)) whole = false;
  }
  return whole;
}

}  // namespace

FolderIndex::FolderIndex(const fs::path& root) : root_(root) {
  Entered entered;
  whole_ = Read(root, "", entered, paths_);
}

fs::path FolderIndex::Find(const std::string& windowsPath) const {
  // The keys of the parts so far, each part found before the next is taken.
  std::vector<std::string> keys;
  for (const auto& part : SplitPath(windowsPath)) {
    if (part == "..") {
      if (keys.empty()) return {};
      keys.pop_back();
      continue;
    }
    std::string key = (keys.empty() ? "" : keys.back() + "\\") + Lowered(part);
    if (!paths_.count(key)) return whole_ ? fs::path() : PathIgnoringCase(root_, windowsPath);
    keys.push_back(std::move(key));
  }
  return keys.empty() ? root_ : paths_.at(keys.back());
}
