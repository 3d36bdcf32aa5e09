#include "missing_installers.h"

#include <map>

#include "medium_links.h"
#include "medium_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostLookalikes = 3;
// The owner of a missing file that a command before every prerequisite names.
constexpr char kStartUpCheck[] = "setup's start-up check";

bool StartsWithIgnoringCase(const std::string& text, const std::string& start) {
  return Lowered(text).rfind(Lowered(start), 0) == 0;
}

// The folder of `folders` that `path` lies below (the longest; "" is setup's own folder,
// below which every path lies).
std::string FolderOf(const std::string& path, const std::vector<std::string>& folders) {
  std::string best;
  for (const auto& folder : folders) {
    if (folder.size() > best.size() && StartsWithIgnoringCase(path, folder)) best = folder;
  }
  return best;
}

// A folder named where a file was meant: the file's name was to be found in it.
bool IsFolder(const std::string& path) { return !path.empty() && (path.back() == '\\' || path.back() == '/'); }

std::string WindowsPath(const fs::path& relative) {
  std::string path;
  for (const auto& part : relative) path += (path.empty() ? "" : "\\") + part.string();
  return path;
}

// The medium's files (links not followed) in the order of a walk, by their lowered
// names and, for programs, by the lowered names of their folders: read once for all
// the missing files.
struct MediumFiles {
  std::map<std::string, std::vector<std::string>> byName, programsByFolder;  // relative Windows paths
};

MediumFiles ReadMediumFiles(const fs::path& medium) {
  MediumFiles files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(medium, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const fs::path file = it->path();
    // A link out of the medium is no file of the medium (medium_links.h).
    if (LeadsOutOf(medium, file)) continue;
    const std::string relative = WindowsPath(file.lexically_relative(medium));
    files.byName[Lowered(file.filename().string())].push_back(relative);
    if (Lowered(file.extension().string()) == ".exe") {
      files.programsByFolder[Lowered(file.parent_path().filename().string())].push_back(relative);
    }
  }
  return files;
}

// Files of the medium, other than at `places`, that could be the one meant: of the same
// name, or for a folder named as the program, the programs in a folder of that name.
std::vector<std::string> Lookalikes(const MediumFiles& files, const std::string& path,
                                    const std::vector<std::string>& places) {
  const auto parts = SplitPath(path);
  if (parts.empty()) return {};
  const auto& index = IsFolder(path) ? files.programsByFolder : files.byName;
  const auto candidates = index.find(Lowered(parts.back()));
  if (candidates == index.end()) return {};
  std::vector<std::string> found;
  for (const auto& relative : candidates->second) {
    if (found.size() == kMostLookalikes) break;
    bool atAPlace = false;
    for (const auto& place : places) atAPlace = atAPlace || Lowered(place) == Lowered(relative);
    if (!atAPlace) found.push_back(relative);
  }
  return found;
}

}  // namespace

std::vector<Finding> FindMissingInstallers(const std::vector<MachineRun>& runs, const InstallerFolders& folders,
                                           const fs::path& medium) {
  Gathered machinesLacking, ownersLacking;  // by missing file
  for (const auto& run : runs) {
    for (const auto& command : run.commands) {
      for (const auto& path : command.missing) {
        machinesLacking.Add(path, run.id);
        ownersLacking.Add(path, command.prerequisite.empty() ? kStartUpCheck : command.prerequisite);
      }
    }
  }
  std::vector<std::string> all = folders.prerequisites;
  for (const auto& folder : folders.common) AddOnce(all, folder);
  std::vector<Finding> findings;
  const MediumFiles files = machinesLacking.keys.empty() ? MediumFiles() : ReadMediumFiles(medium);
  for (const auto& path : machinesLacking.keys) {
    const auto& machines = machinesLacking.texts.at(path);
    const auto& owners = ownersLacking.texts.at(path);
    // Setup looks below each prerequisites and common folder; a file name it takes from
    // a folder's listing comes from the prerequisites folder alone.
    const std::string rest = path.substr(FolderOf(path, all).size());
    std::vector<std::string> places;
    for (const auto& folder : IsFolder(path) ? folders.prerequisites : all) AddOnce(places, folder + rest);
    std::string message, fix;
    if (IsFolder(path)) {
      message = "setup found no installer in " + Joined(places) + ", so " + Joined(owners) + " starts the folder " +
                path + " on " + Joined(machines) + ": the installation fails there";
      fix = "put the installer (an .exe) into " + OneOf(places) +
            ": setup takes its name from the first .exe there, and a copy in the common folder alone is never found";
    } else {
      message = "the medium lacks " + path + ", which " + Joined(owners) + " runs on " + Joined(machines) +
                ": the installation fails there";
      fix = places.size() > 1 ? "put the file at one of " + OneOf(places) : "put the file at " + path;
    }
    const auto lookalikes = Lookalikes(files, path, places);
    if (!lookalikes.empty()) fix += "; did you mean " + OneOf(lookalikes) + "?";
    // The finding is about the first prerequisite that needs the file.
    auto owner = std::find_if(owners.begin(), owners.end(), [](const std::string& o) { return o != kStartUpCheck; });
    findings.push_back({Severity::Error, "missing-installer", path, 0, owner == owners.end() ? "" : *owner, message, fix});
  }
  return findings;
}
