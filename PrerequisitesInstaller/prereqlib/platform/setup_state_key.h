// Setup's own registry key (under HKEY_CURRENT_USER, and under HKEY_LOCAL_MACHINE beside a
// machine-wide resume entry): what one run keeps for the next.
#pragma once

constexpr wchar_t kSetupStateKey[] = L"Software\\Ostra\\Setup Wrapper";
