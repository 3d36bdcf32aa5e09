// The real Windows implementation of the operating-system port. The program's entry
// point creates one Win32Platform, installs it with os::Install, and calls
// RestrictDllSearch before it loads any library.
#pragma once

#include <memory>

#include "os/platform.h"

namespace os::win32 {

class Win32Platform : public os::IPlatform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  IRegistry& Registry() override;
  IFileSystem& Files() override;
  IProcesses& Processes() override;
  ISystem& System() override;
  IInstaller& Installer() override;
  IInstallerSession& InstallerSession() override;
  IUserInterface& UserInterface() override;
  IXml& Xml() override;
  IIniReader& Ini() override;
  IAccessTokens& Tokens() override;
  INetworkStatus& Network() override;
  IConsole& Console() override;
  IServices& Services() override;
  IEventLog& EventLog() override;

 private:
  std::unique_ptr<IRegistry> registry_;
  std::unique_ptr<IFileSystem> files_;
  std::unique_ptr<IProcesses> processes_;
  std::unique_ptr<ISystem> system_;
  std::unique_ptr<IInstaller> installer_;
  std::unique_ptr<IInstallerSession> installerSession_;
  std::unique_ptr<IUserInterface> userInterface_;
  std::unique_ptr<IXml> xml_;
  std::unique_ptr<IIniReader> ini_;
  std::unique_ptr<IAccessTokens> tokens_;
  std::unique_ptr<INetworkStatus> network_;
  std::unique_ptr<IConsole> console_;
  std::unique_ptr<IServices> services_;
  std::unique_ptr<IEventLog> eventLog_;
};

// Removes the current folder from the DLL search path and, where Windows supports it,
// limits implicit loads to the system folder, so that no DLL planted beside the program
// or in the working folder is loaded.
void RestrictDllSearch();

}  // namespace os::win32
