// The resume command lines written into the Run key before a restart. The input is
// lines: setup's path, the temporary folder, the delay, and "s" for a silent run. For
// an .exe path that Windows can hold (no double quote, not ending in a backslash) and a
// plain delay, splitting the command gives back exactly the program and its
// arguments; any other input must still give a command.
#include <algorithm>
#include <cwctype>

#include "framework/command_line_split.h"
#include "fuzz_support.h"
#include "restart_resume.h"

namespace {

bool IsExe(const os::Text& path) {
  if (path.size() < 4) return false;
  os::Text extension = path.substr(path.size() - 4);
  for (auto& c : extension) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return extension == L".exe";
}

bool WindowsCanHold(const os::Text& path) {
  return !path.empty() && path.find_first_of(L"\"\n") == os::Text::npos && path.back() != L'\\';
}

std::string Show(const std::vector<os::Text>& parameters) {
  std::string shown;
  for (const auto& p : parameters) shown += "[" + Narrow(p) + "]";
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedFuzzMachine();
  std::vector<os::Text> lines = InputLines(data, size);
  lines.resize(std::max<std::size_t>(lines.size(), 4));
  const os::Text& exe = lines[0];
  const os::Text temp = lines[1].empty() || lines[1].back() != L'\\' ? lines[1] + L"\\" : lines[1];
  const os::Text& sleep = lines[2];
  const bool silent = lines[3] == L"s";

  const os::Text local = LocalResumeCommand(exe, silent);
  const os::Text network = NetworkResumeCommand(temp, exe, sleep, silent);
  FUZZ_CHECK(!local.empty() && !network.empty(), Narrow(exe));
  if (!IsExe(exe) || !WindowsCanHold(exe)) return 0;

  std::vector<os::Text> expected = {exe};
  if (silent) expected.push_back(L"/s");
  FUZZ_CHECK(SplitCommandLine(local) == expected, Narrow(local) + " splits into " + Show(SplitCommandLine(local)));

  if (!WindowsCanHold(temp.substr(0, temp.size() - 1)) || sleep.find_first_of(L"\"\\") != os::Text::npos) return 0;
  expected.insert(expected.begin(), temp + L"Linkwait.exe");
  expected.push_back(sleep);
  FUZZ_CHECK(SplitCommandLine(network) == expected,
             Narrow(network) + " splits into " + Show(SplitCommandLine(network)));
  return 0;
}
