#include "xml_fields.h"

#include <algorithm>

#include "medium_text.h"

pugi::xml_parse_result ParseXmlText(pugi::xml_document& doc, const std::string& text) {
  return doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_doctype,
                         pugi::encoding_utf8);
}

int LineAt(const std::string& text, std::ptrdiff_t offset) {
  if (offset < 0) return 0;
  const std::size_t end = std::min(static_cast<std::size_t>(offset), text.size());
  int line = 1;
  for (std::size_t at = 0; at < end; ++at) {
    // A line feed, a carriage return and line feed, or a carriage return alone.
    if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) ++line;
  }
  return line;
}

std::string TextOf(const pugi::xml_node& element) {
  if (!element) return {};
  std::string text;
  for (const auto& node : element.select_nodes(".//text()")) text += node.node().value();
  return Trimmed(text);
}

pugi::xml_node LastChild(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node last;
  for (const auto& child : parent.children(name)) last = child;
  return last;
}

std::string ChildText(const pugi::xml_node& parent, const char* name) { return TextOf(LastChild(parent, name)); }

pugi::xml_node ProductSetting(const pugi::xml_document& doc, const std::string& name) {
  auto found = doc.select_nodes(("//Prerequisites//Product//" + name).c_str());
  return found.empty() ? pugi::xml_node() : found[found.size() - 1].node();
}

std::vector<pugi::xml_node> ListNodes(const pugi::xml_node& group) {
  std::vector<pugi::xml_node> nodes;
  for (const auto& child : group.children()) {
    if (child.type() == pugi::node_pcdata && Trimmed(child.value()).empty()) continue;
    if (child.type() == pugi::node_element || child.type() == pugi::node_comment ||
        child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata || child.type() == pugi::node_pi) {
      nodes.push_back(child);
    }
  }
  return nodes;
}
