// The list of Windows versions a product may be installed on, from ruvuvara.xml.
#pragma once

#include <vector>

#include "os/types.h"

// True when ruvuvara.xml has no usable list, or when any of its entries matches the
// running Windows.
bool IsOperatingSystemSupported();

// The child elements of an OperatingSystem entry that the list's reader reads.
std::vector<os::Text> ProductOperatingSystemFieldNames();
