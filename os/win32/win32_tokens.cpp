#include "os/tokens.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32AccessToken : public IAccessToken {
 public:
  explicit Win32AccessToken(HANDLE token) : token_(token) {}

  std::optional<std::vector<TokenPrivilege>> Privileges(std::uint32_t& error) override {
    error = ERROR_SUCCESS;
    DWORD size = 0;
    ::GetTokenInformation(token_.Get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer;
    // The list may grow between the two calls; ask again with the new size.
    for (;;) {
      if (size < sizeof(TOKEN_PRIVILEGES)) size = sizeof(TOKEN_PRIVILEGES);
      buffer.assign(size, 0);
      if (::GetTokenInformation(token_.Get(), TokenPrivileges, buffer.data(), size, &size)) break;
      error = ::GetLastError();
      if (error != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return std::nullopt;
    }
    error = ERROR_SUCCESS;
    const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    std::vector<TokenPrivilege> privileges;
    privileges.reserve(list->PrivilegeCount);
    for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = list->Privileges[i];
      privileges.push_back({{entry.Luid.LowPart, entry.Luid.HighPart}, entry.Attributes});
    }
    return privileges;
  }

 private:
  UniqueHandle token_;
};

TokenOpening Opened(BOOL ok, HANDLE token) {
  if (!ok) return {nullptr, ::GetLastError()};
  return {std::make_unique<Win32AccessToken>(token), ERROR_SUCCESS};
}

class Win32Tokens : public IAccessTokens {
 public:
  TokenOpening OpenThreadToken(std::uint32_t access) override {
    HANDLE token = nullptr;
    const BOOL ok = ::OpenThreadToken(::GetCurrentThread(), access, FALSE, &token);
    return Opened(ok, token);
  }

  TokenOpening OpenProcessToken(std::uint32_t access) override {
    HANDLE token = nullptr;
    const BOOL ok = ::OpenProcessToken(::GetCurrentProcess(), access, &token);
    return Opened(ok, token);
  }

  PrivilegeLookup LookupPrivilegeValue(const Text& name) override {
    LUID luid{};
    if (!::LookupPrivilegeValueW(nullptr, name.c_str(), &luid)) return {std::nullopt, ::GetLastError()};
    return {Luid{luid.LowPart, luid.HighPart}, ERROR_SUCCESS};
  }
};

}  // namespace

std::unique_ptr<IAccessTokens> MakeAccessTokens() { return std::make_unique<Win32Tokens>(); }

}  // namespace os::win32
