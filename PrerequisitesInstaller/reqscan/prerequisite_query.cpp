/*
 * Answers whether a catalogue prerequisite is installed and reads the debug switch from the
 * registry.
 */
#include "prerequisite_query.h"

#include <mutex>

#include "os/platform.h"
#include "prereqlib/catalogue/factory.h"

namespace {

bool IsJavaRuntimeIdentifier(const os::Text& identifier) {
  // Guards the three index reads below; "JRE" in any mix of case matches, with or without a
  // version after it.
  if (identifier.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const wchar_t c = identifier[i] >= L'A' && identifier[i] <= L'Z' ? identifier[i] - L'A' + L'a' : identifier[i];
    if (c != L"jre"[i]) return false;
  }
  return true;
}

}  // namespace

bool IsPrerequisiteInstalledById(const os::Text& identifier) {
  static std::mutex javaRuntimeCalls;
  // Declared before the prerequisite, so it is destroyed after it: the lock covers creation,
  // detection and destruction, also when one of them throws.
  std::unique_lock<std::mutex> serialised(javaRuntimeCalls, std::defer_lock);
  if (IsJavaRuntimeIdentifier(identifier)) serialised.lock();
  std::unique_ptr<CPrerequisite> prerequisite = CreatePrerequisite(identifier);
  return prerequisite->IsInstalled();
}

bool IsDebugHookEnabled() {
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, L"SOFTWARE\\Corvane\\PackageManagement\\MSI",
                                         L"DebugCustomAction", os::RegView::Default);
  return value && value->type == os::kRegDword && value->data.size() == 4 && value->data[0] == 1;
}
