#include "my_command_line_info.h"

void CMyCommandLineInfo::ParseParameter(const wchar_t* param, bool isSwitch, bool /*isLast*/) {
  os::Text text = param;
  if (isSwitch) {
    // The switch character is written back as "/" whichever was typed.
    m_strExtraArguments += L" /" + text;
    if (text == L"s" || text == L"S") m_bInteractive = false;
    return;
  }
  if (text == L"SKIP_PREREQUISITES_CHECK=1") m_bSkipPrerequisitesCheck = true;
  // NAME=value with a blank inside the value goes on with the value quoted, so the
  // product installer gets it as one parameter.
  std::size_t equals = text.find(L'=');
  if (equals != os::Text::npos && equals > 0) {
    os::Text value = text.substr(equals + 1);
    std::size_t blank = value.find(L' ', 1);
    if (blank != os::Text::npos) {
      m_strExtraArguments += L" " + text.substr(0, equals) + L"=\"" + value + L"\"";
      return;
    }
  }
  m_strExtraArguments += L" " + text;
}
