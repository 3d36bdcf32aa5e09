/*
 * Compares the size the file system reports with a limit chosen by extension, so a file is judged
 * without being opened. FindOversizedConfiguration applies this to the ini and xml file that
 * ConfigurationFile picks, and passes over one that is absent.
 */
#include "config_size.h"

#include "config_findings.h"
#include "medium_text.h"
#include "prereqlib/lists/prerequisite_lists.h"

namespace fs = std::filesystem;

namespace {

// Every extension but .ini, in any case, gets the xml limit.
std::uintmax_t LimitOf(const fs::path& file) {
  return Lowered(file.extension().string()) == ".ini" ? IniFileLimit() : kXmlFileLimit;
}

}  // namespace

std::uintmax_t IniFileLimit() { return std::uintmax_t(32) * kPrerequisitesSectionCapacity; }

bool TooLargeToRead(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // A size that cannot be had counts as not too large, and so does one exactly at the limit.
  return !ec && size > LimitOf(file);
}

std::vector<Finding> FindOversizedConfiguration(const fs::path& medium) {
  std::vector<Finding> findings;
  for (const char* extension : {"ini", "xml"}) {
    const fs::path file = ConfigurationFile(medium, extension);
    if (file.empty() || !TooLargeToRead(file)) continue;
    std::error_code ec;
    findings.push_back({Severity::Error, "configuration-too-large", file.filename().string(), 0, "",
                        "the file has " + std::to_string(fs::file_size(file, ec)) + " bytes, more than the " +
                            std::to_string(LimitOf(file)) +
                            " that medium-check reads (far more than setup can use): it is not read, and no dry run "
                            "is made",
                        "write the file anew: a medium's configuration file is some kilobytes"});
  }
  return findings;
}
