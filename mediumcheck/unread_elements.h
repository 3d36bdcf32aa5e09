// What setup never reads of ruvuvara.xml, found with the element names setup's own xml
// readers read: a file whose //Prerequisites selects nothing (another root name or case,
// or a namespace), and each element no reader reads, with the nearest name that setup
// does read in its place.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "check_results.h"

// False, after its finding, when setup reads nothing from the file at all.
bool FindUnreadElements(const pugi::xml_document& doc, const std::string& text, const std::string& file,
                        std::vector<Finding>& findings);
