// Placeholder until the ini reader lands.
#include "os/win32/areas.h"

namespace os::win32 {
namespace {
class Win32Ini : public IIniReader {
 public:
  Text GetString(const Text&, const Text&, const Text&, const Text& defaultValue, std::uint32_t) override {
    return defaultValue;
  }
  std::vector<Text> GetSection(const Text&, const Text&, std::uint32_t) override { return {}; }
};
}  // namespace
std::unique_ptr<IIniReader> MakeIniReader() { return std::make_unique<Win32Ini>(); }
}  // namespace os::win32
