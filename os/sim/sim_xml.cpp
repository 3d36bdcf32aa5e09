// XML on the simulated machine through pugixml, shaped to answer as MSXML 6 does with
// DTDs prohibited and white space not preserved:
// - a file is decoded as MSXML decodes it (byte-order mark, else the declared encoding,
//   by the registered names MSXML knows, decoded through the host's iconv; a name that
//   only the host knows, such as "latin1" or "cp1252", names no encoding);
// - an element in a default namespace is in that namespace, so an XPath name without a
//   prefix does not select it (only "*" does);
// - a document nested deeper than MSXML's element depth limit is refused as malformed,
//   so no walk over the tree below ever goes deeper than that limit;
// - the well-formedness rules pugixml lets through are checked on a raw parse: one root
//   element, no text outside it, defined entities and legal characters only, unique
//   attributes, no "<" in attribute values, no "--" in comments, no "]]>" in text,
//   declared namespace prefixes, a declaration only at the very start, and no document
//   type declaration at all;
// - white-space-only text is dropped from the tree, but where it stood is remembered,
//   since MSXML's text property puts one blank there;
// - comments, CDATA sections and processing instructions stay child nodes, and the
//   XML declaration is a processing instruction named "xml".
// Nodes share the loaded tree, so they stay valid after their document is reloaded or
// destroyed, as COM nodes do.
#include <iconv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata |
                                   pugi::parse_fragment;

using CodePoints = std::u32string;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = 0, end = text.size();
  while (first < end && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  while (end > first && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(first, end - first));
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// ---- Decoding -------------------------------------------------------------------------

std::optional<CodePoints> DecodeUtf8(std::string_view bytes) {
  CodePoints out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    char32_t c = 0, minimum = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      if (i >= bytes.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(bytes[i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    out += c;
  }
  return out;
}

// An odd last byte is no whole character; MSXML (as Wine has it) leaves it out.
std::optional<CodePoints> DecodeUtf16(std::string_view bytes, bool bigEndian) {
  bytes = bytes.substr(0, bytes.size() - bytes.size() % 2);
  CodePoints out;
  auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    out += c;
  }
  return out;
}

enum class SingleByte { Ascii, Latin1, Windows1252 };

std::optional<CodePoints> DecodeSingleByte(std::string_view bytes, SingleByte charset) {
  CodePoints out;
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80 && charset == SingleByte::Ascii) return std::nullopt;
    out += charset == SingleByte::Windows1252 ? static_cast<char32_t>(FromWindows1252(b)) : char32_t{b};
  }
  return out;
}

// An encoding name as XML allows it: a letter, then letters, digits, ".", "_" and "-".
// Anything else (a "//" suffix that iconv would read as an option) names no encoding.
bool IsEncodingName(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

// The character sets MSXML knows, by the names it knows them (lower case).
bool KnownToMsxml(const std::string& name) {
  static const std::unordered_set<std::string> kKnown = {
      "utf-8", "utf-16", "ucs-2", "ucs-4", "iso-10646-ucs-2", "iso-10646-ucs-4", "us-ascii",
      "iso-8859-1", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6", "iso-8859-7",
      "iso-8859-8", "iso-8859-9", "iso-8859-13", "iso-8859-15", "windows-1250", "windows-1251", "windows-1252",
      "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258",
      "shift_jis", "euc-jp", "iso-2022-jp", "gb2312", "big5", "euc-kr", "koi8-r"};
  return kKnown.count(name) > 0;
}

// Any other character set through iconv. The declaration that named it must read back
// as itself, which refuses an 8-bit file that declares UTF-16 or UTF-32, or a set in
// which "<?xml" is spelled differently.
std::optional<CodePoints> DecodeWithIconv(std::string_view bytes, const std::string& encoding) {
  if (!IsEncodingName(encoding)) return std::nullopt;
  iconv_t converter = iconv_open("UTF-32LE", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input(bytes);
  std::string output;
  char* in = input.data();
  std::size_t inLeft = input.size(), produced = 0;
  bool complete = false;
  for (;;) {
    // Most sets give at most one character per byte; the few that give more grow the room.
    output.resize(output.size() + input.size() * 4 + 16);
    char* out = output.data() + produced;
    std::size_t outLeft = output.size() - produced;
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    produced = output.size() - outLeft;
    if (converted || errno != E2BIG) {
      complete = converted && inLeft == 0;  // else a byte the set does not define, or a cut sequence
      break;
    }
  }
  iconv_close(converter);
  if (!complete) return std::nullopt;
  CodePoints text;
  for (std::size_t i = 0; i + 3 < produced; i += 4) {
    text += static_cast<char32_t>(static_cast<unsigned char>(output[i]) | static_cast<unsigned char>(output[i + 1]) << 8 |
                                  static_cast<unsigned char>(output[i + 2]) << 16 |
                                  static_cast<char32_t>(static_cast<unsigned char>(output[i + 3])) << 24);
  }
  if (text.compare(0, 5, U"<?xml") != 0) return std::nullopt;
  return text;
}

// The encoding named by a leading <?xml ... encoding="..."?>, in lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  std::string name(declaration.substr(at + 1, end - at - 1));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A file's characters: after a byte-order mark in its encoding, UTF-16 recognised by its
// first characters, else in the declared encoding (UTF-8 when none is declared).
std::optional<CodePoints> DecodeFile(std::string_view bytes) {
  auto startsWith = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  using namespace std::string_view_literals;
  if (startsWith("\xFF\xFE"sv)) return DecodeUtf16(bytes.substr(2), false);
  if (startsWith("\xFE\xFF"sv)) return DecodeUtf16(bytes.substr(2), true);
  if (startsWith("\xEF\xBB\xBF"sv)) return DecodeUtf8(bytes.substr(3));
  if (startsWith("<\0?\0"sv)) return DecodeUtf16(bytes, false);
  if (startsWith("\0<\0?"sv)) return DecodeUtf16(bytes, true);
  const std::string encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || encoding == "utf-8") return DecodeUtf8(bytes);
  if (encoding == "iso-8859-1") return DecodeSingleByte(bytes, SingleByte::Latin1);
  if (encoding == "windows-1252") return DecodeSingleByte(bytes, SingleByte::Windows1252);
  if (encoding == "us-ascii") return DecodeSingleByte(bytes, SingleByte::Ascii);
  if (!KnownToMsxml(encoding)) return std::nullopt;
  return DecodeWithIconv(bytes, encoding);
}

CodePoints TextCodePoints(const Text& text) {
  CodePoints out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    // Surrogate pairs appear only where wchar_t is 16 bits wide.
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    out += c;
  }
  return out;
}

// Code points as the port's wide text (surrogate pairs where wchar_t is 16 bits wide).
Text WideText(const CodePoints& text) {
  Text wide;
  for (char32_t c : text) {
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
  }
  return wide;
}

// UTF-8 for pugixml; nullopt when a character is not allowed in XML.
std::optional<std::string> CheckedUtf8(const CodePoints& text) {
  if (!std::all_of(text.begin(), text.end(), IsXmlChar)) return std::nullopt;
  return ToUtf8(WideText(text));
}

// ---- Well-formedness that pugixml does not check ---------------------------------------

// Every "&" starts one of the five predefined entities or a character reference to a
// legal character; with DTDs prohibited no other entity can be defined.
bool ValidReferences(std::string_view raw) {
  for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
    const std::size_t end = raw.find(';', at);
    if (end == std::string_view::npos) return false;
    const std::string_view name = raw.substr(at + 1, end - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    char32_t value = 0;
    for (char c : digits) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
      if (digit < 0) return false;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      if (value > 0x10FFFF) return false;
    }
    if (!IsXmlChar(value)) return false;
  }
  return true;
}

// A prefixed element or attribute name needs its prefix declared on itself or above.
bool NamespaceWellFormed(const char* qualifiedName, pugi::xml_node element, bool isAttribute) {
  const std::string_view name(qualifiedName);
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view prefix = name.substr(0, colon), local = name.substr(colon + 1);
  if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos) return false;
  if (prefix == "xml") return true;
  if (prefix == "xmlns") return isAttribute;
  const std::string declaration = "xmlns:" + std::string(prefix);
  for (pugi::xml_node scope = element; scope.type() == pugi::node_element; scope = scope.parent()) {
    if (pugi::xml_attribute declared = scope.attribute(declaration.c_str())) return *declared.value() != '\0';
  }
  return false;
}

// Checks a tree parsed without decoding references, so that their spelling can be seen.
bool NodeWellFormed(pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element: {
      if (!NamespaceWellFormed(node.name(), node, false)) return false;
      std::unordered_set<std::string_view> names;
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view value = attribute.value();
        if (!names.insert(attribute.name()).second || value.find('<') != std::string_view::npos ||
            !ValidReferences(value) || !NamespaceWellFormed(attribute.name(), node, true)) {
          return false;
        }
      }
      for (pugi::xml_node child : node.children()) {
        if (!NodeWellFormed(child)) return false;
      }
      return true;
    }
    case pugi::node_pcdata: {
      const std::string_view text = node.value();
      return ValidReferences(text) && text.find("]]>") == std::string_view::npos;
    }
    case pugi::node_comment: {
      const std::string_view text = node.value();
      return text.find("--") == std::string_view::npos && (text.empty() || text.back() != '-');
    }
    default:
      return true;
  }
}

// MSXML refuses a document whose elements nest deeper than this (the root element is
// at depth 1).
constexpr int kMaxElementDepth = 257;

// Whether no element lies deeper than the limit; pugixml's walker keeps its own stack,
// so this runs on any document.
bool NestingWithinLimit(pugi::xml_document& raw) {
  struct DepthCheck : pugi::xml_tree_walker {
    bool within = true;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element && depth() + 1 > kMaxElementDepth) within = false;
      return within;
    }
  } check;
  raw.traverse(check);
  return check.within;
}

bool DocumentWellFormed(const pugi::xml_document& raw) {
  int elements = 0;
  for (pugi::xml_node child : raw.children()) {
    switch (child.type()) {
      case pugi::node_element:
        ++elements;
        if (!NodeWellFormed(child)) return false;
        break;
      case pugi::node_pcdata:
        if (!IsBlankText(child.value())) return false;
        break;
      case pugi::node_declaration:
        if (child != raw.first_child() || std::string_view(child.attribute("version").value()) != "1.0") return false;
        break;
      case pugi::node_comment:
        if (!NodeWellFormed(child)) return false;
        break;
      case pugi::node_pi:
        break;
      default:  // CDATA outside the root; a document type declaration, which is prohibited
        return false;
    }
  }
  return elements == 1;
}

// ---- The loaded tree ------------------------------------------------------------------

struct LoadedTree {
  pugi::xml_document source;  // as parsed, white space included: what Serialize writes
  pugi::xml_document dom;     // what callers see
  // Nodes after which (trailing) or at whose start (leading) white-space-only text was dropped.
  std::unordered_set<const void*> trailingBlank, leadingBlank;

  bool TrailingBlank(pugi::xml_node node) const { return trailingBlank.count(node.internal_object()) != 0; }
  bool LeadingBlank(pugi::xml_node node) const { return leadingBlank.count(node.internal_object()) != 0; }
};

// xml:space of the element or its nearest ancestor that says; only elements preserve.
bool PreservesSpace(pugi::xml_node node) {
  for (; node.type() == pugi::node_element; node = node.parent()) {
    const std::string_view space = node.attribute("xml:space").value();
    if (space == "preserve") return true;
    if (space == "default") return false;
  }
  return false;
}

void DropBlankText(LoadedTree& tree, pugi::xml_node parent) {
  const bool topLevel = parent.type() == pugi::node_document;
  const bool preserving = PreservesSpace(parent);
  for (pugi::xml_node child = parent.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata && !preserving && IsBlankText(child.value())) {
      if (!topLevel) {
        if (pugi::xml_node previous = child.previous_sibling()) {
          tree.trailingBlank.insert(previous.internal_object());
        } else {
          tree.leadingBlank.insert(parent.internal_object());
        }
      }
      parent.remove_child(child);
    } else if (child.type() == pugi::node_element) {
      DropBlankText(tree, child);
    }
    child = next;
  }
}

// Marks the name of an element in a default namespace (xmlns="..." on it or above, not
// undone by xmlns="") so that no XPath name test matches it: such a test selects
// elements of no namespace only. The node's name reads without the mark.
constexpr char kInANamespace = '\x01';

void MarkDefaultNamespace(pugi::xml_node parent, bool inherited) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element) continue;
    bool inNamespace = inherited;
    if (pugi::xml_attribute declaration = child.attribute("xmlns")) inNamespace = *declaration.value() != '\0';
    MarkDefaultNamespace(child, inNamespace);
    const std::string name = child.name();
    if (inNamespace && name.find(':') == std::string::npos) child.set_name((kInANamespace + name).c_str());
  }
}

// The declaration becomes the processing instruction MSXML shows in its place.
void DeclarationAsInstruction(pugi::xml_document& dom) {
  pugi::xml_node declaration = dom.first_child();
  if (declaration.type() != pugi::node_declaration) return;
  std::string data;
  for (pugi::xml_attribute attribute : declaration.attributes()) {
    data += (data.empty() ? "" : " ") + std::string(attribute.name()) + "=\"" + attribute.value() + "\"";
  }
  pugi::xml_node instruction = dom.insert_child_before(pugi::node_pi, declaration);
  instruction.set_name("xml");
  instruction.set_value(data.c_str());
  dom.remove_child(declaration);
}

// The text property: the texts of the node and its descendants concatenated, with one
// blank where dropped white space stood between two pieces, and leading and trailing
// white space trimmed from elements and texts but never cut into a CDATA section.
// `first` and `last` bound the CDATA content within the result; `trailingBlank` tells
// the caller that dropped white space ends the node.
struct TextPiece {
  std::string text;
  std::size_t first = std::string::npos;
  std::size_t last = 0;
  bool trailingBlank = false;
};

TextPiece GatherText(const LoadedTree& tree, pugi::xml_node node, bool trim) {
  TextPiece piece;
  const bool preserving = PreservesSpace(node);
  if (!node.first_child()) {
    if (node.type() != pugi::node_element) piece.text = node.value();
    piece.trailingBlank = tree.LeadingBlank(node);
  } else {
    bool blank = tree.LeadingBlank(node);
    bool innerTrailing = false;
    for (pugi::xml_node child : node.children()) {
      std::optional<std::string> content;
      const bool cdata = child.type() == pugi::node_cdata;
      if (child.type() == pugi::node_element) {
        TextPiece inner = GatherText(tree, child, false);
        if (inner.first != std::string::npos) piece.first = std::min(piece.first, piece.text.size() + inner.first);
        if (inner.last != 0) piece.last = std::max(piece.last, piece.text.size() + inner.last);
        innerTrailing = inner.trailingBlank;
        content = std::move(inner.text);
      } else if (child.type() == pugi::node_pcdata) {
        if (!preserving && IsBlankText(child.value())) {
          blank = true;
        } else {
          content = child.value();
        }
      } else if (cdata) {
        content = child.value();
      }
      if ((content && !content->empty()) || cdata) {
        if (blank && !piece.text.empty()) piece.text += ' ';
        if (cdata) piece.first = std::min(piece.first, piece.text.size());
        if (content) piece.text += *content;
        if (cdata) piece.last = std::max(piece.last, piece.text.size());
        blank = false;
      }
      if (!blank) blank = tree.TrailingBlank(child);
      if (!blank) blank = innerTrailing;
      innerTrailing = false;
    }
    piece.trailingBlank = blank;
  }
  const bool trimmed = node.type() == pugi::node_element || node.type() == pugi::node_pcdata;
  if (trim && trimmed && !preserving) {
    std::size_t start = 0;
    while (start < piece.text.size() && IsBlank(static_cast<unsigned char>(piece.text[start])) && start < piece.first) {
      ++start;
    }
    const std::size_t keepFrom = piece.last > start ? piece.last - start : 0;
    std::string rest = piece.text.substr(start);
    std::size_t end = rest.size();
    while (end > 0 && end - 1 >= keepFrom && IsBlank(static_cast<unsigned char>(rest[end - 1]))) --end;
    piece.text = rest.substr(0, end);
  }
  return piece;
}

class SimXmlNode : public IXmlNode {
 public:
  enum class Kind { Node, Attribute, AttributeText };

  SimXmlNode(std::shared_ptr<const LoadedTree> tree, pugi::xml_node node)
      : tree_(std::move(tree)), kind_(Kind::Node), node_(node) {}
  SimXmlNode(std::shared_ptr<const LoadedTree> tree, pugi::xml_attribute attribute, Kind kind)
      : tree_(std::move(tree)), kind_(kind), attribute_(attribute) {}

  Text NodeName() override {
    if (kind_ == Kind::Attribute) return FromUtf8(attribute_.name());
    if (kind_ == Kind::AttributeText) return L"#text";
    switch (node_.type()) {
      case pugi::node_pcdata: return L"#text";
      case pugi::node_cdata: return L"#cdata-section";
      case pugi::node_comment: return L"#comment";
      case pugi::node_document: return L"#document";
      default: {
        const char* name = node_.name();
        return FromUtf8(*name == kInANamespace ? name + 1 : name);
      }
    }
  }

  Text NodeText() override {
    // An attribute's value is not trimmed, but a value of blanks alone reads as empty;
    // the text node under it is trimmed like any other.
    if (kind_ == Kind::Attribute) return IsBlankText(attribute_.value()) ? Text() : FromUtf8(attribute_.value());
    if (kind_ == Kind::AttributeText) return FromUtf8(TrimBlanks(attribute_.value()));
    return FromUtf8(GatherText(*tree_, node_, true).text);
  }

  std::vector<std::unique_ptr<IXmlNode>> Children() override {
    std::vector<std::unique_ptr<IXmlNode>> children;
    if (kind_ == Kind::Attribute) {
      if (*attribute_.value() != '\0') {
        children.push_back(std::make_unique<SimXmlNode>(tree_, attribute_, Kind::AttributeText));
      }
    } else if (kind_ == Kind::Node) {
      for (pugi::xml_node child : node_.children()) children.push_back(std::make_unique<SimXmlNode>(tree_, child));
    }
    return children;
  }

 private:
  std::shared_ptr<const LoadedTree> tree_;
  Kind kind_;
  pugi::xml_node node_;
  pugi::xml_attribute attribute_;
};

class SimXmlDocument : public IXmlDocument {
 public:
  explicit SimXmlDocument(Machine& m) : m_(m), tree_(std::make_shared<LoadedTree>()) {}

  XmlLoad LoadFile(const Text& path) override {
    auto host = m_.HostPath(path);
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || !in) return Refuse();  // a missing file is a parse error too
    std::optional<std::string> utf8;
    {
      // The file's bytes and characters go before the parse, which keeps its own copy.
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      auto text = DecodeFile(bytes);
      if (text) utf8 = CheckedUtf8(*text);
    }
    return utf8 ? Parse(*utf8) : Refuse();
  }

  // The text is already characters: an encoding it declares plays no part.
  XmlLoad LoadText(const Text& xml) override {
    auto utf8 = CheckedUtf8(TextCodePoints(xml));
    return utf8 ? Parse(*utf8) : Refuse();
  }

  Text Serialize() override {
    std::ostringstream out;
    tree_->source.save(out, "\t", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return FromUtf8(out.str());
  }

  std::optional<std::vector<std::unique_ptr<IXmlNode>>> SelectNodes(const Text& xpath) override {
    try {
      pugi::xpath_query query(ToUtf8(xpath).c_str());
      pugi::xpath_node_set selected = query.evaluate_node_set(tree_->dom);
      selected.sort();  // unions and predicates may leave pugixml's set out of document order
      std::vector<std::unique_ptr<IXmlNode>> nodes;
      for (const pugi::xpath_node& one : selected) {
        if (one.node()) {
          nodes.push_back(std::make_unique<SimXmlNode>(tree_, one.node()));
        } else if (one.attribute()) {
          nodes.push_back(std::make_unique<SimXmlNode>(tree_, one.attribute(), SimXmlNode::Kind::Attribute));
        }
      }
      return nodes;
    } catch (const pugi::xpath_exception&) {
      return std::nullopt;
    }
  }

 private:
  // The raw parse, entities left as written, for the rules pugixml does not check; its
  // tree is gone before the document's own trees are built.
  static bool WellFormed(const std::string& utf8) {
    pugi::xml_document raw;
    return raw.load_buffer(utf8.data(), utf8.size(), kParseOptions & ~pugi::parse_escapes, pugi::encoding_utf8) &&
           NestingWithinLimit(raw) && DocumentWellFormed(raw);
  }

  // A failed load leaves the document empty; it is a malformed document only when the
  // reason of the failure can be read.
  XmlLoad Refuse() {
    tree_ = std::make_shared<LoadedTree>();
    return m_.xmlErrorReadable ? XmlLoad::Malformed : XmlLoad::Failed;
  }

  // UTF-8 text whose characters are all allowed in XML.
  XmlLoad Parse(const std::string& utf8) {
    if (!WellFormed(utf8)) return Refuse();
    auto tree = std::make_shared<LoadedTree>();
    if (!tree->source.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8) ||
        !tree->dom.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8)) {
      return Refuse();
    }
    DropBlankText(*tree, tree->dom);
    MarkDefaultNamespace(tree->dom, false);
    DeclarationAsInstruction(tree->dom);
    tree_ = std::move(tree);
    return XmlLoad::Parsed;
  }

  Machine& m_;
  std::shared_ptr<LoadedTree> tree_;
};

}  // namespace

std::optional<std::string> XmlFileText(const std::string& bytes) {
  auto text = DecodeFile(bytes);
  if (!text) return std::nullopt;
  return ToUtf8(WideText(*text));
}

bool Machine::SimXml::Initialize() { return m_.comAvailable; }
void Machine::SimXml::Uninitialize() {}
std::unique_ptr<IXmlDocument> Machine::SimXml::CreateDocument() {
  if (!m_.comAvailable || !m_.xmlAvailable) return nullptr;
  return std::make_unique<SimXmlDocument>(m_);
}

}  // namespace os::sim
