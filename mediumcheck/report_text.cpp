#include "report_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string Escape(const char* form, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, form, value);
  return buffer;
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there: the forms of
// RFC 3629 only, so no overlong form, no UTF-16 surrogate and nothing above U+10FFFF.
// `code` is the code point of the sequence.
std::size_t Utf8Length(const std::string& text, std::size_t at, unsigned& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  code = lead;
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The second byte's range that the lead allows; the other continuation bytes are 80..BF.
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  return length;
}

// Characters that a terminal or a browser shows as something else than themselves: the
// C1 controls, the marks and embeddings that reorder text of either direction (a name
// could show as another), and the line and paragraph separators that break a line.
bool ShownAsEscape(unsigned code) {
  return (code >= 0x80 && code < 0xA0) || code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// A URL's "://" or a "www." that GitHub's Markdown would make a link of: the character
// at `at` gets a backslash, as the autolinks are recognised on the unescaped text only.
bool StartsAutolink(const std::string& text, std::size_t at) {
  if (text[at] == ':') return text.compare(at + 1, 2, "//") == 0;
  if (text[at] != '.' || at < 3) return false;
  for (std::size_t i = at - 3; i < at; ++i) {
    if (text[i] != 'w' && text[i] != 'W') return false;
  }
  return true;
}

}  // namespace

std::string VisibleText(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    unsigned code = 0;
    const std::size_t length = Utf8Length(text, at, code);
    if (c == '\n' || c == '\r' || c == '\t') {
      shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else if (c < 0x20 || c == 0x7f || length == 0) {
      shown += Escape("\\x%02x", c);
    } else if (ShownAsEscape(code)) {
      shown += Escape("\\u%04x", code);
    } else {
      shown.append(text, at, length);
      at += length;
      continue;
    }
    at += std::max<std::size_t>(length, 1);
  }
  return shown;
}

std::string MarkdownText(const std::string& text) {
  std::string marked;
  const std::string visible = VisibleText(text);
  for (std::size_t at = 0; at < visible.size(); ++at) {
    if (std::strchr("\\`*_[]<>&|~#!", visible[at]) != nullptr || StartsAutolink(visible, at)) marked += '\\';
    marked += visible[at];
  }
  return marked;
}
