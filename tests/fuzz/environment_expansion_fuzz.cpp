// %NAME% expansion of file paths: the input is lines, the text to expand first, then
// NAME=value entries put into the environment. A text without "%" stays as it is, and
// a name that is not set expands to nothing.
#include "fuzz_support.h"
#include "os/platform.h"
#include "os/sim/text.h"
#include "prereqlib/generic/search_mechanisms.h"

namespace {
const os::Text kUnset = L"RUVUVARA_FUZZ_UNSET";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedFuzzMachine();
  const std::vector<os::Text> lines = InputLines(data, size);
  std::vector<os::Text> names;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find(L'=', 1);
    if (equals == os::Text::npos || os::sim::EqualsIgnoreCase(lines[i].substr(0, equals), kUnset)) continue;
    names.push_back(lines[i].substr(0, equals));
    os::Processes().SetEnvironmentVariable(names.back(), lines[i].substr(equals + 1));
  }
  const os::Text& text = lines[0];
  const os::Text expanded = ExpandEnvironmentNames(text);
  if (text.find(L'%') == os::Text::npos) FUZZ_CHECK(expanded == text, Narrow(text) + " -> " + Narrow(expanded));
  FUZZ_CHECK(ExpandEnvironmentNames(L"%" + kUnset + L"%" + text) == expanded, Narrow(text));
  for (const auto& name : names) os::Processes().SetEnvironmentVariable(name, std::nullopt);
  return 0;
}
