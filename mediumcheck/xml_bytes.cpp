#include "xml_bytes.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>

#include "medium_text.h"
#include "os/sim/text.h"

namespace {

std::string Iconv(const std::string& bytes, const char* to, const char* from, std::size_t* badOffset) {
  iconv_t convert = iconv_open(to, from);
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    if (badOffset) *badOffset = 0;
    return {};
  }
  std::string in = bytes;
  std::string out(bytes.size() * 4 + 16, '\0');
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  bool ok = iconv(convert, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!ok) {
    if (badOffset) *badOffset = static_cast<std::size_t>(inAt - in.data());
    return {};
  }
  out.resize(out.size() - outLeft);
  return out;
}

// The encoding named in an XML declaration at the very start of `text` (ASCII), lower
// case; empty when there is none.
std::string DeclaredEncoding(const std::string& text) {
  if (text.rfind("<?xml", 0) != 0) return {};
  std::size_t end = text.find("?>");
  std::string declaration = text.substr(0, end == std::string::npos ? std::min<std::size_t>(text.size(), 200) : end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string::npos) return {};
  std::size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string::npos) return {};
  return Lowered(declaration.substr(at + 1, close - at - 1));
}

}  // namespace

std::size_t FirstInvalidUtf8(const std::string& bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t more = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
    } else if (c >= 0x80) {
      return i;
    }
    if (more > n - i - 1) return i;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
    }
    i += more + 1;
  }
  return std::string::npos;
}

std::string Windows1252ToUtf8(const std::string& bytes) {
  os::Text text;
  for (char b : bytes) text += os::sim::FromWindows1252(static_cast<unsigned char>(b));
  return os::sim::ToUtf8(text);
}

namespace {

// The bytes' form, mark and declared set, and what is wrong with them, with the place
// of the first bad byte.
XmlBytes ExamineXmlBytes(const std::string& bytes) {
  XmlBytes result;
  auto b = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  if (b(0) == 0xFF && b(1) == 0xFE) {
    result.form = XmlBytes::Form::Utf16Le, result.byteOrderMark = bytes.substr(0, 2);
    result.text = Utf16LeToUtf8(bytes.substr(2));
    return result;
  }
  if (b(0) == 0xFE && b(1) == 0xFF) {
    result.form = XmlBytes::Form::Utf16Be, result.byteOrderMark = bytes.substr(0, 2);
    result.text = Utf16BeToUtf8(bytes.substr(2));
    return result;
  }
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    // The mark decides, whatever the declaration says.
    result.byteOrderMark = bytes.substr(0, 3);
    result.text = bytes.substr(3);
    std::size_t bad = FirstInvalidUtf8(result.text);
    if (bad != std::string::npos) result.problem = "utf-8", result.badOffset = bad + 3;
    return result;
  }
  // UTF-16 without a mark shows in its first character, '<' beside a zero byte.
  if (b(0) == '<' && b(1) == 0) {
    result.form = XmlBytes::Form::Utf16Le;
    result.text = Utf16LeToUtf8(bytes);
    return result;
  }
  if (b(0) == 0 && b(1) == '<') {
    result.form = XmlBytes::Form::Utf16Be;
    result.text = Utf16BeToUtf8(bytes);
    return result;
  }
  const std::string encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || encoding == "utf-8") {
    result.text = bytes;
    std::size_t bad = FirstInvalidUtf8(bytes);
    if (bad != std::string::npos) result.problem = "utf-8", result.badOffset = bad;
    return result;
  }
  result.form = XmlBytes::Form::Declared;
  result.declared = encoding;
  if (encoding.rfind("utf-16", 0) == 0 || encoding == "unicode") {
    result.text = bytes;
    result.problem = encoding;  // declared two-byte, written in single bytes
    return result;
  }
  if (encoding == "windows-1252") {
    result.text = Windows1252ToUtf8(bytes);
    return result;
  }
  std::size_t bad = 0;
  result.text = Iconv(bytes, "UTF-8", encoding.c_str(), &bad);
  if (result.text.empty() && !bytes.empty()) {
    result.text = bytes;
    result.problem = encoding;
    result.badOffset = bad;
  }
  return result;
}

}  // namespace

XmlBytes DecodeXmlBytes(const std::string& bytes) {
  XmlBytes result = ExamineXmlBytes(bytes);
  if (!result.problem.empty()) return result;
  if (auto text = os::sim::XmlFileText(bytes)) {
    result.text = *text;
  } else {
    result.parserRefuses = true;
    result.problem = result.declared.empty() ? "the file's encoding" : result.declared;
  }
  return result;
}

std::string EncodeXmlText(const std::string& text, const XmlBytes& like) {
  switch (like.form) {
    case XmlBytes::Form::Utf8:
      return like.byteOrderMark + text;
    case XmlBytes::Form::Utf16Le:
    case XmlBytes::Form::Utf16Be: {
      std::string out = like.byteOrderMark;
      for (wchar_t c : os::sim::FromUtf8(text)) {
        auto put = [&](char16_t unit) {
          char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
          if (like.form == XmlBytes::Form::Utf16Le) {
            out += low, out += high;
          } else {
            out += high, out += low;
          }
        };
        auto code = static_cast<std::uint32_t>(c);
        if (code >= 0x10000) {
          code -= 0x10000;
          put(static_cast<char16_t>(0xD800 + (code >> 10)));
          put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
          put(static_cast<char16_t>(code));
        }
      }
      return out;
    }
    case XmlBytes::Form::Declared:
      return Iconv(text, like.declared.c_str(), "UTF-8", nullptr);
  }
  return text;
}
