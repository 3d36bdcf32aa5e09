// Prerequisites defined in XML that an installer hands over in a property.
#pragma once

#include "prereqlib/lists/prerequisite_lists.h"

// One generic prerequisite per "//Prerequisite" element of `xmlText` (anywhere in the
// text, with or without an enclosing Prerequisites element), in document order. Each
// record is read as the configuration file's are, except that Option, DisplayInList and
// HideFromUser stay empty; an element without child nodes defines nothing. Text that is
// not well-formed, or whose DTD the parser refuses, yields an empty list.
XmlPrerequisiteList ReadXmlPrerequisiteDefinitions(const os::Text& xmlText);
