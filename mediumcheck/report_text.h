// Texts of the medium (names, paths, messages, log lines: anything a medium's files or
// its runs gave) as the text and Markdown reports write them, so that none of them acts
// on a terminal or makes markup of its own.
#pragma once

#include <string>

// Control characters as visible escapes: \n, \r, \t, \xHH for the other C0 controls,
// DEL and each byte that is no UTF-8 (RFC 3629: no overlong form, no surrogate, nothing
// above U+10FFFF), \uHHHH for C1 controls (U+0080 to U+009F), the controls of text
// direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line
// and paragraph separators (U+2028, U+2029). Other characters, the backslash among
// them, stay as they are.
std::string VisibleText(const std::string& text);

// VisibleText with a backslash before each character that Markdown reads as markup
// (\ ` * _ [ ] < > & | ~ # !) and before the ':' of "://" and the '.' of "www." (GitHub
// makes links of bare URLs), so the text shows as it is wherever it stands.
std::string MarkdownText(const std::string& text);
