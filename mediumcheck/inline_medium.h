// For the checker's unit tests: a medium whose files are given as text, written into a
// fresh folder that goes again with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

class InlineMedium {
 public:
  // `files`: each file's name in the medium's top folder, and its bytes.
  explicit InlineMedium(const std::map<std::string, std::string>& files) {
    static int count = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("inline-medium-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const auto& [name, content] : files) std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  ~InlineMedium() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  InlineMedium(const InlineMedium&) = delete;
  InlineMedium& operator=(const InlineMedium&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};
