// The ini reader and everything setup reads from ruvuvara.ini: the input is the file.
// GetString and GetSection must stay within their buffers; the product settings and the
// [Prerequisites] list are read as setup reads them, and the built-in prerequisites
// named there are asked whether they are installed.
#include <algorithm>

#include "fuzz_support.h"
#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/lists/prerequisite_lists.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"

namespace {

const os::Text kIni = L"C:\\Media\\ruvuvara.ini";

const wchar_t* const kSettings[] = {
    setting::kInstallationPath,      setting::kDisplayName,
    setting::kSleepTime,             setting::kPrerequisiteRelativePath,
    setting::kSystemRestorePointRequired, setting::kCommonFolderRelativePath,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScopedFuzzMachine m;
  m->WithFile(kIni, std::string(reinterpret_cast<const char*>(data), size));

  for (std::uint32_t capacity : {1u, 5u, 1024u}) {
    for (const wchar_t* section : {L"Product", L"Prerequisites", L""}) {
      auto lines = os::Ini().GetSection(kIni, section, capacity * 4);
      std::size_t used = 0;
      for (const auto& line : lines) used += line.size() + 1;
      FUZZ_CHECK(used + 1 <= capacity * 4 || lines.empty(), "section " + Narrow(section));
      // Every read parses the whole file again: the first few keys are enough.
      lines.resize(std::min<std::size_t>(lines.size(), 8));
      for (const auto& line : lines) {
        const os::Text key = line.substr(0, line.find(L'='));
        const os::Text value = os::Ini().GetString(kIni, section, key, L"  default  ", capacity);
        FUZZ_CHECK(value.size() < capacity, Narrow(key) + " = " + Narrow(value));
      }
    }
  }
  for (const wchar_t* key : kSettings) {
    try {
      ReadIniSetting(kIni, key);
      ReadIniProductSetting(kIni, key);
    } catch (const CDescriptiveException&) {
    }
  }
  PrerequisiteLists lists;
  try {
    LoadIniPrerequisites(lists);
  } catch (const CDescriptiveException&) {
  }
  std::vector<CPrerequisiteInfo> missing;
  try {
    CollectMissingPrerequisites(lists, missing);
  } catch (const CDescriptiveException&) {
  }
  return 0;
}
