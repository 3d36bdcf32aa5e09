// What the fuzz targets share: the input as text and as lines, the simulated machine
// they run on, and the check that turns a broken property into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/sim/machine.h"

// The input read as UTF-8; what is no UTF-8 still becomes some character, so that
// every input reaches the code under test.
os::Text InputText(const std::uint8_t* data, std::size_t size);
// The input text cut at its line feeds (one more line than line feeds).
std::vector<os::Text> InputLines(const std::uint8_t* data, std::size_t size);

// A simulated machine installed as the port: Windows 7 SP1 x64, a 32-bit process, setup
// at C:\Media\Setup.exe with setup's string table.
// - SharedFuzzMachine: one for the whole run, for targets that leave nothing on it.
// - ScopedFuzzMachine: a fresh one for one input, for targets that write files and
//   journal entries; everything of the input goes with it, so that the fuzzer's leak
//   check sees as many frees as allocations.
os::sim::Machine& SharedFuzzMachine();
class ScopedFuzzMachine {
 public:
  ScopedFuzzMachine();
  ~ScopedFuzzMachine();
  ScopedFuzzMachine(const ScopedFuzzMachine&) = delete;
  ScopedFuzzMachine& operator=(const ScopedFuzzMachine&) = delete;
  os::sim::Machine* operator->() { return &machine_; }

 private:
  os::sim::Machine machine_;
};

// Reports a broken property with the text that shows it and ends the program, which
// the fuzzer records as a finding (and the corpus replay as a failed test).
[[noreturn]] void PropertyBroken(const char* property, const std::string& detail);
#define FUZZ_CHECK(condition, detail) \
  do {                                \
    if (!(condition)) PropertyBroken(#condition, (detail)); \
  } while (false)

// UTF-8 of a text, for the reports.
std::string Narrow(const os::Text& text);
