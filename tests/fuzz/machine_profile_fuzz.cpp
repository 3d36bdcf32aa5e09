// The machine-profile loader: the input is a profile. It loads, or it is refused with a
// ProfileError; nothing else may come out of it, and no host folder of a machine may
// stay behind. Profiles that would map a drive or share outside the target's own
// scratch folder (absolute host paths, "..") are skipped: the loader creates those
// folders, and a fuzzer must not write over the host.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "os/sim/profile.h"
#include "os/sim/text.h"

namespace {

namespace fs = std::filesystem;

// A private scratch folder for the whole run; the machines make their own host folders
// in it too (TMPDIR), so that what stays behind after an input can be seen.
const fs::path& Scratch() {
  static const fs::path scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "ruvuvara-fuzz-profile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("TMPDIR", pattern.c_str(), 1);
    static struct Cleanup {
      fs::path folder;
      ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    } cleanup{pattern};
    return fs::path(pattern);
  }();
  return scratch;
}

bool StaysInside(const nlohmann::json& folders) {
  if (!folders.is_object()) return true;
  for (const auto& [name, folder] : folders.items()) {
    const nlohmann::json& path = folder.is_object() && folder.contains("folder") ? folder["folder"] : folder;
    if (!path.is_string()) continue;
    const fs::path host = path.get<std::string>();
    if (host.is_absolute()) return false;
    for (const auto& part : host) {
      if (part == "..") return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& scratch = Scratch();
  nlohmann::json profile = nlohmann::json::parse(data, data + size, nullptr, false, true);
  if (profile.is_discarded()) return 0;
  if (profile.is_object() && (!StaysInside(profile.value("drives", nlohmann::json())) ||
                              !StaysInside(profile.value("shares", nlohmann::json())))) {
    return 0;
  }
  // The profile's folder holds one file, so that a drive can be mapped onto a file.
  const fs::path base = scratch / "profile";
  fs::create_directories(base);
  std::ofstream(base / "file.txt") << "a file";
  try {
    auto machine = os::sim::MachineFromJson(profile, base);
    const nlohmann::json files = profile.value("files", nlohmann::json::object());
    for (const auto& [path, file] : files.items()) {
      machine->HostPath(os::sim::FromUtf8(path));
    }
  } catch (const os::sim::ProfileError&) {
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  FUZZ_CHECK(fs::is_empty(scratch), "a host folder stayed: " + fs::directory_iterator(scratch)->path().string());
  return 0;
}
