#include "os/win32/win32_platform.h"

#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Win32Platform::Win32Platform()
    : registry_(MakeRegistry()),
      files_(MakeFileSystem()),
      processes_(MakeProcesses()),
      system_(MakeSystem()),
      installer_(MakeInstaller()),
      installerSession_(MakeInstallerSession()),
      userInterface_(MakeUserInterface()),
      xml_(MakeXml()),
      ini_(MakeIniReader()),
      tokens_(MakeAccessTokens()),
      network_(MakeNetworkStatus()),
      console_(MakeConsole()),
      services_(MakeServices()),
      eventLog_(MakeEventLog()) {}

Win32Platform::~Win32Platform() = default;

IRegistry& Win32Platform::Registry() { return *registry_; }
IFileSystem& Win32Platform::Files() { return *files_; }
IProcesses& Win32Platform::Processes() { return *processes_; }
ISystem& Win32Platform::System() { return *system_; }
IInstaller& Win32Platform::Installer() { return *installer_; }
IInstallerSession& Win32Platform::InstallerSession() { return *installerSession_; }
IUserInterface& Win32Platform::UserInterface() { return *userInterface_; }
IXml& Win32Platform::Xml() { return *xml_; }
IIniReader& Win32Platform::Ini() { return *ini_; }
IAccessTokens& Win32Platform::Tokens() { return *tokens_; }
INetworkStatus& Win32Platform::Network() { return *network_; }
IConsole& Win32Platform::Console() { return *console_; }
IServices& Win32Platform::Services() { return *services_; }
IEventLog& Win32Platform::EventLog() { return *eventLog_; }

void RestrictDllSearch() {
  // Both functions are looked up because older releases lack them (SetDefaultDllDirectories
  // before Windows 8 without update KB2533623, SetDllDirectoryW before XP SP1).
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCWSTR);
  if (auto setDefault = GetKernel32Proc<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
    setDefault(kSearchSystem32);
  }
  if (auto setDirectory = GetKernel32Proc<SetDllDirectoryFn>("SetDllDirectoryW")) {
    setDirectory(L"");
  }
}

}  // namespace os::win32
