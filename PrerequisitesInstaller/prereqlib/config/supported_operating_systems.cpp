#include "prereqlib/config/supported_operating_systems.h"

#include "prereqlib/config/config_files.h"
#include "prereqlib/config/prerequisite_records.h"
#include "prereqlib/platform/version_compare.h"

namespace {

void ReadEntry(os::IXmlNode& element, CXmlOperatingSystemInfo& entry) {
  for (const auto& child : element.Children()) {
    os::Text name = child->NodeName();
    if (name == L"Name") entry.Name = child->NodeText();
    if (name == L"MajorVersion") entry.MajorVersion = child->NodeText();
    if (name == L"MinorVersion") entry.MinorVersion = child->NodeText();
    if (name == L"Condition") entry.Condition = child->NodeText();
  }
}

}  // namespace

bool IsOperatingSystemSupported() {
  os::Text xmlPath = GetXmlConfigPath();
  if (!ConfigFileExists(xmlPath)) return true;
  os::Text text = ReadXmlFileText(xmlPath);
  ComScope com;
  if (!com.Ok()) return true;
  auto elements = SelectXmlNodes(text, L"//Prerequisites/SupportedOperatingSystems/OperatingSystem");
  if (elements.empty()) return true;

  FixedList<CXmlOperatingSystemInfo, 20> list;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Entries beyond the list's capacity are not read.
    CXmlOperatingSystemInfo* entry = list.At(i);
    if (entry == nullptr) break;
    ReadEntry(*elements[i], *entry);
    // Only major, minor and the condition decide; the rest of the entry is ignored.
    if (CompareOsVersion(entry->MajorVersion, entry->MinorVersion, L"", L"", L"", L"", entry->Condition)) return true;
  }
  return false;
}
