// A dry run: the real setup program, run silently on a simulated machine that holds the
// medium, and what its run record and journal say it did (run_reader.h). Nothing here
// decides what setup would do; every figure is read from the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "check_results.h"
#include "machine_profiles.h"

struct DryRunSettings {
  std::filesystem::path medium;        // the medium folder on this host
  std::filesystem::path setupProgram;  // the Linux build of setup
  std::vector<std::string> arguments;  // setup's arguments after /s
};

// The Linux build of setup beside the program that the symbolic link `program` leads to
// (/proc/self/exe for medium-check itself); empty when the link cannot be read, for no
// other folder holds the setup that was built with the program.
std::filesystem::path SetupBesideProgram(const std::filesystem::path& program);

// Mirrors the medium's tree into `mirror` (leaving out `work`, where the mirror lies):
// folders are made, files hard-linked (symbolically linked across file systems), links
// out of the medium left out, and each link to a folder inside it followed, so that the
// folder shows at each of its places as on a copy of the medium. Raises
// std::runtime_error when that copy would hold more than `limit` files and folders
// (folder links can make a small medium reach an endless one), or when a signal came.
constexpr std::size_t kMirrorLimit = 200000;
void MirrorMedium(const std::filesystem::path& medium, const std::filesystem::path& mirror,
                  const std::filesystem::path& work, std::size_t limit = kMirrorLimit);

// Runs setup /s on `machine` with a mirror of the medium's folder tree (files are linked;
// those the machine's profile writes are copies, so the medium is never changed; links
// out of the medium are left out). Each command gets the medium paths (relative, with
// backslashes) that it names and the medium lacks. Raises Interrupted (run_interruption.h)
// when SIGINT or SIGTERM stopped the run, its processes ended and its folder removed.
MachineRun DryRun(const DryRunSettings& settings, const MachineProfile& machine);
