// Windows Installer area of the port (msi.dll, loaded from the system folder).
#pragma once

#include "os/types.h"

namespace os {

enum InstallState : std::int32_t {
  kInstallStateUnknown = -1,
  kInstallStateAbsent = 2,
  kInstallStateDefault = 5,
};

class IInstaller {
 public:
  virtual ~IInstaller() = default;
  virtual std::int32_t QueryProductState(const Text& productCode) = 0;
  // MsiEnumRelatedProductsW: 0 with the product code, kErrorNoMoreItems at the end.
  virtual std::uint32_t EnumRelatedProducts(const Text& upgradeCode, std::uint32_t index,
                                            Text& productCode) = 0;
  virtual std::uint32_t GetProductInfo(const Text& productCode, const Text& property,
                                       Text& value) = 0;
  // MsiGetFileVersionW with a version buffer of `capacity` characters.
  virtual std::uint32_t GetFileVersion(const Text& path, std::uint32_t capacity, Text& version) = 0;
  virtual std::uint32_t InstallProduct(const Text& packagePath, const Text& commandLine) = 0;
};

}  // namespace os
