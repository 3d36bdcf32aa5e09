// The XML reader: the input is a file, decoded as MSXML decodes it. A document that
// loads is walked through every node; its serialized text loads again as a text.
#include "fuzz_support.h"
#include "os/platform.h"

namespace {

const os::Text kFile = L"C:\\Media\\input.xml";

// Names and texts of the node and everything below it; at most `budget` nodes.
void Walk(os::IXmlNode& node, int& budget) {
  if (--budget < 0) return;
  node.NodeName();
  node.NodeText();
  for (auto& child : node.Children()) Walk(*child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScopedFuzzMachine m;
  m->WithFile(kFile, std::string(reinterpret_cast<const char*>(data), size));
  auto document = os::Xml().CreateDocument();
  if (document->LoadFile(kFile) == os::XmlLoad::Parsed) {
    const os::Text serialized = document->Serialize();
    for (const wchar_t* query : {L"/*", L"//*", L"//text()", L"//@*", L"//Prerequisite[Name]"}) {
      auto nodes = document->SelectNodes(query);
      FUZZ_CHECK(nodes.has_value(), Narrow(query));
      int budget = 2000;
      for (auto& node : *nodes) Walk(*node, budget);
    }
    auto again = os::Xml().CreateDocument();
    FUZZ_CHECK(again->LoadText(serialized) == os::XmlLoad::Parsed, Narrow(serialized));
  }
  // The same bytes as a text: any encoding they declare plays no part there.
  auto fromText = os::Xml().CreateDocument();
  if (fromText->LoadText(InputText(data, size)) == os::XmlLoad::Parsed) {
    auto nodes = fromText->SelectNodes(L"//node()");
    FUZZ_CHECK(nodes.has_value(), "//node()");
  }
  return 0;
}
