// Fields of ruvuvara.xml as setup reads them: an element's text is the text of all its
// descendants, trimmed; of a repeated field the last one counts; a list group's entries
// are its child nodes other than white space, up to the list's capacity.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

// `text` (UTF-8) parsed as setup's parser sees it: comments, instructions and a document
// type declaration kept as nodes.
pugi::xml_parse_result ParseXmlText(pugi::xml_document& doc, const std::string& text);

// The 1-based line of `offset` in `text`, as XML ends lines (a line feed, a carriage
// return and line feed, or a carriage return alone); 0 for a negative offset.
int LineAt(const std::string& text, std::ptrdiff_t offset);

// Empty for an empty node.
std::string TextOf(const pugi::xml_node& element);
// The last child element `name` of `parent`; an empty node when there is none.
pugi::xml_node LastChild(const pugi::xml_node& parent, const char* name);
// TextOf(LastChild(parent, name)).
std::string ChildText(const pugi::xml_node& parent, const char* name);
// The product's setting `name` (the last //Prerequisites//Product//name); an empty node
// when there is none.
pugi::xml_node ProductSetting(const pugi::xml_document& doc, const std::string& name);

// The nodes setup counts in a list group: every child node but white-space text.
std::vector<pugi::xml_node> ListNodes(const pugi::xml_node& group);
// Calls `read(node, place)` for each entry setup reads from a list group: its first
// `capacity` nodes, up to the first that is not an element with `firstField` when a
// first field is named. Places count from 1.
template <typename Read>
void ForEachReadEntry(const pugi::xml_node& group, std::size_t capacity, const char* firstField, Read read) {
  std::size_t place = 0;
  for (const auto& node : ListNodes(group)) {
    if (++place > capacity) break;
    if (firstField && (node.type() != pugi::node_element || ChildText(node, firstField).empty())) break;
    read(node, place);
  }
}
