// Factories of the area objects that Win32Platform owns (internal to os/win32).
#pragma once

#include <memory>

#include "os/platform.h"

namespace os::win32 {

std::unique_ptr<IRegistry> MakeRegistry();
std::unique_ptr<IFileSystem> MakeFileSystem();
std::unique_ptr<IProcesses> MakeProcesses();
std::unique_ptr<ISystem> MakeSystem();
std::unique_ptr<IInstaller> MakeInstaller();
std::unique_ptr<IUserInterface> MakeUserInterface();
std::unique_ptr<IXml> MakeXml();
std::unique_ptr<IIniReader> MakeIniReader();
std::unique_ptr<IAccessTokens> MakeAccessTokens();

}  // namespace os::win32
