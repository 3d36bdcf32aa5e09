// A simulated machine for one test, installed as the operating-system port for the
// test's lifetime, serving setup's string table.
#pragma once

#include <string>
#include <vector>

#include "os/platform.h"
#include "os/sim/machine.h"
#include "os/sim/text.h"
#include "string_table_data.h"

// A program that ends with this exit code.
inline os::sim::Program Exiting(std::uint32_t exitCode) {
  os::sim::Program program;
  program.exitCode = exitCode;
  return program;
}

// The journal's entries of one kind ("processStart", "messageBox", ...), in order.
inline std::vector<nlohmann::json> JournalEvents(const os::sim::Machine& m, const std::string& kind) {
  std::vector<nlohmann::json> found;
  for (const auto& entry : m.Journal()) {
    if (entry["event"] == kind) found.push_back(entry);
  }
  return found;
}

// The command lines of the programs that setup tried to start, in order.
inline std::vector<os::Text> StartedCommandLines(const os::sim::Machine& m) {
  std::vector<os::Text> lines;
  for (const auto& entry : JournalEvents(m, "processStart")) lines.push_back(os::sim::FromUtf8(entry["commandLine"]));
  return lines;
}

// Every message box shown, as [text, caption, style].
inline std::vector<nlohmann::json> ShownBoxes(const os::sim::Machine& m) {
  std::vector<nlohmann::json> boxes;
  for (const auto& entry : JournalEvents(m, "messageBox")) boxes.push_back({entry["text"], entry["caption"], entry["style"]});
  return boxes;
}

class TestMachine : public os::sim::Machine {
 public:
  TestMachine() : guard_(*this) { WithStringTable(SetupStringTable()); }

  // An installer file: a program (ending with `program`) when its name ends in ".exe",
  // any other file (a package, a script, an update) as a plain file, which Windows
  // would refuse to start itself.
  TestMachine& WithInstaller(const os::Text& path, const os::sim::Program& program = {}) {
    bool exe = path.size() >= 4 && os::sim::Lower(path.substr(path.size() - 4)) == L".exe";
    if (exe) {
      WithProgram(path, program);
    } else {
      WithFile(path);
    }
    return *this;
  }

  // The setup log's lines of its steps: its text without the run's story (origin
  // RunStory) and its closing line (origin ExitInstance), which tests of their own pin.
  os::Text ReadStepLog(const os::Text& path) {
    os::Text text = ReadUtf16Text(path), kept;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find(L"\r\n", at);
      end = end == os::Text::npos ? text.size() : end + 2;
      os::Text line = text.substr(at, end - at);
      if (line.find(L": (RunStory) ") == os::Text::npos && line.find(L": (ExitInstance) ") == os::Text::npos) kept += line;
      at = end;
    }
    return kept;
  }

  // A UTF-16LE file's text after its byte-order mark; empty when it cannot be read.
  os::Text ReadUtf16Text(const os::Text& path) {
    auto bytes = Files().ReadAll(path);
    os::Text text;
    if (!bytes) return text;
    for (std::size_t i = 2; i + 1 < bytes->size(); i += 2) {
      text += static_cast<wchar_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
    }
    return text;
  }

 private:
  os::ScopedPlatform guard_;
};
