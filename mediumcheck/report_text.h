// Texts of the medium (names, paths, messages, log lines: anything a medium's files or
// its runs gave) as the text and Markdown reports write them, so that none of them acts
// on a terminal or makes markup of its own.
#pragma once

#include <string>

// Control characters as visible escapes: \n, \r, \t, \xHH for the other C0 controls,
// DEL and bytes that are no UTF-8, \u00HH for C1 controls (U+0080 to U+009F). Other
// characters, the backslash among them, stay as they are.
std::string VisibleText(const std::string& text);

// VisibleText with a backslash before each character that Markdown reads as markup
// (\ ` * _ [ ] < > & | ~ # !), so the text shows as it is wherever it stands.
std::string MarkdownText(const std::string& text);
