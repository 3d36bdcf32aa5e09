#include <algorithm>
#include <mutex>
#include <type_traits>

#include "os/installer.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

// msi.dll is not a KnownDLL, so it is loaded by full path from the system folder and its
// functions are resolved by name; nothing links against it.
using QueryProductStateFn = INSTALLSTATE(WINAPI*)(LPCWSTR);
using EnumRelatedProductsFn = UINT(WINAPI*)(LPCWSTR, DWORD, DWORD, LPWSTR);
using GetProductInfoFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD);
using GetFileVersionFn = UINT(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD, LPWSTR, LPDWORD);
using InstallProductFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR);

static_assert(std::is_same_v<QueryProductStateFn, decltype(&::MsiQueryProductStateW)>);
static_assert(std::is_same_v<EnumRelatedProductsFn, decltype(&::MsiEnumRelatedProductsW)>);
static_assert(std::is_same_v<GetProductInfoFn, decltype(&::MsiGetProductInfoW)>);
static_assert(std::is_same_v<GetFileVersionFn, decltype(&::MsiGetFileVersionW)>);
static_assert(std::is_same_v<InstallProductFn, decltype(&::MsiInstallProductW)>);

constexpr UINT kServiceUnavailable = ERROR_INSTALL_SERVICE_FAILURE;
constexpr DWORD kProductCodeLength = 39;  // "{...}" and its terminator

class Win32Installer : public IInstaller {
 public:
  std::int32_t QueryProductState(const Text& productCode) override {
    const Api& api = Load();
    if (api.queryProductState == nullptr) return INSTALLSTATE_UNKNOWN;
    return api.queryProductState(productCode.c_str());
  }

  std::uint32_t EnumRelatedProducts(const Text& upgradeCode, std::uint32_t index,
                                    Text& productCode) override {
    const Api& api = Load();
    if (api.enumRelatedProducts == nullptr) return kServiceUnavailable;
    wchar_t buffer[kProductCodeLength] = {};
    const UINT rc = api.enumRelatedProducts(upgradeCode.c_str(), 0, index, buffer);
    productCode.assign(buffer, std::find(buffer, buffer + kProductCodeLength, L'\0'));
    return rc;
  }

  std::uint32_t GetProductInfo(const Text& productCode, const Text& property,
                               Text& value) override {
    const Api& api = Load();
    if (api.getProductInfo == nullptr) return kServiceUnavailable;
    std::vector<wchar_t> buffer(64);
    UINT rc = ERROR_MORE_DATA;
    DWORD length = 0;
    while (rc == ERROR_MORE_DATA) {
      length = static_cast<DWORD>(buffer.size());
      rc = api.getProductInfo(productCode.c_str(), property.c_str(), buffer.data(), &length);
      // On ERROR_MORE_DATA the length is the size needed without the terminator.
      if (rc == ERROR_MORE_DATA) buffer.resize(length + 1);
    }
    value = rc == ERROR_SUCCESS ? Text(buffer.data(), length) : Text();
    return rc;
  }

  std::uint32_t GetFileVersion(const Text& path, std::uint32_t capacity, Text& version) override {
    const Api& api = Load();
    if (api.getFileVersion == nullptr) return kServiceUnavailable;
    std::vector<wchar_t> buffer(std::max<std::uint32_t>(capacity, 1));
    DWORD length = capacity;
    const UINT rc = api.getFileVersion(path.c_str(), buffer.data(), &length, nullptr, nullptr);
    // Whatever the call left in the buffer, which may be cut short when it was too small.
    version.assign(buffer.data(), std::find(buffer.data(), buffer.data() + capacity, L'\0'));
    return rc;
  }

  std::uint32_t InstallProduct(const Text& packagePath, const Text& commandLine) override {
    const Api& api = Load();
    if (api.installProduct == nullptr) return kServiceUnavailable;
    return api.installProduct(packagePath.c_str(), commandLine.c_str());
  }

 private:
  struct Api {
    UniqueLibrary library;
    QueryProductStateFn queryProductState = nullptr;
    EnumRelatedProductsFn enumRelatedProducts = nullptr;
    GetProductInfoFn getProductInfo = nullptr;
    GetFileVersionFn getFileVersion = nullptr;
    InstallProductFn installProduct = nullptr;
  };

  // Loaded on first use only, so that a run that never needs Windows Installer never
  // maps it.
  const Api& Load() {
    std::call_once(loaded_, [this] {
      api_.library = LoadSystemLibrary(L"msi.dll");
      const HMODULE msi = api_.library.Get();
      api_.queryProductState = GetProc<QueryProductStateFn>(msi, "MsiQueryProductStateW");
      api_.enumRelatedProducts = GetProc<EnumRelatedProductsFn>(msi, "MsiEnumRelatedProductsW");
      api_.getProductInfo = GetProc<GetProductInfoFn>(msi, "MsiGetProductInfoW");
      api_.getFileVersion = GetProc<GetFileVersionFn>(msi, "MsiGetFileVersionW");
      api_.installProduct = GetProc<InstallProductFn>(msi, "MsiInstallProductW");
    });
    return api_;
  }

  std::once_flag loaded_;
  Api api_;
};

}  // namespace

std::unique_ptr<IInstaller> MakeInstaller() { return std::make_unique<Win32Installer>(); }

}  // namespace os::win32
