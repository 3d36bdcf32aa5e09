#include "run_log_name.h"

#include "instance_counter.h"
#include "os/platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/text_format.h"

namespace {

// Enough for every copy a person or a deployment starts in one second.
constexpr int kLastSuffix = 99;
constexpr wchar_t kExtension[] = L".log";

os::Text WithSuffix(const os::Text& path, int number) {
  if (number == 1) return path;
  os::Text stem = path.substr(0, path.size() - (sizeof(kExtension) / sizeof(wchar_t) - 1));
  return stem + L"_" + std::to_wstring(number) + kExtension;
}

}  // namespace

os::Text RunLogPrefix(const os::Text& programName) {
  return ReplaceSpacesWithUnderscores(programName.substr(0, programName.rfind(L'.'))) + L"_";
}

os::Text HoldRunLogName(const os::Text& path, std::size_t capacity, std::unique_ptr<os::IHeldName>& hold) {
  for (int number = 1; number <= kLastSuffix; ++number) {
    os::Text candidate = CutToBuffer(WithSuffix(path, number), capacity);
    // Within the session: the log lies in the user's own temporary folder.
    os::NameHold claim = os::System().HoldName(KernelObjectNameFor(L"RuvuvaraSetupLog_", candidate, false));
    if (!claim.heldElsewhere) {
      hold = std::move(claim.held);
      return candidate;
    }
  }
  return CutToBuffer(path, capacity);
}
