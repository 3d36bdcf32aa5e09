#include "prereqlib/config/supported_operating_systems.h"

#include "prereqlib/config/config_files.h"
#include "prereqlib/config/prerequisite_records.h"
#include "prereqlib/platform/version_compare.h"

namespace {

// Only major, minor and the condition decide; the name is read for the record alone.
const struct {
  const wchar_t* element;
  os::Text CXmlOperatingSystemInfo::*member;
} kEntryFields[] = {
    {L"Name", &CXmlOperatingSystemInfo::Name},
    {L"MajorVersion", &CXmlOperatingSystemInfo::MajorVersion},
    {L"MinorVersion", &CXmlOperatingSystemInfo::MinorVersion},
    {L"Condition", &CXmlOperatingSystemInfo::Condition},
};

void ReadEntry(os::IXmlNode& element, CXmlOperatingSystemInfo& entry) {
  for (const auto& child : element.Children()) {
    os::Text name = child->NodeName();
    for (const auto& field : kEntryFields) {
      if (name == field.element) entry.*field.member = child->NodeText();
    }
  }
}

}  // namespace

std::vector<os::Text> ProductOperatingSystemFieldNames() {
  std::vector<os::Text> names;
  for (const auto& field : kEntryFields) names.push_back(field.element);
  return names;
}

bool IsOperatingSystemSupported() {
  os::Text xmlPath = GetXmlConfigPath();
  if (!ConfigFileExists(xmlPath)) return true;
  XmlText text = ReadSharedXmlFileText(xmlPath);
  ComScope com;
  if (!com.Ok()) return true;
  auto elements = SelectXmlNodes(text, os::Text(L"//") + xml_element::kRoot + L"/" +
                                            xml_element::kSupportedOperatingSystems + L"/" +
                                            xml_element::kOperatingSystem);
  if (elements.empty()) return true;

  FixedList<CXmlOperatingSystemInfo, kProductOperatingSystemCapacity> list;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Entries beyond the list's capacity are not read.
    CXmlOperatingSystemInfo* entry = list.At(i);
    if (entry == nullptr) break;
    ReadEntry(*elements[i], *entry);
    if (CompareOsVersion(entry->MajorVersion, entry->MinorVersion, L"", L"", L"", L"", entry->Condition)) return true;
  }
  return false;
}
