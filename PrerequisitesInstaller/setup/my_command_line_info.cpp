#include "my_command_line_info.h"

#include "framework/command_line_split.h"
#include "prereqlib/platform/text_format.h"

namespace {

// One parameter as the product installer's command line carries it, so that splitting
// that line again gives exactly the parameter the user gave: unchanged when it needs no
// quotes; NAME=value with only the value in quotes when the name needs none (the form
// in which installers take their properties); else the whole parameter in quotes.
os::Text JoinedParameter(const os::Text& parameter) {
  if (!NeedsQuotes(parameter)) return parameter;
  std::size_t equals = parameter.find(L'=');
  if (equals != os::Text::npos && equals > 0 && !NeedsQuotes(parameter.substr(0, equals))) {
    return parameter.substr(0, equals + 1) + QuoteParameter(parameter.substr(equals + 1));
  }
  return QuoteParameter(parameter);
}

}  // namespace

void CMyCommandLineInfo::ParseParameter(const wchar_t* param, bool isSwitch, bool /*isLast*/) {
  os::Text text = param;
  if (isSwitch) {
    // The switch character is written back as "/" whichever was typed.
    m_strExtraArguments += L" " + JoinedParameter(L"/" + text);
    if (text == L"s" || text == L"S") m_bInteractive = false;
    if (LowerCase(text) == L"norestart") m_bNoRestart = true;
    return;
  }
  if (text == L"SKIP_PREREQUISITES_CHECK=1") m_bSkipPrerequisitesCheck = true;
  m_strExtraArguments += L" " + JoinedParameter(text);
}
