// The two configuration files beside the program and the ways of reading them. Every
// read opens and parses its file again, unless a ConfigFileCache (config_file_cache.h)
// keeps the last parse of an unchanged xml file.
#pragma once

#include <memory>
#include <vector>

#include "os/xml.h"

// The names of the configuration files that setup tries beside itself, in that order,
// for its program's file name (no folder) and an extension (".ini", ".xml"): ruvuvara
// with the extension, then the program's name without its own extension, with it
// ({"ruvuvara.ini", "Install.ini"} for "Install.exe" and ".ini").
std::vector<os::Text> ConfigFileCandidates(const os::Text& programName, const os::Text& extension);
// The first of ConfigFileCandidates that is a file beside the program, else the first
// ("ruvuvara.ini", "ruvuvara.xml") when the program itself cannot be found, else the
// second.
os::Text GetIniConfigPath();
os::Text GetXmlConfigPath();
// A configuration file exists when its attributes can be read and it is no folder.
bool ConfigFileExists(const os::Text& path);

// The element names in the XPaths that the xml readers select: settings under
// //Prerequisites//Product, prerequisites at //Prerequisites//Prerequisite, the product's
// systems at //Prerequisites/SupportedOperatingSystems/OperatingSystem.
namespace xml_element {
inline constexpr wchar_t kRoot[] = L"Prerequisites";
inline constexpr wchar_t kProduct[] = L"Product";
inline constexpr wchar_t kPrerequisite[] = L"Prerequisite";
inline constexpr wchar_t kSupportedOperatingSystems[] = L"SupportedOperatingSystems";
inline constexpr wchar_t kOperatingSystem[] = L"OperatingSystem";
}  // namespace xml_element

// [Product] key of the ini file; raises "File not found <path>" when it is missing.
os::Text ReadIniProductSetting(const os::Text& iniPath, const os::Text& key);
// Text of the last element //Prerequisites//Product//<key>; `defaultValue` when none
// matches; "" when the file cannot be parsed.
os::Text ReadXmlProductSetting(const os::Text& xmlPath, const os::Text& key, const os::Text& defaultValue = L"");

// An xml file's text as the readers share it with the cache, so that they hold no copy
// of their own.
using XmlText = std::shared_ptr<const os::Text>;

std::unique_ptr<os::IXmlDocument> CreateXmlDocument();
// Parses the file and gives its XML text (`text` stays as it was unless the file
// parsed); a malformed file shows the format message and answers false.
bool LoadXmlFile(const os::Text& path, XmlText& text);
bool LoadXmlFile(const os::Text& path, os::Text& text);
// Whether a load found an xml file that is not well-formed (the format message was
// given) since the last ForgetXmlFormatProblems.
bool XmlFormatProblemSeen();
void ForgetXmlFormatProblems();
// The file's XML text within its own component-system scope; "" (never null) when
// anything failed.
XmlText ReadSharedXmlFileText(const os::Text& path);
os::Text ReadXmlFileText(const os::Text& path);

// The nodes of `xpath` in the XML text; empty when anything fails. The component system
// must be initialised.
std::vector<std::unique_ptr<os::IXmlNode>> SelectXmlNodes(const os::Text& xmlText, const os::Text& xpath);
// The same over a file's text, whose parse the cache keeps with the file's.
std::vector<std::unique_ptr<os::IXmlNode>> SelectXmlNodes(const XmlText& xmlText, const os::Text& xpath);

// Cuts `text` at every `separator`; 0 and no segments when it has none, else the
// number of segments.
std::size_t SplitText(const os::Text& separator, const os::Text& text, std::vector<os::Text>& segments);
// Backslash + "n" of configuration texts become line feeds, each segment ending in one.
os::Text ExpandNewlines(const os::Text& text);

// Initialises the XML component system for the calling thread for the scope's lifetime.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};
