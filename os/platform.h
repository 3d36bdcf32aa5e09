// The operating-system port: one object per machine gives every area. The program's
// entry point installs the implementation once; tests install a simulated machine
// through ScopedPlatform, which puts the previous one back.
#pragma once

#include "os/console.h"
#include "os/event_log.h"
#include "os/files.h"
#include "os/ini.h"
#include "os/installer.h"
#include "os/installer_session.h"
#include "os/network.h"
#include "os/processes.h"
#include "os/registry.h"
#include "os/services.h"
#include "os/system.h"
#include "os/tokens.h"
#include "os/user_interface.h"
#include "os/xml.h"

namespace os {

class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual IRegistry& Registry() = 0;
  virtual IFileSystem& Files() = 0;
  virtual IProcesses& Processes() = 0;
  virtual ISystem& System() = 0;
  virtual IInstaller& Installer() = 0;
  // The running installation of a custom action, by the handle the installer gave it.
  virtual IInstallerSession& InstallerSession() = 0;
  virtual IUserInterface& UserInterface() = 0;
  virtual IXml& Xml() = 0;
  virtual IIniReader& Ini() = 0;
  virtual IAccessTokens& Tokens() = 0;
  virtual INetworkStatus& Network() = 0;
  virtual IConsole& Console() = 0;
  virtual IServices& Services() = 0;
  virtual IEventLog& EventLog() = 0;
};

// The installed implementation; aborts when none is installed.
IPlatform& Current();
void Install(IPlatform* platform);

class ScopedPlatform {
 public:
  explicit ScopedPlatform(IPlatform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  IPlatform* previous_;
};

inline IRegistry& Registry() { return Current().Registry(); }
inline IFileSystem& Files() { return Current().Files(); }
inline IProcesses& Processes() { return Current().Processes(); }
inline ISystem& System() { return Current().System(); }
inline IInstaller& Installer() { return Current().Installer(); }
inline IInstallerSession& InstallerSession() { return Current().InstallerSession(); }
inline IUserInterface& UserInterface() { return Current().UserInterface(); }
inline IXml& Xml() { return Current().Xml(); }
inline IIniReader& Ini() { return Current().Ini(); }
inline IAccessTokens& Tokens() { return Current().Tokens(); }
inline INetworkStatus& Network() { return Current().Network(); }
inline IConsole& Console() { return Current().Console(); }
inline IServices& Services() { return Current().Services(); }
inline IEventLog& EventLog() { return Current().EventLog(); }

}  // namespace os
