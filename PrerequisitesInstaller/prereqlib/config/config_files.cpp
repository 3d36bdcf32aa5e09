/*
 * Finds the ini and xml configuration files beside the setup program and reads settings out of
 * them. An xml read goes through LoadXmlFile, which takes the file's serialised text from
 * LoadXmlFileOnce and reports malformed files; the text is then parsed again by ParseXmlTextOnce
 * and queried by XPath. Between the two steps only text is carried, so each may run in its own
 * ComScope. The text helpers at the end split strings and expand written line breaks.
 */
#include "prereqlib/config/config_files.h"

#include "os/platform.h"
#include "prereqlib/config/config_file_cache.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/run_notes.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;
constexpr std::size_t kMaxSeparators = 100;

constexpr wchar_t kConfigName[] = L"ruvuvara";

// The program's own name is looked up only when the first candidate is not there.
os::Text ConfigPath(const wchar_t* extension) {
  os::Text preferred = GetSetupDirectory() + kConfigName + extension;
  if (ConfigFileExists(preferred)) return preferred;
  auto found = os::Files().Find(os::Files().GetModuleFileName(kMaxPath));
  // With no entry for the running module the preferred path is returned although the file is
  // absent, so callers can get a path that does not exist.
  if (found.empty()) return preferred;
  return GetSetupDirectory() + ConfigFileCandidates(found.front().name, extension).back();
}

}  // namespace

ComScope::ComScope() : ok_(os::Xml().Initialize()) {}
ComScope::~ComScope() {
  // Only a successful Initialize is paired with Uninitialize, which keeps the calls balanced.
  if (ok_) os::Xml().Uninitialize();
}

std::vector<os::Text> ConfigFileCandidates(const os::Text& programName, const os::Text& extension) {
  // For Setup.exe and .ini this gives ruvuvara.ini, then Setup.ini. A name without a dot is kept
  // whole, as rfind then returns npos. ConfigPath relies on the program's own name being last.
  return {kConfigName + extension, programName.substr(0, programName.rfind(L'.')) + extension};
}

os::Text GetIniConfigPath() { return ConfigPath(L".ini"); }
os::Text GetXmlConfigPath() { return ConfigPath(L".xml"); }
bool ConfigFileExists(const os::Text& path) { return FileExists(path); }

os::Text ReadIniProductSetting(const os::Text& iniPath, const os::Text& key) {
  return ReadIniValue(iniPath, L"Product", key);
}

namespace {
// Stays set across later successful loads until ForgetXmlFormatProblems clears it.
bool g_xmlFormatProblems = false;
}  // namespace

bool XmlFormatProblemSeen() { return g_xmlFormatProblems; }
void ForgetXmlFormatProblems() { g_xmlFormatProblems = false; }

std::unique_ptr<os::IXmlDocument> CreateXmlDocument() { return os::Xml().CreateDocument(); }

// False means malformed only. A Failed load returns true and leaves `text` untouched, so callers
// must also test for a null text.
bool LoadXmlFile(const os::Text& path, XmlText& text) {
  XmlFileLoad load = LoadXmlFileOnce(path);
  switch (load.outcome) {
    case os::XmlLoad::Parsed:
      text = std::move(load.text);
      return true;
    case os::XmlLoad::Malformed:
      g_xmlFormatProblems = true;
      ShowNotice(path + L" is either not present or is not in the correct format. Place the correct " + path +
                     L" in the same directory as the exe for the Patch.",
                 L"DisplayName", os::kMbOk, L"LoadXmlFile");
      return false;
    case os::XmlLoad::Failed:
      break;
  }
  return true;
}

bool LoadXmlFile(const os::Text& path, os::Text& text) {
  XmlText shared;
  const bool loaded = LoadXmlFile(path, shared);
  if (shared) text = *shared;
  return loaded;
}

XmlText ReadSharedXmlFileText(const os::Text& path) {
  ComScope com;
  XmlText text;
  // Each failure becomes an empty text, never null, which lets ReadXmlFileText dereference the
  // result unchecked.
  if (!com.Ok() || !LoadXmlFile(path, text) || !text) return std::make_shared<const os::Text>();
  return text;
}

os::Text ReadXmlFileText(const os::Text& path) { return *ReadSharedXmlFileText(path); }

namespace {

std::vector<std::unique_ptr<os::IXmlNode>> SelectIn(os::IXmlDocument* document, const os::Text& xpath) {
  auto nodes = document ? document->SelectNodes(xpath) : std::nullopt;
  return nodes ? std::move(*nodes) : std::vector<std::unique_ptr<os::IXmlNode>>{};
}

}  // namespace

std::vector<std::unique_ptr<os::IXmlNode>> SelectXmlNodes(const os::Text& xmlText, const os::Text& xpath) {
  auto document = CreateXmlDocument();
  if (!document || document->LoadText(xmlText) != os::XmlLoad::Parsed) return {};
  return SelectIn(document.get(), xpath);
}

std::vector<std::unique_ptr<os::IXmlNode>> SelectXmlNodes(const XmlText& xmlText, const os::Text& xpath) {
  return SelectIn(ParseXmlTextOnce(xmlText).get(), xpath);
}

// A malformed file gives an empty string, while a Failed load leaves the text null, selects no
// nodes and so gives the default.
os::Text ReadXmlProductSetting(const os::Text& xmlPath, const os::Text& key, const os::Text& defaultValue) {
  XmlText text;
  {
    ComScope com;
    if (!com.Ok() || !LoadXmlFile(xmlPath, text)) return {};
  }
  ComScope com;
  if (!com.Ok()) return defaultValue;
  os::Text value = defaultValue;
  const os::Text path = os::Text(L"//") + xml_element::kRoot + L"//" + xml_element::kProduct + L"//" + key;
  // When several nodes match, the last one wins.
  for (const auto& node : SelectXmlNodes(text, path)) value = node->NodeText();
  return value;
}

// Returns 0 with no segments when the separator does not occur, otherwise the separators used plus
// one, at most 101.
std::size_t SplitText(const os::Text& separator, const os::Text& text, std::vector<os::Text>& segments) {
  segments.clear();
  if (separator.empty() || text.find(separator) == os::Text::npos) return 0;
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != os::Text::npos && segments.size() < kMaxSeparators;
       found = text.find(separator, start)) {
    segments.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  // Beyond the hundredth separator the rest stays whole in the last segment.
  segments.push_back(text.substr(start));
  return segments.size();
}

os::Text ExpandNewlines(const os::Text& text) {
  std::vector<os::Text> segments;
  if (SplitText(L"\\n", text, segments) == 0) return text;
  os::Text result;
  // Each segment gets a line break, the last included: a\nb written literally becomes two lines,
  // both ended, whereas text without the separator comes back unchanged.
  for (const auto& segment : segments) result += segment + L"\n";
  return result;
}
