// The machine-profile loader with profiles that users get wrong: every mistake is a
// ProfileError that names the reason, and the host folder of the half-built machine
// is gone afterwards.
#include "os/sim/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBadProfiles = fs::path(RUVUVARA_SOURCE_DIR) / "tests" / "fixtures" / "bad-profiles";

// Points the host's temporary folder, where every machine makes its own folder, at a
// private folder for the test's lifetime, so that whatever stays behind can be seen.
class PrivateTempFolder {
 public:
  PrivateTempFolder() : folder_(fs::temp_directory_path() / ("profile-test-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~PrivateTempFolder() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }
  const fs::path& Path() const { return folder_; }

 private:
  fs::path folder_;
  std::optional<std::string> previous_;
};

std::string ReasonOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const os::sim::ProfileError& e) {
    return e.what();
  }
  return "(loaded)";
}

TEST(SimProfileErrors, TheFixturesAreRefusedWithTheirReasonAndLeaveNoHostFolder) {
  struct Case {
    const char* fixture;
    std::string reason;
  } const cases[] = {
      {"drive_letter_empty.json", "a drive letter is one letter A to Z, not \"\""},
      {"drives_not_an_object.json", "drives must be a JSON object"},
      {"file_below_a_file.json", "cannot create the folder of C:\\a\\b: Not a directory"},
      {"drive_on_a_file.json", "drive D: maps to " + (kBadProfiles / "drive_on_a_file.json").string() +
                                   ", which is not a folder"},
      {"file_name_too_long.json", "File name too long"},
      {"not_json.json", "parse error"},
      {"missing.json", "cannot read machine profile"},
  };
  PrivateTempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string reason = ReasonOf([&] { os::sim::LoadProfile(kBadProfiles / c.fixture); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(temp.Left(), std::vector<std::string>{});
  }
}

TEST(SimProfileErrors, MembersOfTheWrongKindAreRefusedWithTheirReason) {
  struct Case {
    const char* profile;
    const char* reason;
  } const cases[] = {
      {R"([])", "a machine profile is a JSON object"},
      {R"({"registry": {}})", "registry must be a JSON array"},
      {R"({"files": []})", "files must be a JSON object"},
      {R"({"drives": {"CD": "x"}})", "a drive letter is one letter A to Z, not \"CD\""},
      {R"({"drives": {"1": "x"}})", "a drive letter is one letter A to Z, not \"1\""},
      {R"({"shares": {"server": "x"}})", "a share is named \\\\server\\share, not \"server\""},
      {R"({"programs": {"a.exe": {"events": {}}}})", "events must be a JSON array"},
      {R"({"files": {"C:\\a": "text"}})", "malformed machine profile"},
  };
  PrivateTempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    std::string reason =
        ReasonOf([&] { os::sim::MachineFromJson(nlohmann::json::parse(c.profile), temp.Path() / "base"); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(temp.Left(), std::vector<std::string>{});
  }
}

TEST(SimProfileErrors, AMachineThatLoadedTakesItsHostFolderAlongWhenItGoes) {
  PrivateTempFolder temp;
  {
    auto machine = os::sim::MachineFromJson(nlohmann::json::parse(R"({"files": {"C:\\a\\b.txt": {}}})"), temp.Path());
    EXPECT_EQ(temp.Left().size(), 1u);
  }
  EXPECT_EQ(temp.Left(), std::vector<std::string>{});
}

// The life of a Linux program: whatever ends it, the machine's host folder is gone
// before it ends, and the exit code tells how it ended.
TEST(SimProfileErrors, AProgramRunEndsWithItsCodeAndLeavesNoHostFolderWhateverEndsIt) {
  struct Case {
    const char* what;
    const char* profile;  // the fixture in RUVUVARA_MACHINE; none: a default machine
    std::function<int(os::sim::Machine&)> run;
    int exitCode;
  } const cases[] = {
      {"a run that returns", nullptr, [](os::sim::Machine&) { return 5; }, 5},
      {"the simulated ExitProcess", nullptr, [](os::sim::Machine& m) -> int { m.Processes().ExitProcess(7); }, 7},
      {"an exception out of the run", nullptr,
       [](os::sim::Machine&) -> int { throw std::runtime_error("no luck"); }, 3},
      {"a profile that cannot be loaded", "drives_not_an_object.json", [](os::sim::Machine&) { return 0; }, 2},
  };
  PrivateTempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.profile) {
      ::setenv("RUVUVARA_MACHINE", (kBadProfiles / c.profile).c_str(), 1);
    } else {
      ::unsetenv("RUVUVARA_MACHINE");
    }
    char name[] = "program";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(os::sim::RunOnSimulatedMachine("program", 1, argv, c.run), c.exitCode);
    EXPECT_EQ(temp.Left(), std::vector<std::string>{});
  }
  ::unsetenv("RUVUVARA_MACHINE");
}

}  // namespace

namespace {

// The Linux program's own command line is what a Windows program that starts it would
// write: every argument comes back whole from the splitting, a trailing backslash and
// an inner quote included.
TEST(SimCommandLine, ArgumentsAreQuotedByTheRulesTheSplittingUndoes) {
  ::unsetenv("RUVUVARA_MACHINE");
  ::unsetenv("RUVUVARA_JOURNAL");
  std::vector<std::string> arguments = {"setup", "/s", "INSTALLDIR=C:\\Program Files\\My App2\\", "LOG=1",
                                        "say \"hi\"", "", "C:\\plain\\"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  auto machine = os::sim::MachineFromEnvironment(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(machine->commandLine, L"\"C:\\Media\\Setup.exe\" /s \"INSTALLDIR=C:\\Program Files\\My App2\\\\\" LOG=1 "
                                  L"\"say \\\"hi\\\"\" \"\" C:\\plain\\");
}

}  // namespace
