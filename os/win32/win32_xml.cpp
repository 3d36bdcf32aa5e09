// Placeholder until the MSXML implementation lands.
#include "os/win32/areas.h"

namespace os::win32 {
namespace {
class Win32Xml : public IXml {
 public:
  bool Initialize() override { return false; }
  void Uninitialize() override {}
  std::unique_ptr<IXmlDocument> CreateDocument() override { return nullptr; }
};
}  // namespace
std::unique_ptr<IXml> MakeXml() { return std::make_unique<Win32Xml>(); }
}  // namespace os::win32
