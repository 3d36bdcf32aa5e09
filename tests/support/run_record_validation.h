// Validation of setup's run records against docs/run-record.schema.json, by the JSON
// Schema validator of Python (scripts/install-deps installs it).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The validator's complaints about the records at `paths`, one line each; empty when
// every record is valid.
inline std::string RunRecordSchemaErrors(const std::vector<std::filesystem::path>& paths) {
  std::string command = "'" RUVUVARA_PYTHON "' '" RUVUVARA_SOURCE_DIR "/tests/support/validate_json_schema.py' '"
                        RUVUVARA_SOURCE_DIR "/docs/run-record.schema.json'";
  for (const auto& path : paths) command += " '" + path.string() + "'";
  command += " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (::pclose(pipe) != 0 && output.empty()) output = "the validator failed without saying why";
  } else {
    output = "the validator could not be started";
  }
  return output;
}
