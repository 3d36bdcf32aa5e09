#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

constexpr std::uint32_t kErrorFileInvalid = 1006;
constexpr std::uint32_t kErrorUnknownProperty = 1608;
constexpr std::uint32_t kErrorPackageOpenFailed = 1619;
constexpr std::uint32_t kErrorPackageInvalid = 1620;

bool IsGuidText(const Text& code) { return code.size() == 38 && code.front() == L'{' && code.back() == L'}'; }

}  // namespace

std::int32_t Machine::SimInstaller::QueryProductState(const Text& productCode) {
  if (!IsGuidText(productCode)) return kInstallStateUnknown - 1;  // INSTALLSTATE_INVALIDARG
  auto found = m_.products.find(Lower(productCode));
  return found == m_.products.end() ? kInstallStateUnknown : found->second.state;
}

std::uint32_t Machine::SimInstaller::EnumRelatedProducts(const Text& upgradeCode, std::uint32_t index,
                                                         Text& productCode) {
  if (!IsGuidText(upgradeCode)) return kErrorInvalidParameter;
  std::uint32_t seen = 0;
  for (const auto& [key, product] : m_.products) {
    if (!EqualsIgnoreCase(product.upgradeCode, upgradeCode) || product.state == kInstallStateAbsent) continue;
    if (seen++ == index) {
      productCode = product.code;
      return kErrorSuccess;
    }
  }
  return kErrorNoMoreItems;
}

std::uint32_t Machine::SimInstaller::GetProductInfo(const Text& productCode, const Text& property, Text& value) {
  if (!IsGuidText(productCode)) return kErrorInvalidParameter;
  auto found = m_.products.find(Lower(productCode));
  if (found == m_.products.end()) return kErrorUnknownProduct;
  if (property == L"VersionString") {
    value = found->second.version;
  } else if (property == L"ProductName" || property == L"InstalledProductName") {
    value = found->second.name;
  } else {
    return kErrorUnknownProperty;
  }
  return kErrorSuccess;
}

std::uint32_t Machine::SimInstaller::GetFileVersion(const Text& path, std::uint32_t capacity, Text& version) {
  auto attributes = m_.Files().GetAttributes(path);
  if (!attributes.attributes) return attributes.error;
  if (*attributes.attributes & kAttributeDirectory) return kErrorAccessDenied;
  auto found = m_.fileVersions.find(Lower(m_.FullPath(path)));
  if (found == m_.fileVersions.end()) return kErrorFileInvalid;
  if (found->second.size() + 1 > capacity) return kErrorMoreData;
  version = found->second;
  return kErrorSuccess;
}

std::uint32_t Machine::SimInstaller::InstallProduct(const Text& packagePath, const Text& commandLine) {
  auto found = m_.packages.find(Lower(packagePath));
  std::uint32_t result = 0;
  if (found != m_.packages.end()) {
    result = found->second.result;
    if (result == 0) {
      for (const auto& effect : found->second.effects) effect(m_);
    }
  } else {
    result = m_.Files().GetAttributes(packagePath).attributes ? kErrorPackageInvalid : kErrorPackageOpenFailed;
  }
  m_.Record({{"event", "msiInstallProduct"},
             {"package", ToUtf8(packagePath)},
             {"commandLine", ToUtf8(commandLine)},
             {"result", result}});
  return result;
}

}  // namespace os::sim
