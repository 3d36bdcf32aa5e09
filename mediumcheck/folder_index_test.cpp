// The folder index finds each medium path as the walk of PathIgnoringCase finds it.
#include "folder_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "config_findings.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderIndex, FindsEachPathAsTheWalkIgnoringCaseFindsIt) {
  const fs::path root = fs::temp_directory_path() / ("folder-index-test-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Prereqs" / "Net");
  std::ofstream(root / "Prereqs" / "Net" / "NDP48.exe") << "x";
  std::ofstream(root / "Setup.msi") << "x";
  fs::create_directory_symlink(root / "Prereqs", root / "linked");
  struct Case {
    const char* path;
    fs::path found;  // empty: missing
  } cases[] = {
      {"setup.MSI", root / "Setup.msi"},
      {"prereqs\\net\\ndp48.exe", root / "Prereqs" / "Net" / "NDP48.exe"},
      {"Prereqs/Net/NDP48.exe", root / "Prereqs" / "Net" / "NDP48.exe"},
      {".\\Prereqs\\.\\Net\\\\NDP48.exe", root / "Prereqs" / "Net" / "NDP48.exe"},
      {"Prereqs\\Net\\..\\..\\Setup.msi", root / "Setup.msi"},
      {"Prereqs\\Absent\\..\\Net\\NDP48.exe", {}},
      {"Setup.msi\\..\\Setup.msi", root / "Setup.msi"},
      {"Setup.msi\\inside", {}},
      {"..\\Setup.msi", {}},
      {"linked\\Net\\NDP48.exe", root / "linked" / "Net" / "NDP48.exe"},
      {"Prereqs\\Net", root / "Prereqs" / "Net"},
      {"Prereqs\\Net\\", root / "Prereqs" / "Net"},
      {"", root},
      {"NDP48.exe", {}},
      {"Prereqs\\up\\Setup.msi", root / "Prereqs" / "up" / "Setup.msi"},  // round the loop
      {"Prereqs\\up\\Prereqs\\up\\linked\\Net", root / "Prereqs" / "up" / "Prereqs" / "up" / "linked" / "Net"},
  };
  // First a tree without a loop of links (read whole), then with one (a path the index
  // lacks is walked for).
  for (bool looped : {false, true}) {
    SCOPED_TRACE(looped ? "with a loop of links" : "without a loop");
    if (looped) fs::create_directory_symlink("..", root / "Prereqs" / "up");
    const FolderIndex index(root);
    for (const auto& c : cases) {
      if (!looped && std::string(c.path).find("up") != std::string::npos) continue;
      SCOPED_TRACE(c.path);
      EXPECT_EQ(index.Find(c.path), c.found);
      EXPECT_EQ(index.Find(c.path), PathIgnoringCase(root, c.path));
    }
  }
  fs::remove(root / "Prereqs" / "up");
  // Two folders whose names differ only in case: the one the folder lists first is
  // taken, whichever that is.
  fs::create_directories(root / "Case");
  fs::create_directories(root / "CASE");
  std::ofstream(root / "CASE" / "only-here.msi") << "x";
  const FolderIndex twins(root);
  for (const char* path : {"case", "case\\only-here.msi"}) EXPECT_EQ(twins.Find(path), PathIgnoringCase(root, path)) << path;
  fs::remove_all(root);
}

}  // namespace
