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

#include "os/platform.h"
#include "os/sim/machine.h"

namespace {

namespace fs = std::filesystem;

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
