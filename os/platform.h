// The operating-system port: one object per machine gives every area. The program's
// entry point installs the implementation once; tests install a simulated machine
// through ScopedPlatform, which puts the previous one back.
#pragma once

#include "os/files.h"
#include "os/ini.h"
#include "os/installer.h"
#include "os/processes.h"
#include "os/registry.h"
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
  virtual IUserInterface& UserInterface() = 0;
  virtual IXml& Xml() = 0;
  virtual IIniReader& Ini() = 0;
  virtual IAccessTokens& Tokens() = 0;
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
inline IUserInterface& UserInterface() { return Current().UserInterface(); }
inline IXml& Xml() { return Current().Xml(); }
inline IIniReader& Ini() { return Current().Ini(); }
inline IAccessTokens& Tokens() { return Current().Tokens(); }

}  // namespace os
