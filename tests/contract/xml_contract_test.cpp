// Contract cases of the xml area (simulation and Windows alike): how documents load,
// which nodes they hold, what their texts read and which nodes a query selects, at the
// places where a DOM other than MSXML 6 would answer differently.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "contract_environment.h"
#include "os/sim/text.h"

namespace os {
// Load outcomes by name in failure messages.
static void PrintTo(XmlLoad load, std::ostream* out) {
  *out << (load == XmlLoad::Parsed ? "Parsed" : load == XmlLoad::Malformed ? "Malformed" : "Failed");
}
}  // namespace os

namespace {

using os::Text;
using os::XmlLoad;

class XmlContract : public testing::Test {
 protected:
  XmlContract() : env_(MakeContractEnvironment()), guard_(env_->Platform()), folder_(env_->NewScratchFolder()) {}

  void SetUp() override { ASSERT_TRUE(initialized_ = os::Xml().Initialize()); }
  void TearDown() override {
    if (initialized_) os::Xml().Uninitialize();
  }

  // A file of the test's folder holding exactly `bytes`.
  Text File(const std::string& name, const std::string& bytes) {
    const Text path = folder_ + os::sim::FromUtf8(name);
    auto file = os::Files().OpenForAppend(path);
    EXPECT_TRUE(file && file->Append({bytes.begin(), bytes.end()})) << name;
    return path;
  }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  Text folder_;
  bool initialized_ = false;
};

// Wine's msxml6 ignores the ProhibitDTD property and accepts undeclared namespace
// prefixes, where Windows refuses the document; the simulation answers as Windows does.

std::unique_ptr<os::IXmlDocument> NewDocument() {
  auto document = os::Xml().CreateDocument();
  EXPECT_TRUE(document);
  return document;
}

std::string Narrow(const Text& text) { return os::sim::ToUtf8(text); }

// The document element.
std::unique_ptr<os::IXmlNode> Root(os::IXmlDocument& document) {
  auto selected = document.SelectNodes(L"/*");
  if (!selected || selected->size() != 1) return nullptr;
  return std::move(selected->front());
}

std::string Names(const std::vector<std::unique_ptr<os::IXmlNode>>& nodes) {
  std::string names;
  for (const auto& node : nodes) names += (names.empty() ? "" : " ") + Narrow(node->NodeName());
  return names;
}

// A node and all below it, names and texts, e.g. r'a b'(b'a'(#text'a'), i'b'(#text'b')).
std::string Outline(os::IXmlNode& node) {
  std::string outline = Narrow(node.NodeName()) + "'" + Narrow(node.NodeText()) + "'";
  auto children = node.Children();
  if (children.empty()) return outline;
  outline += "(";
  for (std::size_t i = 0; i < children.size(); ++i) outline += (i ? ", " : "") + Outline(*children[i]);
  return outline + ")";
}

std::string RootOutline(os::IXmlDocument& document) {
  auto root = Root(document);
  return root ? Outline(*root) : "(no root)";
}

// `text` as UTF-16 with its byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST_F(XmlContract, ChildNodesKeepCommentsAndInstructionsButNotWhiteSpaceAndTextsJoinAsMsxmlDoes) {
  struct Case {
    const char* what;
    std::string xml;
    std::string children;  // names of the root's child nodes
    std::string text;      // the root's text
  } cases[] = {
      {"comments between elements are children; white space is not",
       "<r>\n  <!-- one -->\n  <a/>\n  <!--two-->\n  <b>t</b>\n</r>", "#comment a #comment b", "t"},
      {"mixed content: inner white space, references and CDATA kept, comments left out",
       "<r>  a  <b> x   y </b>\n c&amp;&lt;&#233;<![CDATA[ <cd> ]]><!-- com -->d  </r>",
       "#text b #text #cdata-section #comment #text", "a   x   y \n c&<\xC3\xA9 <cd> d"},
      {"dropped white space between elements reads as one blank", "<r><b>a</b> <i>b</i></r>", "b i", "a b"},
      {"also across a comment and line breaks", "<r><b>a</b>\n  <!-- c -->\n  <i>b</i>\n</r>", "b #comment i", "a b"},
      {"children's own blanks are kept, only the whole is trimmed", "<r><b> a </b><c> b </c></r>", "b c", "a  b"},
      {"adjacent elements join without a blank", "<r><b>a</b><i>b</i></r>", "b i", "ab"},
      {"trimming stops at CDATA", "<r>  <![CDATA[  x  ]]>  </r>", "#cdata-section", "  x  "},
      {"a processing instruction is a child named by its target and adds no text", "<r>t<?p2 x ?>u</r>",
       "#text p2 #text", "tu"},
      {"under xml:space=\"preserve\" white space stays, as text and as children",
       "<r xml:space=\"preserve\">\n <a> x </a>\n</r>", "#text a #text", "\n  x \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fromFile = NewDocument();
    ASSERT_EQ(fromFile->LoadFile(File("children.xml", c.xml)), XmlLoad::Parsed);
    auto root = Root(*fromFile);
    ASSERT_TRUE(root);
    EXPECT_EQ(Names(root->Children()), c.children);
    EXPECT_EQ(Narrow(root->NodeText()), c.text);

    auto fromText = NewDocument();
    ASSERT_EQ(fromText->LoadText(os::sim::FromUtf8(c.xml)), XmlLoad::Parsed);
    EXPECT_EQ(RootOutline(*fromText), RootOutline(*fromFile)) << "LoadText and LoadFile agree";
    os::Files().DeleteFile(folder_ + L"children.xml");
  }
}

TEST_F(XmlContract, EachKindOfNodeHasItsNameAndText) {
  auto document = NewDocument();
  ASSERT_EQ(document->LoadText(L"<r>  a  <![CDATA[ c ]]><!-- m --><?p x ?><Element> t </Element></r>"),
            XmlLoad::Parsed);
  auto root = Root(*document);
  ASSERT_TRUE(root);
  struct Expected {
    const char* name;
    const char* text;
  } expected[] = {
      {"#text", "a"},             // texts are trimmed
      {"#cdata-section", " c "},  // CDATA sections,
      {"#comment", " m "},        // comments
      {"p", "x "},                // and instructions are not
      {"Element", "t"},
  };
  auto children = root->Children();
  ASSERT_EQ(children.size(), std::size(expected));
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(Narrow(children[i]->NodeName()), expected[i].name) << i;
    EXPECT_EQ(Narrow(children[i]->NodeText()), expected[i].text) << i;
  }

  auto attributes = document->SelectNodes(L"//@*");
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(attributes->empty());
  ASSERT_EQ(document->LoadText(L"<r a=\" 1 \" b=\"  \"/>"), XmlLoad::Parsed);
  attributes = document->SelectNodes(L"//@*");
  ASSERT_TRUE(attributes);
  ASSERT_EQ(attributes->size(), 2u);
  EXPECT_EQ(Narrow((*attributes)[0]->NodeName()), "a");
  EXPECT_EQ(Narrow((*attributes)[0]->NodeText()), " 1 ") << "an attribute's value is not trimmed";
  EXPECT_EQ(Narrow((*attributes)[1]->NodeText()), "") << "but blanks alone read as nothing";
}

TEST_F(XmlContract, TheDeclarationAndTopLevelCommentsAreNodesOfTheDocument) {
  auto document = NewDocument();
  ASSERT_EQ(document->LoadFile(File("top.xml", "<?xml version=\"1.0\"?>\n<!--top-->\n<?pi data?>\n<r/>\n<!--after-->\n")),
            XmlLoad::Parsed);
  auto top = document->SelectNodes(L"/node()");
  ASSERT_TRUE(top);
  EXPECT_EQ(Names(*top), "xml #comment pi r #comment");
}

TEST_F(XmlContract, QueriesSelectByCaseSensitiveNamesInDocumentOrder) {
  auto document = NewDocument();
  ASSERT_EQ(document->LoadFile(File("query.xml",
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<Root>\n"
                                    "  <Prerequisites>\n"
                                    "    <Prerequisite id=\"1\">\n"
                                    "      <Product><Name>A</Name><Sub><Name>A2</Name></Sub></Product>\n"
                                    "      <Prerequisite id=\" 1b \"><Product><Name>B</Name></Product></Prerequisite>\n"
                                    "    </Prerequisite>\n"
                                    "    <SupportedOperatingSystems>\n"
                                    "      <OperatingSystem>X</OperatingSystem>\n"
                                    "      <Group><OperatingSystem>Y</OperatingSystem></Group>\n"
                                    "    </SupportedOperatingSystems>\n"
                                    "    <prerequisite>lower</prerequisite>\n"
                                    "    <Prerequisite id=\"2\"><Name>N</Name></Prerequisite>\n"
                                    "  </Prerequisites>\n"
                                    "  <Prerequisite id=\"3\"/>\n"
                                    "</Root>\n")),
            XmlLoad::Parsed);
  struct Case {
    const wchar_t* xpath;
    std::optional<std::vector<std::string>> selected;  // name=text of each node; nullopt: the query fails
  } cases[] = {
      {L"//Prerequisites//Product//Name", {{"Name=A", "Name=A2", "Name=B"}}},
      {L"//Prerequisites/SupportedOperatingSystems/OperatingSystem", {{"OperatingSystem=X"}}},
      {L"//Prerequisites//Prerequisite", {{"Prerequisite=AA2 B", "Prerequisite=B", "Prerequisite=N"}}},
      {L"//Prerequisite", {{"Prerequisite=AA2 B", "Prerequisite=B", "Prerequisite=N", "Prerequisite="}}},
      {L"//prerequisite", {{"prerequisite=lower"}}},
      {L"//PREREQUISITE", {{}}},
      {L"//Prerequisite[1]", {{"Prerequisite=AA2 B", "Prerequisite=B", "Prerequisite="}}},
      {L"//OperatingSystem | //Name",
       {{"Name=A", "Name=A2", "Name=B", "OperatingSystem=X", "OperatingSystem=Y", "Name=N"}}},
      {L"//Prerequisite/@id", {{"id=1", "id= 1b ", "id=2", "id=3"}}},
      {L"//Prerequisite[", std::nullopt},
      {L"//[", std::nullopt},
      {L"", std::nullopt},
      {L"unknown(1)", std::nullopt},
      {L"count(//Name)", std::nullopt},  // not a node set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.xpath));
    auto nodes = document->SelectNodes(c.xpath);
    ASSERT_EQ(nodes.has_value(), c.selected.has_value());
    if (!nodes) continue;
    std::vector<std::string> selected;
    for (const auto& node : *nodes) selected.push_back(Narrow(node->NodeName()) + "=" + Narrow(node->NodeText()));
    EXPECT_EQ(selected, *c.selected);
  }
}

// An element in a default namespace has that namespace: a name test without a prefix
// selects elements of no namespace only, so such a document answers no query by name,
// while "*" and attributes without a prefix still match. xmlns="" leaves the namespace.
TEST_F(XmlContract, NamesInADefaultNamespaceAreNotSelectedByUnprefixedNames) {
  auto document = NewDocument();
  ASSERT_EQ(document->LoadText(L"<Prerequisites xmlns=\"urn:example\"><Product a=\"1\"><DisplayName>X</DisplayName>"
                               L"</Product><Plain xmlns=\"\"><Name>N</Name></Plain></Prerequisites>"),
            XmlLoad::Parsed);
  struct Case {
    const wchar_t* xpath;
    std::vector<std::string> selected;  // name=text of each node
  } cases[] = {
      {L"/Prerequisites", {}},
      {L"//Product", {}},
      {L"//DisplayName", {}},
      {L"/*", {"Prerequisites=XN"}},
      {L"/*/*", {"Product=X", "Plain=N"}},
      {L"/*/*/@a", {"a=1"}},
      {L"/*/Plain/Name", {"Name=N"}},
      {L"//Name", {"Name=N"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.xpath));
    auto nodes = document->SelectNodes(c.xpath);
    ASSERT_TRUE(nodes);
    std::vector<std::string> selected;
    for (const auto& node : *nodes) selected.push_back(Narrow(node->NodeName()) + "=" + Narrow(node->NodeText()));
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(XmlContract, FilesAreReadInTheEncodingOfTheirByteOrderMarkOrDeclaration) {
  struct Case {
    const char* what;
    std::string bytes;
    XmlLoad load;
    std::string text;  // the root's text, as UTF-8
  } cases[] = {
      {"UTF-16LE with BOM", Utf16(u"<r>\u00e9</r>", false), XmlLoad::Parsed, "\xC3\xA9"},
      {"UTF-16BE with BOM", Utf16(u"<r>\u00e9</r>", true), XmlLoad::Parsed, "\xC3\xA9"},
      // A UTF-16 file of an odd number of bytes: the last byte, which is no whole
      // character, is left out.
      {"UTF-16LE with BOM and an odd byte after the root", Utf16(u"<r>\u00e9</r>", false) + "x", XmlLoad::Parsed,
       "\xC3\xA9"},
      {"UTF-16LE with BOM and an odd byte after a line end", Utf16(u"<r>\u00e9</r>\n", false) + "\n", XmlLoad::Parsed,
       "\xC3\xA9"},
      {"UTF-16BE with BOM and an odd byte after the root", Utf16(u"<r>\u00e9</r>", true) + "x", XmlLoad::Parsed,
       "\xC3\xA9"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF<r>\xC3\xA9</r>", XmlLoad::Parsed, "\xC3\xA9"},
      {"UTF-8 without BOM or declaration", "<r>\xC3\xA9</r>", XmlLoad::Parsed, "\xC3\xA9"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>", XmlLoad::Parsed, "\xC3\xA9"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE9\x80\x93</r>", XmlLoad::Parsed,
       "\xC3\xA9\xE2\x82\xAC\xE2\x80\x9C"},
      {"encoding names ignore case", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><r>\x9F</r>", XmlLoad::Parsed,
       "\xC5\xB8"},
      {"a Latin-1 byte in a file declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xE9</r>",
       XmlLoad::Malformed, ""},
      {"a Latin-1 byte in a file that declares nothing", "<r>\xE9</r>", XmlLoad::Malformed, ""},
      {"windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xCF\xF0\xE8\xE2\xE5\xF2</r>",
       XmlLoad::Parsed, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"ISO-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>\xB1\xE6\xEA\xB3 \xA3\xF3" "d\xBC</r>",
       XmlLoad::Parsed, "\xC4\x85\xC4\x87\xC4\x99\xC5\x82 \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\x8A\xB9</r>", XmlLoad::Parsed,
       "\xC5\xA0\xC4\x85"},
      {"ISO-8859-5", "<?xml version='1.0' encoding='iso-8859-5'?><r>\xB0\xD1</r>", XmlLoad::Parsed,
       "\xD0\x90\xD0\xB1"},
      {"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><r>\xA4</r>", XmlLoad::Parsed,
       "\xE2\x82\xAC"},
      {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><r>x</r>", XmlLoad::Malformed, ""},
      {"latin1, a name the host knows but the parser does not", "<?xml version=\"1.0\" encoding=\"latin1\"?><r>x</r>",
       XmlLoad::Malformed, ""},
      {"cp1252, a name the host knows but the parser does not", "<?xml version=\"1.0\" encoding=\"cp1252\"?><r>x</r>",
       XmlLoad::Malformed, ""},
      {"an encoding name with an option suffix", "<?xml version=\"1.0\" encoding=\"UTF-8//IGNORE\"?><r>x</r>",
       XmlLoad::Malformed, ""},
      {"UTF-16 declared in an 8-bit file", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>",
       XmlLoad::Malformed, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = NewDocument();
    const XmlLoad load = document->LoadFile(File("encoded" + std::to_string(++n) + ".xml", c.bytes));
    EXPECT_EQ(load, c.load);
    if (load != XmlLoad::Parsed || c.load != XmlLoad::Parsed) continue;
    auto root = Root(*document);
    ASSERT_TRUE(root);
    EXPECT_EQ(Narrow(root->NodeText()), c.text);
  }
}

TEST_F(XmlContract, DocumentsThatAreNotWellFormedAreMalformedFromFileAndText) {
  struct Case {
    const char* what;
    std::string xml;
    bool wineAccepts = false;
  } cases[] = {
      {"unclosed tag", "<r><a></r>"},
      {"unclosed root", "<r>"},
      {"two roots", "<r/><s/>"},
      {"text after the root", "<r/>x"},
      {"text before the root", "x<r/>"},
      {"no root", "<!-- only a comment -->"},
      {"nothing", ""},
      {"undefined entity", "<r>&nope;</r>"},
      {"bare ampersand", "<r>Tom & Jerry</r>"},
      {"bare ampersand in an attribute", "<r a=\"x&y\"/>"},
      {"less-than in an attribute", "<r a=\"x<y\"/>"},
      {"duplicate attribute", "<r a=\"1\" a=\"2\"/>"},
      {"double hyphen in a comment", "<r><!-- a -- b --></r>"},
      {"]]> in text", "<r>a]]>b</r>"},
      {"control character", "<r>a\x01b</r>"},
      {"reference to a control character", "<r>&#1;</r>"},
      {"reference beyond Unicode", "<r>&#x110000;</r>"},
      {"declaration after white space", "  <?xml version=\"1.0\"?><r/>"},
      {"XML version 2.0", "<?xml version=\"2.0\"?><r/>"},
      {"undeclared namespace prefix", "<p:r/>", true},
      {"document type declaration", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", true},
  };
  const bool wine = UnderWine();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const XmlLoad expected = wine && c.wineAccepts ? XmlLoad::Parsed : XmlLoad::Malformed;
    EXPECT_EQ(NewDocument()->LoadFile(File("bad" + std::to_string(++n) + ".xml", c.xml)), expected);
    EXPECT_EQ(NewDocument()->LoadText(os::sim::FromUtf8(c.xml)), expected);
  }
}

// Elements nest at most 257 deep (the root at depth 1); a deeper document is refused
// as malformed, from a file and from a text, however deep it goes.
TEST_F(XmlContract, DocumentsNestedBeyondTheDepthLimitAreMalformed) {
  struct Case {
    int depth;
    XmlLoad load;
  } cases[] = {{256, XmlLoad::Parsed},
               {257, XmlLoad::Parsed},
               {258, XmlLoad::Malformed},
               {300, XmlLoad::Malformed},
               {30000, XmlLoad::Malformed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    std::string xml;
    for (int i = 0; i < c.depth; ++i) xml += "<d>";
    xml += "x";
    for (int i = 0; i < c.depth; ++i) xml += "</d>";
    auto fromFile = NewDocument();
    EXPECT_EQ(fromFile->LoadFile(File("deep" + std::to_string(c.depth) + ".xml", xml)), c.load);
    auto fromText = NewDocument();
    EXPECT_EQ(fromText->LoadText(os::sim::FromUtf8(xml)), c.load);
    if (c.load != XmlLoad::Parsed) continue;
    auto deepest = fromText->SelectNodes(L"//d[not(d)]");
    ASSERT_TRUE(deepest && deepest->size() == 1);
    EXPECT_EQ(Narrow(deepest->front()->NodeText()), "x");
    auto root = Root(*fromFile);
    ASSERT_TRUE(root);
    EXPECT_EQ(Narrow(root->NodeText()), "x");
  }
}

TEST_F(XmlContract, AMissingFileIsMalformed) {
  EXPECT_EQ(NewDocument()->LoadFile(folder_ + L"missing.xml"), XmlLoad::Malformed);
  EXPECT_EQ(NewDocument()->LoadFile(folder_ + L"missing\\missing.xml"), XmlLoad::Malformed);
}

TEST_F(XmlContract, DocumentTypeDeclarationsNeverReadOtherFiles) {
  File("external.txt", "EXTERNAL-TEXT");
  File("external.dtd", "<!ENTITY e \"EXTERNAL-DTD\">");
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"external.txt\">]><r>&e;</r>",
      "<!DOCTYPE r SYSTEM \"external.dtd\"><r>&e;</r>",
  };
  int n = 0;
  for (const auto& xml : documents) {
    SCOPED_TRACE(xml);
    auto document = NewDocument();
    EXPECT_EQ(document->LoadFile(File("dtd" + std::to_string(++n) + ".xml", xml)),
              UnderWine() ? XmlLoad::Parsed : XmlLoad::Malformed);
    const std::string everything = Narrow(document->Serialize()) + RootOutline(*document);
    EXPECT_EQ(everything.find("EXTERNAL"), std::string::npos) << everything;
  }
}

TEST_F(XmlContract, AFailedLoadLeavesTheDocumentEmptyButNotTheNodesHandedOut) {
  auto document = NewDocument();
  ASSERT_EQ(document->LoadText(L"<r><a/></r>"), XmlLoad::Parsed);
  auto kept = document->SelectNodes(L"//a");
  ASSERT_TRUE(kept && kept->size() == 1);

  ASSERT_EQ(document->LoadText(L"<r>"), XmlLoad::Malformed);
  auto selected = document->SelectNodes(L"//*");
  ASSERT_TRUE(selected);
  EXPECT_TRUE(selected->empty());
  EXPECT_EQ(document->Serialize(), L"");
  document.reset();
  EXPECT_EQ(Narrow(kept->front()->NodeName()), "a") << "nodes handed out outlive reloads and their document";
}

TEST_F(XmlContract, ASerializedDocumentReloadsToTheSameTree) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"mixed content", "<r>  a  <b> x   y </b>\n c&amp;&lt;&#233;<![CDATA[ <cd> ]]><!-- com -->d  </r>"},
      {"white space between elements", "<r>\n  <b>a</b>\n  <!-- c -->\n  <i>b</i>\n</r>\n"},
      {"declaration, instructions and escapes",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--top-->\n<r a=\"x&amp;&quot;&lt;y\">&lt;tag&gt;<?p x?></r>"},
      {"xml:space", "<r xml:space=\"preserve\">\n <a> x </a>\n</r>"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r>\n  <n>\xE9\x80</n>\n</r>"},
      {"UTF-16", Utf16(u"<r>\n\t<n>\u00e9\u20ac</n>\n</r>", false)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = NewDocument();
    ASSERT_EQ(loaded->LoadFile(File("saved" + std::to_string(++n) + ".xml", c.bytes)), XmlLoad::Parsed);
    auto reloaded = NewDocument();
    ASSERT_EQ(reloaded->LoadText(loaded->Serialize()), XmlLoad::Parsed) << Narrow(loaded->Serialize());
    EXPECT_EQ(RootOutline(*reloaded), RootOutline(*loaded));
  }
}

}  // namespace

