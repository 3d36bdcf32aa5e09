// XML area of the port: an XML DOM that parses files and texts, reports
// well-formedness errors, selects nodes by XPath and gives node names, texts and
// children. Documents never resolve DTDs or external entities.
#pragma once

#include <memory>

#include "os/types.h"

namespace os {

class IXmlNode {
 public:
  virtual ~IXmlNode() = default;
  // nodeName: the element's name, or "#text", "#comment", "#cdata-section".
  virtual Text NodeName() = 0;
  // text: the node's and its descendants' text, concatenated (comments and processing
  // instructions left out), with leading and trailing white space removed outside CDATA.
  virtual Text NodeText() = 0;
  // childNodes: every child node, comments and texts included, in document order.
  virtual std::vector<std::unique_ptr<IXmlNode>> Children() = 0;
};

enum class XmlLoad {
  Parsed,     // the document is well-formed and loaded
  Malformed,  // not well-formed; the reason could be read
  Failed,     // the load could not start, or its error could not be read
};

class IXmlDocument {
 public:
  virtual ~IXmlDocument() = default;
  virtual XmlLoad LoadFile(const Text& path) = 0;
  virtual XmlLoad LoadText(const Text& xml) = 0;
  // The document serialised as XML text (the DOM's xml property).
  virtual Text Serialize() = 0;
  // Nodes matching the XPath expression in document order; nullopt when the query fails.
  virtual std::optional<std::vector<std::unique_ptr<IXmlNode>>> SelectNodes(const Text& xpath) = 0;
};

class IXml {
 public:
  virtual ~IXml() = default;
  // Initialises the component system for the calling thread; false on failure.
  virtual bool Initialize() = 0;
  virtual void Uninitialize() = 0;
  // A new empty document: synchronous loading, no validation, no DTD, no external
  // entities; nullptr when the XML component cannot be created.
  virtual std::unique_ptr<IXmlDocument> CreateDocument() = 0;
};

}  // namespace os
