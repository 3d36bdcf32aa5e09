/*
 * Reads product settings from the xml configuration file, looking for the file anew on each call;
 * without it the display name falls back to empty text and both folders to the setup directory.
 */
#include "prereqlib/generic/media_settings.h"

#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/file_helpers.h"

namespace {

os::Text XmlSettingOr(const wchar_t* key, const os::Text& fallback) {
  os::Text xml = GetXmlConfigPath();
  return ConfigFileExists(xml) ? ReadXmlSetting(xml, key) : fallback;
}

}  // namespace

os::Text XmlProductDisplayName() { return XmlSettingOr(setting::kDisplayName, L""); }
os::Text XmlPrerequisitesFolder() { return XmlSettingOr(setting::kPrerequisiteRelativePath, GetSetupDirectory()); }
os::Text XmlCommonFolder() { return XmlSettingOr(setting::kCommonFolderRelativePath, GetSetupDirectory()); }
