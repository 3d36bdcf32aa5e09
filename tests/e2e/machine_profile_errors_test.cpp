// The Linux programs started with a machine profile that cannot be loaded: each prints
// the reason, ends with exit code 2 before anything runs, and leaves no host folder of
// a simulated machine behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MachineProfileErrors, EachProgramReportsTheReasonEndsWithTwoAndLeavesNoHostFolder) {
  struct Program {
    const char* name;
    const char* path;
  } const programs[] = {{"setup", RUVUVARA_SETUP_PROGRAM}, {"linkwait", RUVUVARA_LINKWAIT_PROGRAM}};
  struct Case {
    const char* fixture;
    const char* reason;
  } const cases[] = {
      {"drive_letter_empty.json", "a drive letter is one letter A to Z"},
      {"drives_not_an_object.json", "drives must be a JSON object"},
      {"file_below_a_file.json", "cannot create the folder of C:\\a\\b"},
      {"drive_on_a_file.json", "which is not a folder"},
      {"file_name_too_long.json", "File name too long"},
      {"not_json.json", "parse error"},
  };
  const fs::path work = fs::temp_directory_path() / ("profile-errors-" + std::to_string(::getpid()));
  const fs::path temp = work / "tmp";
  fs::create_directories(temp);
  for (const auto& program : programs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " with " + c.fixture);
      const fs::path errors = work / "stderr.txt";
      // TMPDIR is where the machine would make its host folder.
      std::string run = "TMPDIR='" + temp.string() + "' RUVUVARA_MACHINE='" RUVUVARA_BAD_PROFILES "/" +
                        c.fixture + "' '" + program.path + "' /s 2>'" + errors.string() + "'";
      int status = std::system(run.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
      std::string message = ReadText(errors);
      EXPECT_EQ(message.rfind(std::string(program.name) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
    }
  }
  fs::remove_all(work);
}

}  // namespace
