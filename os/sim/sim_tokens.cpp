#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

// A token of the simulated process: the privileges it holds when it is opened, none
// enabled but the one every process has enabled (SeChangeNotifyPrivilege).
class SimAccessToken : public IAccessToken {
 public:
  explicit SimAccessToken(std::vector<TokenPrivilege> privileges) : privileges_(std::move(privileges)) {}
  std::optional<std::vector<TokenPrivilege>> Privileges(std::uint32_t& error) override {
    error = kErrorSuccess;
    return privileges_;
  }

 private:
  std::vector<TokenPrivilege> privileges_;
};

std::optional<Luid> LuidOf(const Machine& m, const Text& name) {
  for (std::size_t i = 0; i < m.knownPrivileges.size(); ++i) {
    if (EqualsIgnoreCase(m.knownPrivileges[i], name)) return Luid{static_cast<std::uint32_t>(i + 2), 0};
  }
  return std::nullopt;
}

TokenOpening Open(Machine& m, std::uint32_t error) {
  if (error != kErrorSuccess) return {nullptr, error};
  std::vector<TokenPrivilege> privileges;
  for (const auto& name : m.tokenPrivileges) {
    auto luid = LuidOf(m, name);
    if (!luid) continue;
    bool always = EqualsIgnoreCase(name, L"SeChangeNotifyPrivilege");
    privileges.push_back({*luid, always ? kPrivilegeEnabled | kPrivilegeEnabledByDefault : 0u});
  }
  return {std::make_unique<SimAccessToken>(std::move(privileges)), kErrorSuccess};
}

}  // namespace

std::vector<Text> WindowsPrivilegeNames() {
  return {L"SeCreateTokenPrivilege",       L"SeAssignPrimaryTokenPrivilege",   L"SeLockMemoryPrivilege",
          L"SeIncreaseQuotaPrivilege",     L"SeMachineAccountPrivilege",       L"SeTcbPrivilege",
          L"SeSecurityPrivilege",          L"SeTakeOwnershipPrivilege",        L"SeLoadDriverPrivilege",
          L"SeSystemProfilePrivilege",     L"SeSystemtimePrivilege",           L"SeProfileSingleProcessPrivilege",
          L"SeIncreaseBasePriorityPrivilege", L"SeCreatePagefilePrivilege",    L"SeCreatePermanentPrivilege",
          L"SeBackupPrivilege",            L"SeRestorePrivilege",              L"SeShutdownPrivilege",
          L"SeDebugPrivilege",             L"SeAuditPrivilege",                L"SeSystemEnvironmentPrivilege",
          L"SeChangeNotifyPrivilege",      L"SeRemoteShutdownPrivilege",       L"SeUndockPrivilege",
          L"SeSyncAgentPrivilege",         L"SeEnableDelegationPrivilege",     L"SeManageVolumePrivilege",
          L"SeImpersonatePrivilege",       L"SeCreateGlobalPrivilege",         L"SeTrustedCredManAccessPrivilege",
          L"SeRelabelPrivilege",           L"SeIncreaseWorkingSetPrivilege",   L"SeTimeZonePrivilege",
          L"SeCreateSymbolicLinkPrivilege"};
}

Machine& Machine::WithPrivilege(const Text& name) {
  if (!LuidOf(*this, name)) knownPrivileges.push_back(name);
  tokenPrivileges.push_back(name);
  return *this;
}

TokenOpening Machine::SimTokens::OpenThreadToken(std::uint32_t /*access*/) { return Open(m_, m_.threadTokenError); }
TokenOpening Machine::SimTokens::OpenProcessToken(std::uint32_t /*access*/) { return Open(m_, m_.processTokenError); }

PrivilegeLookup Machine::SimTokens::LookupPrivilegeValue(const Text& name) {
  auto luid = LuidOf(m_, name);
  if (!luid) return {std::nullopt, kErrorNoSuchPrivilege};
  return {luid, kErrorSuccess};
}

}  // namespace os::sim
