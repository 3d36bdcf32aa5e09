// The setup that the dry runs start is the one beside medium-check, found through the link
// to its own program; without that link there is no setup to start, and no other folder
// (the current one, the medium's) is tried.
#include "dry_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SetupBesideProgram, IsBesideTheLinksTargetOrNothing) {
  const fs::path folder = fs::temp_directory_path() / ("setup-beside-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::create_symlink("/opt/tools/medium-check", folder / "absolute");
  fs::create_symlink("medium-check", folder / "relative");
  const struct {
    const char* name;
    fs::path program;
    fs::path setup;
  } cases[] = {
      {"a link to the program", folder / "absolute", "/opt/tools/setup"},
      {"a link that cannot be read", folder / "missing", ""},
      {"a link whose target gives no folder", folder / "relative", ""},
      {"a plain file, no link", "/etc/passwd", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SetupBesideProgram(c.program), c.setup) << c.name;
  fs::remove_all(folder);
}

}  // namespace

namespace {

// Folder links inside a medium are followed, so that each folder shows at each of its
// places; links that reach folders many times over (each folder linked twice from the
// one before: 2^depth paths) would make an endless mirror, and stop at the limit.
TEST(MirrorMedium, FollowsFolderLinksUpToTheLimitOfFilesAndFolders) {
  const fs::path medium = fs::temp_directory_path() / ("mirror-limit-" + std::to_string(getpid()));
  fs::remove_all(medium);
  const int depth = 10;
  for (int level = 0; level <= depth; ++level) {
    const fs::path folder = medium / ("L" + std::to_string(level));
    fs::create_directories(folder);
    std::ofstream(folder / "file.txt") << level;
    if (level < depth) {
      fs::create_directory_symlink("../L" + std::to_string(level + 1), folder / "a");
      fs::create_directory_symlink("../L" + std::to_string(level + 1), folder / "b");
    }
  }
  const fs::path work = fs::temp_directory_path() / ("mirror-limit-work-" + std::to_string(getpid()));
  const struct {
    const char* name;
    std::size_t limit;
    bool fits;
  } cases[] = {{"a few links", 100, false}, {"every path within the limit", 10000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work);
    if (c.fits) {
      MirrorMedium(medium, work / "C", work, c.limit);
      EXPECT_TRUE(fs::is_regular_file(work / "C" / "L0" / "a" / "b" / "a" / "file.txt"));
      EXPECT_TRUE(fs::is_regular_file(work / "C" / "L3" / "file.txt"));
    } else {
      EXPECT_THROW(MirrorMedium(medium, work / "C", work, c.limit), std::runtime_error);
    }
  }
  fs::remove_all(work);
  fs::remove_all(medium);
}

}  // namespace
