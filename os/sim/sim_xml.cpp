// XML on the simulated machine through pugixml, configured to answer as MSXML 6 does
// with DTDs prohibited: comments and CDATA kept as nodes, white-space-only text dropped,
// a document type declaration refused.
#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_doctype;

Text Trim(const Text& text) {
  const wchar_t* blanks = L" \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == Text::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void CollectText(const pugi::xml_node& node, std::string& out) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
  for (auto child : node.children()) CollectText(child, out);
}

class SimXmlNode : public IXmlNode {
 public:
  explicit SimXmlNode(pugi::xml_node node) : node_(node) {}
  Text NodeName() override {
    switch (node_.type()) {
      case pugi::node_pcdata: return L"#text";
      case pugi::node_cdata: return L"#cdata-section";
      case pugi::node_comment: return L"#comment";
      case pugi::node_document: return L"#document";
      default: return FromUtf8(node_.name());
    }
  }
  Text NodeText() override {
    if (node_.type() == pugi::node_comment) return Trim(FromUtf8(node_.value()));
    std::string text;
    CollectText(node_, text);
    return Trim(FromUtf8(text));
  }
  std::vector<std::unique_ptr<IXmlNode>> Children() override {
    std::vector<std::unique_ptr<IXmlNode>> children;
    for (auto child : node_.children()) children.push_back(std::make_unique<SimXmlNode>(child));
    return children;
  }

 private:
  pugi::xml_node node_;
};

class SimXmlDocument : public IXmlDocument {
 public:
  explicit SimXmlDocument(Machine& m) : m_(m) {}

  XmlLoad LoadFile(const Text& path) override {
    auto host = m_.HostPath(path);
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || !in) return Refuse();  // a missing file is a parse error too
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return Accept(document_.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto));
  }

  XmlLoad LoadText(const Text& xml) override {
    std::string utf8 = ToUtf8(xml);
    return Accept(document_.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8));
  }

  Text Serialize() override {
    std::ostringstream out;
    document_.save(out, "\t", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return FromUtf8(out.str());
  }

  std::optional<std::vector<std::unique_ptr<IXmlNode>>> SelectNodes(const Text& xpath) override {
    try {
      std::vector<std::unique_ptr<IXmlNode>> nodes;
      for (const auto& selected : document_.select_nodes(ToUtf8(xpath).c_str())) {
        if (selected.node()) nodes.push_back(std::make_unique<SimXmlNode>(selected.node()));
      }
      return nodes;
    } catch (const pugi::xpath_exception&) {
      return std::nullopt;
    }
  }

 private:
  XmlLoad Refuse() {
    document_.reset();
    return XmlLoad::Malformed;
  }

  XmlLoad Accept(const pugi::xml_parse_result& result) {
    if (!result) return Refuse();
    // Document type declarations are prohibited, as external entities are never read.
    for (auto child : document_.children()) {
      if (child.type() == pugi::node_doctype) return Refuse();
    }
    return XmlLoad::Parsed;
  }

  Machine& m_;
  pugi::xml_document document_;
};

}  // namespace

bool Machine::SimXml::Initialize() { return m_.xmlAvailable; }
void Machine::SimXml::Uninitialize() {}
std::unique_ptr<IXmlDocument> Machine::SimXml::CreateDocument() {
  if (!m_.xmlAvailable) return nullptr;
  return std::make_unique<SimXmlDocument>(m_);
}

}  // namespace os::sim
