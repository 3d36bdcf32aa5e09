/*
 * Turns raw fuzzer bytes into text and lines, installs a simulated machine of one common shape as
 * the port, and aborts the process when a property fails.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "os/platform.h"
#include "os/sim/text.h"
#include "string_table_data.h"

os::Text InputText(const std::uint8_t* data, std::size_t size) {
  return os::sim::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
}

std::vector<os::Text> InputLines(const std::uint8_t* data, std::size_t size) {
  const os::Text text = InputText(data, size);
  std::vector<os::Text> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(L'\n', start)) != os::Text::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // The rest after the last line feed, even when empty: "a\n" gives "a" and "", and empty input
  // gives one empty line, so lines[0] exists.
  lines.push_back(text.substr(start));
  return lines;
}

namespace {

void Shape(os::sim::Machine& machine) {
  machine.WithArchitecture(os::kArchitectureAmd64, false);
  machine.WithStringTable(SetupStringTable());
}

}  // namespace

os::sim::Machine& SharedFuzzMachine() {
  // Installed on the first call only; a later os::Install is not undone here.
  static os::sim::Machine* const machine = [] {
    auto* made = new os::sim::Machine();  // lives as long as the process
    Shape(*made);
    os::Install(made);
    return made;
  }();
  return *machine;
}

ScopedFuzzMachine::ScopedFuzzMachine() {
  Shape(machine_);
  os::Install(&machine_);
}

// Runs before machine_ is destroyed, so the port does not keep a dangling pointer.
ScopedFuzzMachine::~ScopedFuzzMachine() { os::Install(nullptr); }

void PropertyBroken(const char* property, const std::string& detail) {
  std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.c_str());
  std::abort();
}

std::string Narrow(const os::Text& text) { return os::sim::ToUtf8(text); }
