// Exit codes of installers that the outcome rules look at (Windows Installer and
// redistributable conventions).
#pragma once

#include <cstdint>

namespace exit_code {
inline constexpr std::uint32_t kDiskFull = 112;
inline constexpr std::uint32_t kUserCancel = 1602;
inline constexpr std::uint32_t kFatalError = 1603;
inline constexpr std::uint32_t kRestartInitiated = 1641;
inline constexpr std::uint32_t kRestartRequired = 3010;
inline constexpr std::uint32_t kRestartRequiredToo = 3011;
inline constexpr std::uint32_t kRebootRequired = 5100;
inline constexpr std::uint32_t kServiceCancelled = 0x8007042B;
}  // namespace exit_code
