// The setup that the dry runs start is the one beside medium-check, found through the link
// to its own program; without that link there is no setup to start, and no other folder
// (the current one, the medium's) is tried.
#include "dry_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
