// XML through MSXML 6 (DOMDocument60) over COM: synchronous loading, no validation, no
// external resources, DTDs prohibited, XPath selection. The results of the DOM calls are
// handed up as they are.
#include <utility>

#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

// MinGW has no msxml6.h and its uuid library lacks the IXMLDOMDocument2 id.
const CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const IID kIXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns one reference to a COM interface.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* Get() const { return p_; }
  Interface* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: drops the current reference first.
  Interface** Put() {
    Reset();
    return &p_;
  }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  Interface* p_ = nullptr;
};

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const Text& text) : b_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR Get() const { return b_; }
  BSTR* Put() {
    ::SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  Text ToText() const { return b_ == nullptr ? Text() : Text(b_, ::SysStringLen(b_)); }

 private:
  BSTR b_ = nullptr;
};

// Owns one VARIANT and whatever it holds.
class Variant {
 public:
  Variant() { ::VariantInit(&v_); }
  explicit Variant(const Text& text) : Variant() {
    v_.vt = VT_BSTR;
    V_BSTR(&v_) = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  Variant(const wchar_t*) = delete;  // would otherwise become a bool
  explicit Variant(bool value) : Variant() {
    v_.vt = VT_BOOL;
    V_BOOL(&v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  ~Variant() { ::VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  const VARIANT& Get() const { return v_; }

 private:
  VARIANT v_;
};

// A text property read through `get(BSTR*)`; empty when the call fails.
template <typename Get>
Text ReadText(Get get) {
  Bstr text;
  if (FAILED(get(text.Put()))) return {};
  return text.ToText();
}

std::vector<ComPtr<IXMLDOMNode>> Items(IXMLDOMNodeList& list) {
  std::vector<ComPtr<IXMLDOMNode>> items;
  long length = 0;
  if (FAILED(list.get_length(&length))) return items;
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> item;
    if (SUCCEEDED(list.get_item(i, item.Put())) && item) items.push_back(std::move(item));
  }
  return items;
}

class Win32XmlNode : public IXmlNode {
 public:
  explicit Win32XmlNode(ComPtr<IXMLDOMNode> node) : node_(std::move(node)) {}

  Text NodeName() override {
    return ReadText([&](BSTR* out) { return node_->get_nodeName(out); });
  }
  Text NodeText() override {
    return ReadText([&](BSTR* out) { return node_->get_text(out); });
  }
  std::vector<std::unique_ptr<IXmlNode>> Children() override {
    std::vector<std::unique_ptr<IXmlNode>> children;
    ComPtr<IXMLDOMNodeList> list;
    if (FAILED(node_->get_childNodes(list.Put())) || !list) return children;
    for (auto& item : Items(*list.Get())) children.push_back(std::make_unique<Win32XmlNode>(std::move(item)));
    return children;
  }

 private:
  ComPtr<IXMLDOMNode> node_;
};

class Win32XmlDocument : public IXmlDocument {
 public:
  explicit Win32XmlDocument(ComPtr<IXMLDOMDocument2> document) : document_(std::move(document)) {}

  XmlLoad LoadFile(const Text& path) override {
    Variant source(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(document_->load(source.Get(), &loaded))) return XmlLoad::Failed;
    return Outcome(loaded);
  }

  XmlLoad LoadText(const Text& xml) override {
    Bstr text(xml);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(document_->loadXML(text.Get(), &loaded))) return XmlLoad::Failed;
    return Outcome(loaded);
  }

  Text Serialize() override {
    return ReadText([&](BSTR* out) { return document_->get_xml(out); });
  }

  std::optional<std::vector<std::unique_ptr<IXmlNode>>> SelectNodes(const Text& xpath) override {
    Bstr query(xpath);
    ComPtr<IXMLDOMNodeList> list;
    if (FAILED(document_->selectNodes(query.Get(), list.Put())) || !list) return std::nullopt;
    std::vector<std::unique_ptr<IXmlNode>> nodes;
    for (auto& item : Items(*list.Get())) nodes.push_back(std::make_unique<Win32XmlNode>(std::move(item)));
    return nodes;
  }

 private:
  // A load that did not succeed is malformed when the parser can say why.
  XmlLoad Outcome(VARIANT_BOOL loaded) {
    if (loaded == VARIANT_TRUE) return XmlLoad::Parsed;
    ComPtr<IXMLDOMParseError> error;
    if (FAILED(document_->get_parseError(error.Put())) || !error) return XmlLoad::Failed;
    Bstr reason;
    return error->get_reason(reason.Put()) == S_OK ? XmlLoad::Malformed : XmlLoad::Failed;
  }

  ComPtr<IXMLDOMDocument2> document_;
};

class Win32Xml : public IXml {
 public:
  bool Initialize() override {
    const HRESULT hr = ::CoInitialize(nullptr);
    return hr == S_OK || hr == S_FALSE;
  }

  void Uninitialize() override { ::CoUninitialize(); }

  std::unique_ptr<IXmlDocument> CreateDocument() override {
    ComPtr<IXMLDOMDocument2> document;
    if (FAILED(::CoCreateInstance(kDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIXmlDomDocument2,
                                  reinterpret_cast<void**>(document.Put()))) ||
        !document) {
      return nullptr;
    }
    document->put_async(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    Bstr prohibitDtd(L"ProhibitDTD"), selectionLanguage(L"SelectionLanguage");
    document->setProperty(prohibitDtd.Get(), Variant(true).Get());
    document->setProperty(selectionLanguage.Get(), Variant(Text(L"XPath")).Get());
    return std::make_unique<Win32XmlDocument>(std::move(document));
  }
};

}  // namespace

std::unique_ptr<IXml> MakeXml() { return std::make_unique<Win32Xml>(); }

}  // namespace os::win32
