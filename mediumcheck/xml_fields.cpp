#include "xml_fields.h"

#include "medium_text.h"

std::string TextOf(const pugi::xml_node& element) {
  std::string text;
  for (const auto& node : element.select_nodes(".//text()")) text += node.node().value();
  return Trimmed(text);
}

pugi::xml_node LastChild(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node last;
  for (const auto& child : parent.children(name)) last = child;
  return last;
}

std::string ChildText(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node last = LastChild(parent, name);
  return last ? TextOf(last) : std::string();
}
