// The command line of setup: the silent switch, the skip parameter, and everything
// re-joined for the product installer.
#pragma once

#include "framework/app_framework.h"

class CMyCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParameter(const wchar_t* param, bool isSwitch, bool isLast) override;

  os::Text m_strExtraArguments;  // every parameter, each piece beginning with a blank
  bool m_bInteractive = true;    // false once /s or /S (or -s) was seen
  bool m_bSkipPrerequisitesCheck = false;  // SKIP_PREREQUISITES_CHECK=1 was seen
  // /norestart (any case): whoever started setup decides when Windows restarts; it is
  // still handed on to the product installer like every other parameter.
  bool m_bNoRestart = false;
};
