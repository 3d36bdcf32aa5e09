// Text helpers of the simulated machine: UTF-8 for JSON and host paths, and the
// case-insensitive comparisons Windows applies to names.
#pragma once

#include <optional>
#include <string>

#include "os/types.h"

namespace os::sim {

std::string ToUtf8(const Text& text);
Text FromUtf8(const std::string& text);
Text Lower(Text text);
bool EqualsIgnoreCase(const Text& a, const Text& b);
bool StartsWithIgnoreCase(const Text& text, const Text& prefix);

// A byte of Windows-1252, the simulated machine's ANSI code page, as its character; the
// five bytes the code page leaves undefined keep their own value, as Windows converts them.
wchar_t FromWindows1252(unsigned char byte);
// The text of an initialization file's bytes as Windows' profile reader decodes them:
// UTF-16 (either byte order) after its byte-order mark, else the ANSI code page. A
// UTF-8 byte-order mark is no mark there: it reads as three characters of text.
Text IniFileText(const std::string& bytes);
// The text (UTF-8) of an xml file's bytes as the simulated machine's parser decodes
// them, MSXML's way: a byte-order mark decides, else UTF-16 recognised by its first
// characters, else the declared character set by a name the parser knows (UTF-8 when
// none is declared). nullopt when the parser refuses the bytes or the name.
std::optional<std::string> XmlFileText(const std::string& bytes);

}  // namespace os::sim
