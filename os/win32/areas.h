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
std::unique_ptr<IInstallerSession> MakeInstallerSession();
std::unique_ptr<IUserInterface> MakeUserInterface();
std::unique_ptr<IXml> MakeXml();
std::unique_ptr<IIniReader> MakeIniReader();
std::unique_ptr<IAccessTokens> MakeAccessTokens();
std::unique_ptr<INetworkStatus> MakeNetworkStatus();
std::unique_ptr<IConsole> MakeConsole();
std::unique_ptr<IServices> MakeServices();
std::unique_ptr<IEventLog> MakeEventLog();

// The process handle (a HANDLE) of a program that this port's Start began; null for
// any other object.
void* ProcessHandleOf(IRunningProcess& process);

}  // namespace os::win32
