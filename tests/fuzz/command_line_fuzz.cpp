// The command line of setup: the input is the whole command line (program name first).
// It is split with the Windows rule, every parameter goes through ParseParameter as
// the framework hands it over, and the re-joined text that the product installer gets
// must split again into exactly the parameters the user gave (a switch written with
// "/"), with every parameter that needed no quotes unchanged in it. After the silent
// switch becomes "/quiet" for the product, the parameters are still the same.
#include <algorithm>

#include "framework/command_line_split.h"
#include "fuzz_support.h"
#include "my_command_line_info.h"
#include "product_installation.h"

namespace {

std::string Show(const std::vector<os::Text>& parameters) {
  std::string shown;
  for (const auto& p : parameters) shown += "[" + Narrow(p) + "]";
  return shown;
}

std::vector<os::Text> ParametersOf(const os::Text& joined) {
  std::vector<os::Text> split = SplitCommandLine(L"p" + joined);
  split.erase(split.begin());
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::Text line = InputText(data, size);
  // A command line holds no NUL character.
  line.erase(std::remove(line.begin(), line.end(), L'\0'), line.end());
  std::vector<os::Text> given = SplitCommandLine(line);
  FUZZ_CHECK(!given.empty(), Narrow(line));

  CMyCommandLineInfo info;
  std::vector<os::Text> expected;
  for (std::size_t i = 1; i < given.size(); ++i) {
    const os::Text& parameter = given[i];
    const bool isSwitch = !parameter.empty() && (parameter[0] == L'/' || parameter[0] == L'-');
    info.ParseParameter(isSwitch ? parameter.c_str() + 1 : parameter.c_str(), isSwitch, i + 1 == given.size());
    expected.push_back(isSwitch ? L"/" + parameter.substr(1) : parameter);
  }
  const os::Text& joined = info.m_strExtraArguments;
  const std::vector<os::Text> again = ParametersOf(joined);
  FUZZ_CHECK(again == expected, "given " + Show(expected) + "\njoined " + Narrow(joined) + "\nsplit " + Show(again));
  for (const auto& parameter : expected) {
    if (NeedsQuotes(parameter)) continue;
    FUZZ_CHECK(joined.find(L" " + parameter) != os::Text::npos, Narrow(parameter) + " in " + Narrow(joined));
  }
  FUZZ_CHECK(info.m_bInteractive == (std::find_if(expected.begin(), expected.end(), [](const os::Text& p) {
                                       return p == L"/s" || p == L"/S";
                                     }) == expected.end()),
             Narrow(joined));

  std::vector<os::Text> forProduct = expected;
  for (auto& parameter : forProduct) {
    if (parameter == L"/s") parameter = L"/quiet";
  }
  const os::Text productArguments = ProductInstallerArguments(joined);
  FUZZ_CHECK(ParametersOf(productArguments) == forProduct,
             "joined " + Narrow(joined) + "\nfor the product " + Narrow(productArguments));
  return 0;
}
