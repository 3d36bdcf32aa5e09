#include "instance_counter.h"

#include <cwctype>

#include "os/platform.h"

os::Text KernelObjectNameFor(const os::Text& prefix, const os::Text& path, bool global) {
  // FNV-1a over the lower-case path.
  std::uint64_t hash = 1469598103934665603ull;
  for (wchar_t c : path) {
    hash ^= static_cast<std::uint16_t>(std::towlower(static_cast<wint_t>(c)));
    hash *= 1099511628211ull;
  }
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  os::Text name = (global ? L"Global\\" : L"") + prefix;
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name;
}

os::Text CInstanceCounter::NameFor(const os::Text& programPath, bool global) {
  return KernelObjectNameFor(L"RuvuvaraSetupInstances_", programPath, global);
}

CInstanceCounter::CInstanceCounter(const os::Text& programPath) {
  // Across sessions when the process may create global objects, else within its own.
  for (bool global : {true, false}) {
    m_strName = NameFor(programPath, global);
    if (auto count = os::System().AddToSharedCounter(m_strName, 1)) {
      m_bCounted = true;
      m_nCountWhenAdded = *count;
      return;
    }
  }
}

CInstanceCounter::~CInstanceCounter() {
  if (m_bCounted) os::System().AddToSharedCounter(m_strName, -1);
}

std::int32_t CInstanceCounter::Count() const {
  if (!m_bCounted) return 0;
  return os::System().ReadSharedCounter(m_strName).value_or(0);
}
