// Access-token area of the port: OpenThreadToken / OpenProcessToken on the calling
// thread and process, LookupPrivilegeValueW on the local system, and
// GetTokenInformation(TokenPrivileges). Failures answer with the system error code.
#pragma once

#include <memory>

#include "os/types.h"

namespace os {

// A locally unique identifier, as LookupPrivilegeValueW gives one for a privilege name.
struct Luid {
  std::uint32_t lowPart = 0;
  std::int32_t highPart = 0;
  friend bool operator==(const Luid& a, const Luid& b) { return a.lowPart == b.lowPart && a.highPart == b.highPart; }
};

enum PrivilegeAttribute : std::uint32_t {
  kPrivilegeEnabledByDefault = 0x1,
  kPrivilegeEnabled = 0x2,
  kPrivilegeRemoved = 0x4,
  kPrivilegeUsedForAccess = 0x80000000,
};

// One entry of a token's privilege list (LUID_AND_ATTRIBUTES).
struct TokenPrivilege {
  Luid luid;
  std::uint32_t attributes = 0;
};

// Access rights asked for when a token is opened.
enum TokenAccess : std::uint32_t {
  kTokenQuery = 0x0008,
  kTokenAdjustPrivileges = 0x0020,
};

enum TokenErrorCode : std::uint32_t {
  kErrorNoToken = 1008,            // the thread impersonates no one
  kErrorNoSuchPrivilege = 1313,    // the name is no privilege the system knows
};

// An open token; closed when the object goes.
class IAccessToken {
 public:
  virtual ~IAccessToken() = default;
  // Every privilege the token holds, enabled or not; nullopt (with `error`) when the
  // list cannot be read.
  virtual std::optional<std::vector<TokenPrivilege>> Privileges(std::uint32_t& error) = 0;
};

// The answer of opening a token: the token, or none with the error code.
struct TokenOpening {
  std::unique_ptr<IAccessToken> token;
  std::uint32_t error = kErrorSuccess;
};

// The answer of looking a privilege name up: its identifier, or none with the error code.
struct PrivilegeLookup {
  std::optional<Luid> luid;
  std::uint32_t error = kErrorSuccess;
};

class IAccessTokens {
 public:
  virtual ~IAccessTokens() = default;
  // The calling thread's impersonation token, checked against the thread's own access
  // (OpenAsSelf FALSE); kErrorNoToken when the thread has none.
  virtual TokenOpening OpenThreadToken(std::uint32_t access) = 0;
  // The calling process's primary token.
  virtual TokenOpening OpenProcessToken(std::uint32_t access) = 0;
  // The identifier of privilege `name` on the local system; the name's case does not
  // matter. kErrorNoSuchPrivilege for a name the system does not know.
  virtual PrivilegeLookup LookupPrivilegeValue(const Text& name) = 0;
};

}  // namespace os
