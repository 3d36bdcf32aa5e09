// Fields of ruvuvara.xml as setup reads them: an element's text is the text of all its
// descendants, trimmed; of a repeated field the last one counts.
#pragma once

#include <string>

#include <pugixml.hpp>

std::string TextOf(const pugi::xml_node& element);
// The last child element `name` of `parent`; an empty node when there is none.
pugi::xml_node LastChild(const pugi::xml_node& parent, const char* name);
// TextOf(LastChild(parent, name)).
std::string ChildText(const pugi::xml_node& parent, const char* name);
