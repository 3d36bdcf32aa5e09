// The list of Windows versions a product may be installed on, from ruvuvara.xml.
#pragma once

// True when ruvuvara.xml has no usable list, or when any of its entries matches the
// running Windows.
bool IsOperatingSystemSupported();
