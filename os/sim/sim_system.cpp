#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {

Wow64Answer Machine::SimSystem::IsWow64Process() {
  if (!m_.hasIsWow64Process) return {};
  if (m_.isWow64ProcessFails) return {true, false, false};
  return {true, true, m_.IsWow64()};
}

std::optional<std::uint16_t> Machine::SimSystem::NativeArchitecture() {
  if (!m_.hasGetNativeSystemInfo) return std::nullopt;
  return m_.nativeArchitecture;
}

std::uint16_t Machine::SimSystem::SystemInfoArchitecture() {
  // A WOW64 process sees the emulated x86 architecture.
  return m_.IsWow64() ? static_cast<std::uint16_t>(kArchitectureIntel) : m_.nativeArchitecture;
}

std::optional<OsVersion> Machine::SimSystem::GetVersion() { return m_.version; }

namespace {

bool Holds(VersionCompare compare, std::int64_t difference) {
  switch (compare) {
    case VersionCompare::Equal: return difference == 0;
    case VersionCompare::Greater: return difference > 0;
    case VersionCompare::GreaterEqual: return difference >= 0;
    case VersionCompare::Less: return difference < 0;
    case VersionCompare::LessEqual: return difference <= 0;
  }
  return false;
}

}  // namespace

namespace {

// A tested value as OSVERSIONINFOEXW holds it: the service-pack numbers are 16-bit
// fields (WORD) and the product type an 8-bit one (BYTE), so higher bits are lost.
std::int64_t StoredValue(const VersionTest& test) {
  switch (test.field) {
    case VersionField::ServicePackMajor:
    case VersionField::ServicePackMinor:
      return static_cast<std::uint16_t>(test.value);
    case VersionField::ProductType:
      return static_cast<std::uint8_t>(test.value);
    default:
      return test.value;
  }
}

}  // namespace

// VerifyVersionInfoW: the version fields (major, minor, service-pack major and minor)
// are compared as one number in that order, under the condition of the highest field
// tested; the build number and the product type are each compared on their own.
bool Machine::SimSystem::VerifyVersion(const std::vector<VersionTest>& tests) {
  const OsVersion& v = m_.version;
  std::int64_t difference = 0;
  std::optional<VersionCompare> hierarchical;
  for (VersionField field : {VersionField::Major, VersionField::Minor, VersionField::ServicePackMajor,
                             VersionField::ServicePackMinor}) {
    for (const auto& test : tests) {
      if (test.field != field) continue;
      std::int64_t actual = field == VersionField::Major           ? v.major
                            : field == VersionField::Minor         ? v.minor
                            : field == VersionField::ServicePackMajor ? v.servicePackMajor
                                                                   : v.servicePackMinor;
      if (!hierarchical) hierarchical = test.compare;
      if (difference == 0) difference = actual - StoredValue(test);
    }
  }
  if (hierarchical && !Holds(*hierarchical, difference)) return false;
  for (const auto& test : tests) {
    if (test.field == VersionField::Build && !Holds(test.compare, std::int64_t{v.build} - StoredValue(test))) {
      return false;
    }
    if (test.field == VersionField::ProductType &&
        !Holds(test.compare, std::int64_t{v.productType} - StoredValue(test))) {
      return false;
    }
  }
  return true;
}

std::uint16_t Machine::SimSystem::GetSystemDefaultLangId() { return m_.systemLanguage; }
std::uint16_t Machine::SimSystem::GetUserDefaultLangId() { return m_.userLanguage; }
SystemTime Machine::SimSystem::GetLocalTime() { return m_.localTime; }
std::uint32_t Machine::SimSystem::GetTickCount() { return m_.ticks; }
std::uint64_t Machine::SimSystem::GetTickCount64() { return m_.uptime; }

std::uint64_t Machine::SimSystem::GetSystemTimeAsFileTime() {
  // Days from 1601-01-01 to the date, by the proleptic Gregorian calendar that
  // FILETIME counts in.
  const SystemTime& t = m_.localTime;
  std::int64_t year = t.month <= 2 ? t.year - 1 : t.year;
  std::int64_t era = year / 400;
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  constexpr std::int64_t kDaysFrom1601To1970 = 134774;
  std::int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
  std::int64_t seconds = (daysSince1970 + kDaysFrom1601To1970) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return static_cast<std::uint64_t>(seconds) * 10000000u + static_cast<std::uint64_t>(t.milliseconds) * 10000u;
}
std::int64_t Machine::SimSystem::QueryPerformanceFrequency() { return m_.performanceFrequency; }

std::int64_t Machine::SimSystem::QueryPerformanceCounter() {
  return static_cast<std::int64_t>(m_.elapsedMilliseconds) * m_.performanceFrequency / 1000;
}

void Machine::SimSystem::Sleep(std::uint32_t milliseconds) { m_.AdvanceClock(milliseconds); }

void Machine::SimSystem::OutputDebugString(const Text& text) {
  m_.Record({{"event", "debugOutput"}, {"text", ToUtf8(text)}});
}

bool Machine::SimSystem::InstallersHaveNoEffects() { return m_.installersHaveNoEffects; }

std::optional<std::int32_t> Machine::SimSystem::AddToSharedCounter(const Text& name, std::int32_t delta) {
  std::int32_t& counter = m_.sharedCounters.try_emplace(name, m_.otherCopiesRunning).first->second;
  if (delta < 0 && counter + delta < 0) return counter;  // a semaphore never goes below zero
  counter += delta;
  return counter;
}

std::optional<std::int32_t> Machine::SimSystem::ReadSharedCounter(const Text& name) {
  return m_.sharedCounters.try_emplace(name, m_.otherCopiesRunning).first->second;
}

namespace {

// Lets its name go when destroyed, if the machine is still there.
class SimHeldName : public IHeldName {
 public:
  SimHeldName(std::weak_ptr<std::set<Text>> names, Text name) : names_(std::move(names)), name_(std::move(name)) {}
  ~SimHeldName() override {
    if (auto names = names_.lock()) names->erase(name_);
  }

 private:
  std::weak_ptr<std::set<Text>> names_;
  Text name_;
};

}  // namespace

NameHold Machine::SimSystem::HoldName(const Text& name) {
  // Kernel object names are compared with their case.
  if (!m_.heldNames->insert(name).second) return {nullptr, true};
  return {std::make_unique<SimHeldName>(m_.heldNames, name), false};
}

}  // namespace os::sim
