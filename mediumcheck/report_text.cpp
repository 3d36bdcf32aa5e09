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

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                           : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                                                           : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string VisibleText(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    if (c == '\n' || c == '\r' || c == '\t') {
      shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else if (c < 0x20 || c == 0x7f || length == 0) {
      shown += Escape("\\x%02x", c);
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      shown += Escape("\\u%04x", static_cast<unsigned char>(text[at + 1]));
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
  for (char c : VisibleText(text)) {
    if (std::strchr("\\`*_[]<>&|~#!", c) != nullptr) marked += '\\';
    marked += c;
  }
  return marked;
}
