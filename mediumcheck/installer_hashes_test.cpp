// An installer is hashed while it is read, block by block, both by --write-hashes and by
// the simulated machine that a dry run's setup asks: a child process whose address space
// is capped below the file's size still gets its digest.
#include "installer_hashes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "inline_medium.h"
#include "os/platform.h"
#include "os/sim/machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --write-hashes refuses the configuration file setup reads when it is a symbolic link,
// whichever name setup reads it by, and only that file: a link of a name setup does not
// read is no reason to refuse.
TEST(WriteInstallerHashes, RefusesALinkOnlyWhereSetupReadsTheFile) {
  const std::string xml =
      "<Prerequisites><Prerequisite><Name>Tool</Name><Installers><Installer><Path>tool.msi</Path></Installer>"
      "</Installers></Prerequisite></Prerequisites>";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;  // of the top folder
    std::string link, target;                  // the link made in the top folder, and where it leads
    std::string refused;                       // the start of the error; "" when the file is written
    std::string written;                       // the file written when not refused
  } cases[] = {
      {"a renamed setup's own xml file as a link inside the medium",
       {{"Install.exe", ""}, {"tool.msi", "msi"}, {"Real.xml", xml}}, "Install.xml", "Real.xml",
       "Install.xml is a symbolic link", ""},
      {"a renamed setup's own xml file as a link out of the medium",
       {{"Install.exe", ""}, {"tool.msi", "msi"}}, "Install.xml", "/etc/passwd", "Install.xml is a symbolic link", ""},
      {"ruvuvara.xml as a link", {{"Setup.exe", ""}, {"tool.msi", "msi"}, {"Real.xml", xml}}, "ruvuvara.xml",
       "Real.xml", "ruvuvara.xml is a symbolic link", ""},
      {"a link named after Setup.exe where setup reads Install.xml",
       {{"Install.exe", ""}, {"tool.msi", "msi"}, {"Install.xml", xml}, {"Real.xml", xml}}, "Setup.xml",
       "Real.xml", "", "Install.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InlineMedium medium(c.files);
    fs::create_symlink(c.target, medium.Folder() / c.link);
    if (c.refused.empty()) {
      const WrittenHashes written = WriteInstallerHashes(medium.Folder());
      EXPECT_EQ(written.file, c.written);
      EXPECT_TRUE(written.changed);
    } else {
      try {
        WriteInstallerHashes(medium.Folder());
        ADD_FAILURE() << "not refused";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
      }
    }
    EXPECT_TRUE(fs::is_symlink(medium.Folder() / c.link));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(medium.Folder() / c.link, ec), c.target);
    if (c.files.count("Real.xml")) {
      EXPECT_EQ(ReadText(medium.Folder() / "Real.xml"), xml) << "the link's target is untouched";
    }
  }
}

// sha256 of 512 MiB of zero bytes.
constexpr char kZerosDigest[] = "9acca8e8c22201155389f65abbf6bc9723edc7384ead80503839f49dcc56d767";
constexpr std::uintmax_t kFileSize = std::uintmax_t(512) << 20;

// The address space the process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Runs `work` in a child whose address space may grow by less than the file's size;
// whether it returned true.
bool WithinCappedMemory(const std::function<bool()>& work) {
  pid_t child = fork();
  if (child == 0) {
    const rlim_t cap = AddressSpaceInUse() + (kFileSize / 4);
    rlimit limit{cap, cap};
    _exit(setrlimit(RLIMIT_AS, &limit) == 0 && work() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LargeInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(RUVUVARA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space cap";
#endif
    fs::create_directories(folder_);
    std::ofstream(file_, std::ios::binary).close();
    fs::resize_file(file_, kFileSize);  // sparse
  }
  void TearDown() override { fs::remove_all(folder_); }

  const fs::path folder_ = fs::temp_directory_path() / ("large-installer-" + std::to_string(getpid()));
  const fs::path file_ = folder_ / "big.exe";
};

TEST_F(LargeInstaller, WriteHashesDigestsItInBlocks) {
  EXPECT_TRUE(WithinCappedMemory([&] { return FileSha256(file_) == kZerosDigest; }));
}

TEST_F(LargeInstaller, TheSimulatedMachineDigestsItInBlocks) {
  os::sim::Machine machine;
  machine.WithDrive(L'D', folder_);
  os::ScopedPlatform installed(machine);
  EXPECT_TRUE(WithinCappedMemory([] {
    auto held = os::Files().HoldForReading(L"D:\\big.exe");
    if (!held) return false;
    auto digest = held->Sha256([] {});
    return digest && (*digest)[0] == 0x9a && (*digest)[31] == 0x67;
  }));
}

}  // namespace
