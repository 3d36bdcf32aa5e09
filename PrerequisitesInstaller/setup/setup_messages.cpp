#include "setup_messages.h"

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/run_observer.h"

os::Text GetProductDisplayName() {
  os::Text name;
  os::Text ini = GetIniConfigPath();
  if (ConfigFileExists(ini)) name = ReadIniSetting(ini, setting::kDisplayName);
  os::Text xml = GetXmlConfigPath();
  if (ConfigFileExists(xml)) name = ReadXmlSetting(xml, setting::kDisplayName);
  return name;
}

void ShowSetupMessage(const os::Text& text, bool interactive) {
  if (!interactive) return;
  ObserveWaiting();
  os::UserInterface().MessageBox(text, GetProductDisplayName(), os::kMbOk);
}
