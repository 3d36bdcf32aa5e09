// medium-check's reading of a medium's configuration files: the input holds an ini file
// and an xml file, split at the first NUL byte (no NUL: the xml file alone). Every
// finding must name its file and say what happens and how to mend it.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config_findings.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Medium() {
  static const fs::path folder = fs::temp_directory_path() / ("medium-files-fuzz-" + std::to_string(getpid()));
  return folder;
}

void Write(const fs::path& file, const char* data, std::size_t size) {
  std::ofstream(file, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* split = static_cast<const char*>(std::memchr(bytes, '\0', size));
  fs::remove_all(Medium());
  fs::create_directories(Medium());
  if (split != nullptr) {
    Write(Medium() / "ruvuvara.ini", bytes, static_cast<std::size_t>(split - bytes));
    Write(Medium() / "ruvuvara.xml", split + 1, size - static_cast<std::size_t>(split - bytes) - 1);
  } else {
    Write(Medium() / "ruvuvara.xml", bytes, size);
  }
  for (const Finding& finding : FindConfigurationProblems(Medium())) {
    FUZZ_CHECK(!finding.code.empty() && !finding.message.empty() && !finding.fix.empty(), finding.code);
    FUZZ_CHECK(finding.line >= 0, finding.code);
  }
  MediumFolders(Medium());
  fs::remove_all(Medium());
  return 0;
}
