#include "xml_definitions.h"

#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/generic_product.h"

XmlPrerequisiteList ReadXmlPrerequisiteDefinitions(const os::Text& xmlText) {
  XmlPrerequisiteList list;
  ComScope com;
  if (!com.Ok()) return list;
  for (const auto& element : SelectXmlNodes(xmlText, L"//Prerequisite")) {
    CXmlPrerequisiteInfo record;
    if (!ReadXmlPrerequisiteRecord(*element, record)) continue;
    record.Option = {};
    record.DisplayInList.clear();
    record.HideFromUser.clear();
    list.push_back(CreateXmlPrerequisite(std::move(record)));
  }
  return list;
}
