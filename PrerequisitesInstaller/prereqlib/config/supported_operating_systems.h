// The list of Windows versions a product may be installed on, from ruvuvara.xml.
#pragma once

#include <cstddef>
#include <vector>

#include "os/types.h"

// How many OperatingSystem entries of the product's list are read; the rest are not.
inline constexpr std::size_t kProductOperatingSystemCapacity = 20;

// True when ruvuvara.xml has no usable list, or when any of its entries matches the
// running Windows.
bool IsOperatingSystemSupported();

// The child elements of an OperatingSystem entry that the list's reader reads.
std::vector<os::Text> ProductOperatingSystemFieldNames();
